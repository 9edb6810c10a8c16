// Why a point has no elevation on a surface, left in the failure record for the host to show
// beside "Point outside surface!": outside the surface's extent, or on a cell without a value.
#pragma once

#include "platform/host/data/raster.h"
#include "platform/host/geometry/geometry.h"

namespace velk::corvane {

// what names the point for the user ("the observer", "the target"); the text gives its place in
// nameIn (the map's system) when given and the point can be projected there, else in its own.
void NoteOffSurface(const wchar_t* what, IPoint* point, ISurface* surface,
                    ISpatialReference* nameIn = nullptr);

}  // namespace velk::corvane

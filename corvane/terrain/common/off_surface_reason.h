// Why a point has no elevation on a surface, left in the failure record for the host to show
// beside "Point outside surface!": outside the surface's extent, or on a cell without a value.
#pragma once

#include "platform/host/data/raster.h"
#include "platform/host/geometry/geometry.h"

namespace velk::corvane {

// what names the point for the user ("the observer", "the target").
void NoteOffSurface(const wchar_t* what, IPoint* point, ISurface* surface);

}  // namespace velk::corvane

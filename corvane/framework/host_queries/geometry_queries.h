// Geometry questions put to the host: the azimuthal equidistant projection centred on a point,
// and the disjoint test of two geometries.
#pragma once

#include "platform/host/geometry/geometry.h"
#include "platform/host/geometry/spatial_reference.h"

namespace velk::corvane {

// The host's azimuthal equidistant system (code 54032) with the point's x as central meridian
// and its y as latitude of origin.
void MakeAzimuthalEquidistantProjection(ISpatialReference** sr, IPoint* centre);
// Whether the two geometries are disjoint, as a's relational operator says.
VARIANT_BOOL TestGeometryRelation(IGeometry* a, IGeometry* b);

}  // namespace velk::corvane

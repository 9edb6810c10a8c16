// The host's WGS 84 geographic system as both libraries make it: through the host's
// spatial-reference factory, created by class identifier.
#pragma once

#include "platform/com/unknown.h"
#include "platform/host/geometry/spatial_reference.h"

namespace velk {

// A new WGS 84 geographic system (kFactoryCodeWgs84); a COM error when the host cannot make it.
ComPtr<IGeographicCoordinateSystem> MakeWgs84();

}  // namespace velk

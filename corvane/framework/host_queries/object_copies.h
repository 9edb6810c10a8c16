// Copies of host objects (points and other geometries) through the host's copy interface.
#pragma once

#include "platform/com/object.h"
#include "platform/host/geometry/geometry.h"

namespace velk::corvane {

// A new copy of a host object (points and other geometries) made through the host's copy
// interface. An object without that interface: a COM error with E_POINTER.
ComPtr<IUnknown> CloneObject(IUnknown* object);
// The copy as a point (E_POINTER as a COM error when it is none).
ComPtr<IPoint> ClonePoint(IPoint* point);

}  // namespace velk::corvane

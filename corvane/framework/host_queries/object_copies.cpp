/*
 * Copies host objects through their IClone interface; ClonePoint reuses CloneObject and then
 * requires IPoint on the copy.
 */
#include "corvane/framework/host_queries/object_copies.h"

#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

ComPtr<IUnknown> CloneObject(IUnknown* object) {
  auto clone = RequireInterface<IClone>(object);
  ComPtr<IClone> copy;
  Check(clone->Clone(copy.put()));
  // A Clone call that succeeds but returns no object is also an E_POINTER error.
  if (!copy) ThrowComError(E_POINTER);
  return QueryAs<IUnknown>(copy.get());
}

ComPtr<IPoint> ClonePoint(IPoint* point) {
  return RequireInterface<IPoint>(CloneObject(point).get());
}

}  // namespace velk::corvane

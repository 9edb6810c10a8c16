/*
 * Creates the WGS 84 geographic system through the host's spatial-reference factory, throwing a
 * COM error on a failed call or a null result.
 */
#include "common/wgs84_system.h"

#include "platform/host/data/data_class_ids.h"
#include "platform/registry/host_object_creation.h"

namespace velk {

ComPtr<IGeographicCoordinateSystem> MakeWgs84() {
  auto factory = CreateHostObject<ISpatialReferenceFactory>(host::CLSID_SpatialReferenceFactory);
  ComPtr<IGeographicCoordinateSystem> gcs;
  Check(factory->CreateGeographicCoordinateSystem(kFactoryCodeWgs84, gcs.put()));
  if (!gcs) ThrowComError(E_POINTER);
  return gcs;
}

}  // namespace velk

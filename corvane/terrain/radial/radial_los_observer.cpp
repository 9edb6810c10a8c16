/*
 * Builds the observer's own projection around its WGS 84 point and stores the point projected into
 * it, so ranges can be measured in metres from the observer.
 */
#include "corvane/terrain/radial/radial_los_observer.h"

#include "common/wgs84_system.h"
#include "corvane/framework/host_queries/geometry_queries.h"
#include "corvane/framework/host_queries/layer_queries.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

void PlaceObserver(RadialLosObserver& o, double longitude, double latitude) {
  auto point = CreateHostObject<IPoint>(host::CLSID_Point);
  point->PutCoords(longitude, latitude);
  point->put_SpatialReference(MakeWgs84().get());
  ComPtr<ISpatialReference> projection;
  // The point still carries WGS 84 here, so the projection is centred on the given longitude and
  // latitude.
  MakeAzimuthalEquidistantProjection(projection.put(), point.get());
  // A failed projection throws before either field is assigned, leaving the observer's earlier
  // projection and location untouched.
  Check(point->Project(projection.get()));
  point->put_SpatialReference(projection.get());
  o.projection = projection;
  o.location = point;
}

}  // namespace velk::corvane

/*
 * Builds the host's world azimuthal equidistant system, recentred on a point, and asks a
 * geometry's relational operator whether two geometries are disjoint. Any failed host call throws
 * through Check.
 */
#include "corvane/framework/host_queries/geometry_queries.h"

#include "platform/host/data/data_class_ids.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

void MakeAzimuthalEquidistantProjection(ISpatialReference** sr, IPoint* centre) {
  // A null out pointer does nothing at all; otherwise the output is cleared first, so it stays
  // null if a later step throws.
  if (!sr) return;
  *sr = nullptr;
  if (!centre) ThrowComError(E_POINTER);
  auto factory = CreateHostObject<ISpatialReferenceFactory>(host::CLSID_SpatialReferenceFactory);
  ComPtr<IProjectedCoordinateSystem> pcs;
  Check(factory->CreateProjectedCoordinateSystem(kFactoryCodeWorldAzimuthalEquidistant, pcs.put()));
  double x = 0, y = 0;
  centre->get_X(&x);
  centre->get_Y(&y);
  Check(pcs->put_CentralMeridian(VARIANT_TRUE, x));
  Check(pcs->put_LatitudeOfOrigin(y));
  *sr = pcs.As<ISpatialReference>().Detach();
}

VARIANT_BOOL TestGeometryRelation(IGeometry* a, IGeometry* b) {
  auto relation = RequireInterface<IRelationalOperator>(a);
  VARIANT_BOOL disjoint = VARIANT_FALSE;
  // The result is VARIANT_TRUE when the two geometries are disjoint.
  Check(relation->Disjoint(b, &disjoint));
  return disjoint;
}

}  // namespace velk::corvane

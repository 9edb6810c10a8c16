/*
 * Creates the observer point shapefile and writes one observer into it. CreateObserverFeatureClass
 * builds the field list from ObserverFieldLayouts and leaves out SPOT unless asked.
 * WriteObserverFields creates a feature, sets its point and each field the class actually has,
 * then stores it. Any COM error thrown on the way comes back as its HRESULT.
 */
#include "corvane/terrain/radial/observer_feature_class.h"

#include <algorithm>

#include "platform/com/out_param.h"
#include "platform/com/variant.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/property_set.h"
#include "platform/host/data/workspace.h"
#include "platform/host/geometry/geometry.h"
#include "platform/registry/host_object_creation.h"
#include "corvane/terrain/common/shapefile_classes.h"

namespace velk::corvane {

namespace {

void WriteIfPresent(IFeature* feature, IFeatureClass* fc, ObserverField field, double value) {
  LONG index = -1;
  // The lookup's result is not checked; a missing field leaves index at -1 and the value is
  // skipped.
  fc->FindField(Bstr(ObserverFieldNames[field]), &index);
  if (index >= 0) Check(feature->put_Value(index, Variant(value)));
}

}  // namespace

ComPtr<IFeatureClass> CreateObserverFeatureClass(const std::wstring& folder,
                                                 const std::wstring& fileName,
                                                 ISpatialReference* sr, bool withSpot) {
  if (fileName.empty()) return nullptr;
  std::vector<ShapefileField> fields;
  for (const auto& f : ObserverFieldLayouts()) {
    if (f.field == kFieldSpot && !withSpot) continue;
    fields.push_back({ObserverFieldNames[f.field], f.type, f.length, f.precision, f.scale});
  }
  ComPtr<IFeatureClass> fc =
      CreateShapefileClass(folder, fileName, kGeometryPoint, sr, false, false, fields);
  if (!fc) ThrowComError(E_FAIL);
  return fc;
}

HRESULT WriteObserverFields(IFeatureClass* fc, IPoint* point, const RadialLosObserver& o,
                            bool withSpot) {
  if (!fc) return E_FAIL;
  try {
    ComPtr<IFeature> feature;
    Check(fc->CreateFeature(feature.put()));
    if (!feature) return E_FAIL;
    if (auto g = QueryAs<IGeometry>(point)) {
      // Z and M awareness are switched off on the caller's point itself, which then becomes the
      // shape.
      g->put_ZAware(VARIANT_FALSE);
      g->put_MAware(VARIANT_FALSE);
      Check(feature->putref_Shape(g.get()));
    }
    WriteIfPresent(feature.get(), fc, kFieldOffsetA, o.eyeHeight);
    WriteIfPresent(feature.get(), fc, kFieldOffsetB, o.terrainOffset);
    WriteIfPresent(feature.get(), fc, kFieldAzimuth1, o.azimuthFrom);
    WriteIfPresent(feature.get(), fc, kFieldAzimuth2, o.azimuthTo);
    if (withSpot) WriteIfPresent(feature.get(), fc, kFieldSpot, o.observerElevation);
    LONG v1 = -1, v2 = -1;
    fc->FindField(Bstr(ObserverFieldNames[kFieldVert1]), &v1);
    fc->FindField(Bstr(ObserverFieldNames[kFieldVert2]), &v2);
    if (v1 >= 0 && v2 >= 0) {
      // The larger elevation angle goes to the first vertical field: from 10 and to 30 write 30,
      // then 10; equal values write from, then to.
      const bool swap = o.elevationTo > o.elevationFrom;
      Check(feature->put_Value(v1, Variant(swap ? o.elevationTo : o.elevationFrom)));
      Check(feature->put_Value(v2, Variant(swap ? o.elevationFrom : o.elevationTo)));
    }
    // A negative near distance counts as 0, as in the preview: negated it would be a near
    // radius of its own size.
    WriteIfPresent(feature.get(), fc, kFieldRadius1, std::max(o.distanceNear, 0.0) * -1.0 * 1000.0);
    // Both radii are stored negated and in metres: a far distance of 10 becomes -10000.
    WriteIfPresent(feature.get(), fc, kFieldRadius2, o.distanceFar * -1.0 * 1000.0);
    WriteIfPresent(feature.get(), fc, kFieldRefConst, 1.0);
    // Store's own result is returned, so a failed store reaches the caller without a throw.
    return feature->Store();
  } catch (const ComError& e) {
    // Only ComError is caught; any other exception leaves the function.
    return e.Error();
  }
}

}  // namespace velk::corvane

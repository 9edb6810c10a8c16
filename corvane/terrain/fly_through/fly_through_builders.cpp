/*
 * Builds globe-camera animation tracks for the fly-through from a flight path, an observer point
 * or a place and distance. Each builder checks its inputs, brings the geometry into WGS 84, and
 * reads vertices or observer fields. The fly:: track functions then turn these into keyframes,
 * using the globe's height factor and a surface-height callback. AddTrack fills a new track and
 * registers it through AddTrackToGlobe. Refusals the user should see come back as an outcome
 * carrying only a message id, with nothing added to the globe, while null arguments throw. The
 * layer readers take the single feature a layer holds, or its single selected feature.
 */
#include "corvane/terrain/fly_through/fly_through_builders.h"

#include <cmath>
#include <limits>
#include <vector>

#include "common/library_module.h"
#include "common/wgs84_system.h"
#include "corvane/framework/messages/resource_text.h"
#include "platform/com/out_param.h"
#include "platform/com/variant.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/field.h"
#include "platform/host/data/table.h"
#include "platform/host/display/camera.h"
#include "platform/host/display/globe_display.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/geometry/geometry_operations.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/registry/host_object_creation.h"
#include "corvane/terrain/common/observer_fields.h"

namespace velk::corvane {
namespace {

// A refusal leaves trackName empty and keyframes 0; the nonzero messageId is what makes Built()
// false.
FlyThroughOutcome Refused(UINT id) {
  FlyThroughOutcome o;
  o.messageId = id;
  return o;
}

// The globe's ground for the track builders: no number where the globe has none (a void, or
// no elevation there), so that a builder does not take it for sea level.
double KnownSurfaceHeight(IGlobe* globe, double x, double y) {
  auto surface = RequireInterface<IGlobeSurface>(globe);
  double h = 0.0;
  // Only S_OK counts as a height: a failure or any other success code gives NaN.
  // GlobeSurfaceHeight instead turns failures into 0.
  if (surface->GetSurfaceHeight(x, y, VARIANT_TRUE, &h) != S_OK) return std::nan("");
  return h;
}

fly::SurfaceHeight HeightsOf(IGlobe* globe) {
  // The lambda keeps the raw globe pointer and adds no reference, so the globe must stay alive for
  // as long as the callback can be called.
  return [globe](double x, double y) { return KnownSurfaceHeight(globe, x, y); };
}

double HeightFactor(IGlobe* globe) {
  auto surface = RequireInterface<IGlobeSurface>(globe);
  double factor = 1.0;
  // Read anew for each build and passed to the track function; failing to read it throws.
  Check(surface->get_HeightFactor(&factor));
  return factor;
}

ComPtr<IAnimationTrack> NewCameraTrack() {
  auto track = CreateHostObject<IAnimationTrack>(host::CLSID_AnimationTrack);
  Check(track->put_AnimationType(kAnimationTypeGlobeCamera));
  return track;
}

// Puts the keyframes into a new track and adds it to the globe.
FlyThroughOutcome AddTrack(IGlobe* globe, const std::vector<fly::CameraKeyframe>& keys,
                           UINT baseName, UINT numberedName) {
  // An empty key list is refused as a too-short path before any track object is made, so the globe
  // gets nothing.
  if (keys.empty()) return Refused(kIdsPathTooShort);
  auto track = NewCameraTrack();
  for (const auto& k : keys) AddCameraKeyframe(track.get(), k);
  FlyThroughOutcome o;
  o.trackName = AddTrackToGlobe(track.get(), globe, baseName, numberedName);
  o.keyframes = static_cast<long>(keys.size());
  return o;
}

ComPtr<IFeatureClass> ClassOf(ILayer* layer) {
  auto featureLayer = QueryAs<IFeatureLayer>(layer);
  // A layer that is not a feature layer gives null; callers turn that into a wrong-shape refusal
  // or a thrown E_POINTER.
  if (!featureLayer) return nullptr;
  ComPtr<IFeatureClass> fc;
  featureLayer->get_FeatureClass(fc.put());
  return fc;
}

LONG FeatureCount(IFeatureClass* fc) {
  LONG count = 0;
  Check(fc->FeatureCount(nullptr, &count));
  return count;
}

// The class's only feature.
ComPtr<IFeature> FirstFeature(IFeatureClass* fc) {
  ComPtr<IFeatureCursor> cursor;
  Check(fc->Search(nullptr, VARIANT_FALSE, cursor.put()));
  ComPtr<IFeature> feature;
  // A null cursor or an empty class gives a null feature. Callers come here only after counting
  // exactly one feature.
  if (cursor) cursor->NextFeature(feature.put());
  return feature;
}

bool HasField(IFeatureClass* fc, const wchar_t* name) {
  LONG index = -1;
  // Both the call's result and the index are tested, so either a failed call or a negative index
  // counts as no field.
  return SUCCEEDED(fc->FindField(Bstr(name), &index)) && index >= 0;
}

std::vector<fly::PathVertex> VerticesOf(IPointCollection* points) {
  LONG n = 0;
  Check(points->get_PointCount(&n));
  std::vector<fly::PathVertex> path;
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IPoint> p;
    Check(points->get_Point(i, p.put()));
    fly::PathVertex v;
    // A vertex without a place (the host's empty point: a NaN in the file) stays no number,
    // so the path is refused rather than flown through (0, 0).
    VARIANT_BOOL empty = VARIANT_FALSE;
    p->get_IsEmpty(&empty);
    if (empty != VARIANT_FALSE || FAILED(p->QueryCoords(&v.x, &v.y)))
      v.x = v.y = std::numeric_limits<double>::quiet_NaN();
    // The z is read even for an empty vertex; whether heights are used is decided later by the
    // z-awareness flag passed to the track function.
    p->get_Z(&v.z);
    path.push_back(v);
  }
  return path;
}

}  // namespace

double GlobeSurfaceHeight(IGlobe* globe, double x, double y) {
  auto surface = RequireInterface<IGlobeSurface>(globe);
  double h = 0.0;
  // Any failure reads as 0, so a place with no ground is taken as sea level here, unlike in
  // KnownSurfaceHeight.
  if (FAILED(surface->GetSurfaceHeight(x, y, VARIANT_TRUE, &h))) return 0.0;
  return h;
}

double GlobeSurfaceHeight(IGlobe* globe, IPoint* point) {
  if (!point) ThrowComError(E_POINTER);
  double x = 0.0, y = 0.0;
  Check(point->QueryCoords(&x, &y));
  return GlobeSurfaceHeight(globe, x, y);
}

double MaxSurfaceHeightOfVertices(IGlobe* globe, IPointCollection* points) {
  // The start value stands for "no vertex": an empty collection returns it unchanged.
  double highest = -999999999.0;
  for (const auto& v : VerticesOf(points))
    highest = std::max(highest, GlobeSurfaceHeight(globe, v.x, v.y));
  return highest;
}

void AddCameraKeyframe(IAnimationTrack* track, const fly::CameraKeyframe& key) {
  if (!track) ThrowComError(E_POINTER);
  ComPtr<IAnimationKeyframe> k;
  // Index -1 appends, so keyframes follow the order of the key list.
  Check(track->CreateKeyframe(-1, k.put()));
  Check(k->put_Name(Bstr(std::to_wstring(key.index))));
  Check(k->SetRange(0, 1));
  // Latitude takes y and longitude x, so keys must hold geographic coordinates. The property
  // setters' results are not checked.
  k->put_PropertyValue(kCameraTargetLatitude, key.targetY);
  k->put_PropertyValue(kCameraTargetLongitude, key.targetX);
  k->put_PropertyValue(kCameraTargetHeight, key.targetHeight);
  k->put_PropertyValue(kCameraObserverLatitude, key.observerY);
  k->put_PropertyValue(kCameraObserverLongitude, key.observerX);
  k->put_PropertyValue(kCameraObserverHeight, key.observerHeight);
}

std::wstring AddTrackToGlobe(IAnimationTrack* track, IGlobe* globe, UINT baseName,
                             UINT numberedName) {
  if (!track || !globe) ThrowComError(E_POINTER);
  const LONG properties[] = {0, 1, 2, 3, 4, 5, 6};
  // The count 7 must match the seven indices 0 to 6 listed above.
  Check(track->SetAnimatedProperties(7, properties));
  ComPtr<IGlobeDisplay> display;
  globe->get_GlobeDisplay(display.put());
  ComPtr<IGlobeViewer> viewer;
  if (display) display->get_ActiveViewer(viewer.put());
  ComPtr<ICamera> camera;
  if (viewer) viewer->get_Camera(camera.put());
  // With no display, viewer or camera, the track is attached to null rather than refused.
  track->putref_AttachedObject(camera.get());

  auto tracks = RequireInterface<IAnimationTracks>(globe);
  std::wstring name = LoadResString(baseName);
  // The loop first tries the base name, then the numbered form from 2 upward. For example, with
  // the base name and number 2 already held, FindTrack finds both and the loop stops on number 3.
  for (long long n = 2;; ++n) {
    ComPtr<IAnimationTrack> held;
    tracks->FindTrack(Bstr(name), held.put());
    if (!held) break;
    name = FormatResourceText(numberedName, {n});
  }
  Check(track->put_Name(Bstr(name)));
  Check(tracks->AddTrack(track));
  track->put_Enabled(VARIANT_TRUE);
  if (display) display->RefreshViewers();
  return name;
}

void ProjectToWgs84(IFeatureClass* sourceClass, IGeometry* geometry) {
  if (!sourceClass || !geometry) return;
  ComPtr<ISpatialReference> sr;
  // The class's reference wins; the geometry's own reference is used only when the class gives
  // none.
  if (auto geo = QueryAs<IGeoDataset>(sourceClass)) geo->get_SpatialReference(sr.put());
  if (!sr) geometry->get_SpatialReference(sr.put());
  LONG code = 0;
  if (sr) sr->get_FactoryCode(&code);
  if (code == kFactoryCodeWgs84) return;
  if (!sr) {  // a class without a reference: its coordinates are taken as they are
    geometry->put_SpatialReference(MakeWgs84().get());
    return;
  }
  // The geometry is first stamped with the source reference so that Project knows which system it
  // is converting from.
  geometry->put_SpatialReference(sr.get());
  Check(geometry->Project(MakeWgs84().get()));
}

ComPtr<IPolyline> MakeFlightPathPolyline(IPointCollection* points) {
  auto clone = RequireInterface<IClone>(points);
  ComPtr<IClone> copy;
  Check(clone->Clone(copy.put()));
  return RequireInterface<IPolyline>(copy.get());
}

void DensifyFlightPath(IPolyline* polyline) {
  if (!polyline) ThrowComError(E_POINTER);
  double length = 0.0;
  Check(polyline->get_Length(&length));
  // The negated test also catches NaN, so a zero or undefined length leaves the line untouched.
  if (!(length > 0.0)) return;  // nothing to cut
  Check(RequireInterface<IDensify>(polyline)->Densify(fly::DensifySpacing(length), 0.0));
}

FlyThroughOutcome BuildLinearFlyThroughTrack(IPointCollection* path, IFeatureClass* sourceClass,
                                             IGlobe* globe, double inclination,
                                             double eyeHeight) {
  // A missing globe is a refusal the user sees; a null path is a caller error and throws.
  if (!globe) return Refused(kIdsNoGlobe);
  if (!path) ThrowComError(E_POINTER);
  auto geometry = RequireInterface<IGeometry>(path);
  // The caller's path is projected in place before its vertices are read, so the checks and the
  // track work in WGS 84 degrees.
  ProjectToWgs84(sourceClass, geometry.get());
  std::vector<fly::PathVertex> vertices = VerticesOf(path);
  // Every fault other than a NaN coordinate is reported as a too-short path.
  switch (fly::CheckFlightPath(vertices)) {
    case fly::PathFault::kNone: break;
    case fly::PathFault::kNotANumber: return Refused(kIdsPathNotANumber);
    default: return Refused(kIdsPathTooShort);
  }
  VARIANT_BOOL zAware = VARIANT_FALSE;
  geometry->get_ZAware(&zAware);
  auto keys = fly::LinearTrack(vertices, zAware != VARIANT_FALSE, inclination, eyeHeight,
                               HeightFactor(globe), HeightsOf(globe));
  return AddTrack(globe, keys, kIdsLinearTrack, kIdsLinearTrackN);
}

FlyThroughOutcome BuildRadialFlyThroughTrack(IFeature* feature, IFeatureClass* sourceClass,
                                             IGlobe* globe) {
  if (!globe) return Refused(kIdsNoGlobe);
  if (!feature) ThrowComError(E_POINTER);
  ComPtr<IGeometry> shape;
  Check(feature->get_Shape(shape.put()));
  ComPtr<IClone> copy;
  // The shape is cloned so that projecting it to WGS 84 leaves the stored feature unchanged.
  Check(RequireInterface<IClone>(shape.get())->Clone(copy.put()));
  auto point = RequireInterface<IPoint>(copy.get());
  ProjectToWgs84(sourceClass, point.get());
  VARIANT_BOOL empty = VARIANT_TRUE;
  point->get_IsEmpty(&empty);
  if (empty) return Refused(kIdsNoFeatures);

  ComPtr<IFields> fields;
  Check(feature->get_Fields(fields.put()));
  fly::RadialObserver o;
  point->QueryCoords(&o.x, &o.y);
  // The ground comes from SPOT when that field exists, else from the point's z, else from the
  // globe, which gives NaN where it has no ground. A SPOT field holding null reads as 0 and does
  // not fall back.
  if (!ReadFieldDouble(feature, fields.get(), ObserverFieldNames[kFieldSpot], &o.spotMetres)) {
    VARIANT_BOOL zAware = VARIANT_FALSE;
    point->get_ZAware(&zAware);
    if (zAware)
      point->get_Z(&o.spotMetres);
    else
      o.spotMetres = KnownSurfaceHeight(globe, o.x, o.y);
  }
  // Fields that are missing leave their values at 0, because ReadFieldDouble writes 0 before
  // looking. OFFSETA is the eye height, RADIUS2 the radius and AZIMUTH1/AZIMUTH2 the sweep.
  ReadFieldDouble(feature, fields.get(), ObserverFieldNames[kFieldOffsetA], &o.eyeHeight);
  ReadFieldDouble(feature, fields.get(), ObserverFieldNames[kFieldRadius2], &o.radiusMetres);
  ReadFieldDouble(feature, fields.get(), ObserverFieldNames[kFieldAzimuth1], &o.azimuthFrom);
  ReadFieldDouble(feature, fields.get(), ObserverFieldNames[kFieldAzimuth2], &o.azimuthTo);
  auto keys = fly::RadialTrack(o, HeightFactor(globe), HeightsOf(globe));
  return AddTrack(globe, keys, kIdsRadialTrack, kIdsRadialTrackN);
}

FlyThroughOutcome BuildRadialTrackAroundPoint(IGlobe* globe, double x, double y, double distanceKm,
                                              double startAzimuth, double eyeHeight) {
  if (!globe) return Refused(kIdsNoGlobe);
  auto keys = fly::AroundPointTrack(x, y, distanceKm, startAzimuth, eyeHeight,
                                    HeightFactor(globe), HeightsOf(globe));
  return AddTrack(globe, keys, kIdsRadialTrack, kIdsRadialTrackN);
}

FlyThroughOutcome BuildTrackFromLayer(IGlobe* globe, ILayer* layer, double inclination,
                                      double eyeHeight) {
  if (!globe) return Refused(kIdsNoGlobe);
  auto fc = ClassOf(layer);
  // A layer without a feature class is refused as the wrong shape type.
  if (!fc) return Refused(kIdsWrongShapeType);
  LONG type = 0;
  Check(fc->get_ShapeType(&type));
  UINT message = 0;
  // Points give a radial track around an observer, and polylines or lines give a linear track
  // along the path; every other shape type is refused.
  if (type == kGeometryPoint) {
    auto feature = GetObserverFeature(layer, &message);
    if (!feature) return Refused(message);
    return BuildRadialFlyThroughTrack(feature.get(), fc.get(), globe);
  }
  if (type == kGeometryPolyline || type == kGeometryLine) {
    bool heightAware = false;
    auto path = GetFlightPathFromLineLayer(layer, &heightAware, &message);
    if (!path) return Refused(message);
    // The reader's flag is stamped on the path because the linear builder reads z-awareness back
    // from the geometry. Heights are therefore used only for a single z-aware source shape.
    path->put_ZAware(ToVariantBool(heightAware));
    return BuildLinearFlyThroughTrack(RequireInterface<IPointCollection>(path.get()).get(),
                                      fc.get(), globe, inclination, eyeHeight);
  }
  return Refused(kIdsWrongShapeType);
}

ComPtr<IFeature> GetSingleSelectedFeature(ILayer* layer, UINT* messageId) {
  auto selection = RequireInterface<IFeatureSelection>(layer);
  ComPtr<ISelectionSet> set;
  selection->get_SelectionSet(set.put());
  LONG count = 0;
  if (set) set->get_Count(&count);
  // No selection and several selected features both give the select-one message.
  if (count != 1) {
    if (messageId) *messageId = kIdsSelectOne;
    return nullptr;
  }
  ComPtr<IEnumIDs> ids;
  Check(set->get_IDs(ids.put()));
  LONG oid = -1;
  // Next must answer S_OK; any other answer is treated as no selection.
  if (!ids || ids->Next(&oid) != S_OK) {
    if (messageId) *messageId = kIdsSelectOne;
    return nullptr;
  }
  ComPtr<IFeature> feature;
  Check(ClassOf(layer)->GetFeature(oid, feature.put()));
  return feature;
}

ComPtr<IFeature> GetObserverFeature(ILayer* layer, UINT* messageId) {
  auto fc = ClassOf(layer);
  if (!fc) ThrowComError(E_POINTER);
  // Only RADIUS2, AZIMUTH1 and AZIMUTH2 must exist; SPOT, OFFSETA and the rest may be absent.
  if (!HasField(fc.get(), ObserverFieldNames[kFieldRadius2]) ||
      !HasField(fc.get(), ObserverFieldNames[kFieldAzimuth1]) ||
      !HasField(fc.get(), ObserverFieldNames[kFieldAzimuth2])) {
    if (messageId) *messageId = kIdsNoObserverFields;
    return nullptr;
  }
  LONG count = FeatureCount(fc.get());
  if (count == 0) {
    if (messageId) *messageId = kIdsNoFeatures;
    return nullptr;
  }
  // A lone feature is used without a selection; with several, exactly one must be selected.
  if (count == 1) return FirstFeature(fc.get());
  return GetSingleSelectedFeature(layer, messageId);
}

ComPtr<IPolyline> GetFlightPathFromLineLayer(ILayer* layer, bool* heightAware, UINT* messageId) {
  auto fc = ClassOf(layer);
  if (!fc) ThrowComError(E_POINTER);
  if (heightAware) *heightAware = false;
  LONG count = FeatureCount(fc.get());
  if (count == 0) {
    if (messageId) *messageId = kIdsNoFeatures;
    return nullptr;
  }
  ComPtr<IGeometry> shape;
  // Two features with a "Visible" field are taken as the visible and hidden parts of a linear line
  // of sight and joined into one path. The union is made flat, and heightAware stays false.
  if (count == 2 && HasField(fc.get(), L"Visible")) {
    ComPtr<IFeatureCursor> cursor;
    Check(fc->Search(nullptr, VARIANT_FALSE, cursor.put()));
    ComPtr<IFeature> first, second;
    cursor->NextFeature(first.put());
    cursor->NextFeature(second.put());
    if (!first || !second) ThrowComError(E_POINTER);
    ComPtr<IGeometry> a, b;
    Check(first->get_Shape(a.put()));
    Check(second->get_Shape(b.put()));
    Check(RequireInterface<ITopologicalOperator>(a.get())->Union(b.get(), shape.put()));
    shape->put_ZAware(VARIANT_FALSE);
  } else {
    // With one feature no selection is needed; otherwise GetSingleSelectedFeature sets the message
    // when it finds none.
    ComPtr<IFeature> feature =
        count == 1 ? FirstFeature(fc.get()) : GetSingleSelectedFeature(layer, messageId);
    if (!feature) return nullptr;
    ComPtr<IGeometry> own;
    Check(feature->get_Shape(own.put()));
    ComPtr<IClone> copy;
    // Cloned so that the caller's z-awareness change and projection do not touch the feature's
    // stored shape.
    Check(RequireInterface<IClone>(own.get())->Clone(copy.put()));
    shape = RequireInterface<IGeometry>(copy.get());
    VARIANT_BOOL z = VARIANT_FALSE;
    shape->get_ZAware(&z);
    if (heightAware) *heightAware = z != VARIANT_FALSE;
  }
  auto polyline = QueryAs<IPolyline>(shape.get());
  // A shape that is not a polyline is refused as the wrong shape type.
  if (!polyline) {
    if (messageId) *messageId = kIdsWrongShapeType;
    return nullptr;
  }
  return polyline;
}

bool ReadFieldDouble(IFeature* feature, IFields* fields, const wchar_t* name, double* value) {
  if (!feature || !fields || !value) ThrowComError(E_POINTER);
  *value = 0.0;
  LONG index = -1;
  fields->FindField(Bstr(name), &index);
  // Only a missing field returns false; a field that is present returns true even when its value
  // could not be converted.
  if (index < 0) return false;
  Variant v;
  Check(feature->get_Value(index, &v));
  if (FAILED(v.ChangeType(VT_R8))) return true;  // a null or text value reads as 0
  *value = v.dblVal;
  return true;
}

}  // namespace velk::corvane

/*
 * Runs a map tool tied to a dockable coordinate window, which OnCreate looks up through the hook's
 * dockable window manager; OnClick and the mouse handlers then dereference window_ unchecked, so
 * OnCreate must have found it. Each mouse move while the window is shown searches visible point
 * and multipoint layers near the mouse and records the hit in found_ and feature_. Mouse up reads
 * those two fields to snap the document's current location before the dockable handles the
 * release. Location changes reach sinks through events_, the only connection point offered. A
 * lifetime token is published in FinalConstruct and withdrawn in FinalRelease before the sinks are
 * let go.
 */
#include "corvane/coordinates/coord_tool/coord_tool.h"

#include <cmath>
#include <limits>

#include "corvane/framework/host_queries/map_graphics.h"
#include "corvane/framework/host_queries/map_lookups.h"
#include "corvane/framework/host_queries/object_copies.h"
#include "corvane/framework/resources/resource_ids.h"
#include "platform/com/out_param.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/uid.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/registry/activation.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/responder.h"

namespace velk::corvane {

namespace {

// A missing application is thrown as E_POINTER, so callers use app without a null check.
ComPtr<IApplication> RequireApplication(HookStruct& hook) {
  ComPtr<IApplication> app;
  hook.GetApplication(app.put());
  if (!app) ThrowComError(E_POINTER);
  return app;
}

// Null when the document is not a map document; each caller returns early then.
ComPtr<IMapDocument> MapDocumentOf(IApplication* app) {
  ComPtr<IDocument> document;
  app->get_Document(document.put());
  return QueryAs<IMapDocument>(document.get());
}

ComPtr<IPoint> NewHostPoint() { return CreateHostObject<IPoint>(host::CLSID_Point); }

// The vertex of a point collection nearest to (x, y).
ComPtr<IPoint> NearestVertex(IPointCollection* points, IPoint* near) {
  LONG count = 0;
  points->get_PointCount(&count);
  double x = 0, y = 0;
  // Without a usable near point every distance is 0, so the first readable vertex is taken and the
  // loop stops after it.
  bool haveNear = near && SUCCEEDED(near->QueryCoords(&x, &y));
  ComPtr<IPoint> best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IPoint> p;
    if (FAILED(points->get_Point(i, p.put())) || !p) continue;
    double px = 0, py = 0;
    if (FAILED(p->QueryCoords(&px, &py))) continue;
    double d = haveNear ? std::hypot(px - x, py - y) : 0.0;
    // The comparison is strict, so ties keep the earlier vertex: distances 3, 1, 1 pick the second
    // vertex.
    if (!best || d < bestDistance) {
      best = p;
      bestDistance = d;
    }
    if (!haveNear) break;
  }
  return best;
}

}  // namespace

// The snap cursor is loaded once here, freed in the destructor, and shown by get_Cursor while
// found_ is set.
CoordTool::CoordTool()
    : CToolImpl(kBitmapId),
      events_(static_cast<IConnectionPointContainer*>(this)),
      snapCursor_(LoadToolCursor(DeliverableInstance(), kSnapCursorId)) {}

CoordTool::~CoordTool() { DestroyToolCursor(snapCursor_); }

// The token is published under the controlling unknown, the same key FinalRelease withdraws it
// under.
HRESULT CoordTool::FinalConstruct() {
  lifetime_ = std::make_shared<const bool>(true);
  PublishCoordToolLifetime(ControllingUnknown(), lifetime_);
  return S_OK;
}

void CoordTool::FinalRelease() {
  // Sinks learn that the tool has gone before they are let go (they may end their
  // subscription while they go).
  WithdrawCoordToolLifetime(ControllingUnknown());
  lifetime_.reset();
  events_.ReleaseAll();
  // The held feature and host objects are dropped here, before the destructor frees the cursor.
  feature_.Reset();
  window_.Reset();
  manager_.Reset();
}

// The dockable's object lives in the window's user data; a non-object variant, or one without
// IZelCoordToolDockable, gives null. window_ must be set.
ComPtr<IZelCoordToolDockable> CoordTool::Dockable() {
  Variant data;
  window_->get_UserData(&data);
  if ((data.vt == VT_UNKNOWN || data.vt == VT_DISPATCH) && data.punkVal)
    return QueryAs<IZelCoordToolDockable>(data.punkVal);
  return nullptr;
}

// Check throws on a failed IsVisible, which leaves the calling handler.
bool CoordTool::WindowVisible() {
  VARIANT_BOOL visible = VARIANT_FALSE;
  Check(window_->IsVisible(&visible));
  return visible != VARIANT_FALSE;
}

// Fresh points are filled by the dockable as wgs84, datum and map; false when the query fails, and
// callers then fire no event.
bool CoordTool::QueryLocation(IZelCoordToolDockable* dock, Points& points) {
  points.wgs84 = NewHostPoint();
  points.datum = NewHostPoint();
  points.map = NewHostPoint();
  return SUCCEEDED(
      dock->QueryCurrentLocation(points.wgs84.get(), points.datum.get(), points.map.get()));
}

// The enabled query also watches visibility: a change since lastVisible_ is passed to the
// dockable, and hiding clears this tool as the current coordinate tool; the answer itself comes
// from BaseEnabled.
HRESULT CoordTool::get_Enabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = VARIANT_FALSE;
  VELK_TRY
  if (window_) {
    VARIANT_BOOL visible = VARIANT_FALSE;
    Check(window_->IsVisible(&visible));
    if (visible != lastVisible_) {
      if (auto dock = Dockable()) dock->OnVisibilityChanged(static_cast<LONG>(visible));
      if (visible == VARIANT_FALSE) ClearCurrentCoordTool(*this);
      lastVisible_ = visible;
    }
  }
  return BaseEnabled(enabled);
  VELK_CATCH
}

// Checked mirrors the window's visibility; with no window it stays false and S_OK.
HRESULT CoordTool::get_Checked(VARIANT_BOOL* checked) {
  if (!checked) return E_POINTER;
  *checked = VARIANT_FALSE;
  if (!window_) return S_OK;
  return window_->IsVisible(checked);
}

// The hook is stored before anything can throw. A hook with no dockable window manager leaves
// window_ null and still succeeds; otherwise window_ takes whatever the lookup by kDockableProgId
// gave, and its HRESULT is returned.
HRESULT CoordTool::OnCreate(IUnknown* hook) {
  this->SetHook(hook);
  VELK_TRY
  auto manager = QueryAs<IDockableWindowManager>(hook);
  if (!manager) return S_OK;
  manager_ = manager;
  auto uid = CreateHostObject<IUID>(host::CLSID_UID);
  Check(uid->put_Value(Variant(kDockableProgId)));
  ComPtr<IDockableWindow> window;
  HRESULT hr = manager_->GetDockableWindow(uid.get(), window.put());
  window_ = window;
  return hr;
  VELK_CATCH
}

// The window is shown only when hidden; sinks are told of activation either way.
HRESULT CoordTool::OnClick() {
  VELK_TRY
  if (!WindowVisible()) Check(window_->Show(VARIANT_TRUE));
  return events_.Fire_ToolActivated();
  VELK_CATCH
}

HRESULT CoordTool::get_Cursor(HCURSOR* cursor) {
  return Out(cursor, found_ ? snapCursor_ : ToolCursor());
}

void CoordTool::SearchPointFeature() {
  ComPtr<IApplication> app = RequireApplication(*this);
  ComPtr<IMapDocument> mapDocument = MapDocumentOf(app.get());
  if (!mapDocument) return;
  ComPtr<IMap> map;
  GetFocusMap(map.put());
  if (!map) return;
  LONG layerCount = 0;
  map->get_LayerCount(&layerCount);
  // An empty map returns here and leaves found_ as it was.
  if (layerCount < 1) return;

  ComPtr<IPoint> location;
  Check(mapDocument->get_CurrentLocation(location.put()));
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (!location || FAILED(location->get_IsEmpty(&empty)) || empty != VARIANT_FALSE) {
    found_ = false;  // the mouse is not over the map: nothing lies under it
    return;
  }
  double tolerance = 0.0;
  mapDocument->get_SearchTolerance(&tolerance);
  ComPtr<IEnvelope> envelope;
  Check(location->get_Envelope(envelope.put()));
  // The search area is the mouse point's envelope grown by the document's search tolerance in x
  // and y.
  Check(envelope->Expand(tolerance, tolerance, VARIANT_FALSE));
  auto filter = CreateHostObject<ISpatialFilter>(host::CLSID_SpatialFilter);
  Check(filter->putref_Geometry(envelope.get()));
  Check(filter->put_SpatialRel(kSpatialRelIntersects));

  // 64 characters hold the 39 that StringFromGUID2 writes for a GUID with its terminator.
  wchar_t iid[64];
  StringFromGUID2(IidOf<IFeatureLayer>(), iid, 64);
  auto uid = CreateHostObject<IUID>(host::CLSID_UID);
  Check(uid->put_Value(Variant(iid)));
  ComPtr<IEnumLayer> layers;
  if (FAILED(map->get_Layers(uid.get(), VARIANT_TRUE, layers.put())) || !layers) return;
  ComPtr<IUnknown> mapReference;
  map->get_SpatialReference(mapReference.put());
  auto outputReference = QueryAs<ISpatialReference>(mapReference.get());

  layers->Reset();
  for (;;) {
    ComPtr<ILayer> layer;
    if (layers->Next(layer.put()) != S_OK || !layer) break;
    VARIANT_BOOL valid = VARIANT_FALSE, visible = VARIANT_FALSE;
    layer->get_Valid(&valid);
    layer->get_Visible(&visible);
    if (valid == VARIANT_FALSE || visible == VARIANT_FALSE) continue;
    auto featureLayer = QueryAs<IFeatureLayer>(layer.get());
    if (!featureLayer) continue;
    ComPtr<IFeatureClass> featureClass;
    featureLayer->get_FeatureClass(featureClass.put());
    if (!featureClass) continue;
    LONG shapeType = kGeometryNull;
    featureClass->get_ShapeType(&shapeType);
    // Only point and multipoint classes are searched, the two shapes SnapToFeature handles.
    if (shapeType != kGeometryPoint && shapeType != kGeometryMultipoint) continue;
    Bstr shapeField;
    featureClass->get_ShapeFieldName(&shapeField);
    // The one filter is reused across layers, so its geometry field is set per layer; results come
    // back in the map's spatial reference.
    filter->put_GeometryField(shapeField);
    filter->putref_OutputSpatialReference(outputReference.get());
    ComPtr<IFeatureCursor> cursor;
    if (FAILED(featureClass->Search(filter.get(), VARIANT_FALSE, cursor.put())) || !cursor)
      continue;
    // The cursor's end (no feature) or a failing step ends the layer.
    ComPtr<IFeature> feature;
    if (FAILED(cursor->NextFeature(feature.put())) || !feature) continue;
    // The first hit in layer order wins; later layers are not searched.
    found_ = true;
    feature_ = feature;
    return;
  }
  found_ = false;  // the feature found earlier stays held
}

// feature_ must be set; OnMouseUp calls this only when it is.
void CoordTool::SnapToFeature() {
  ComPtr<IGeometry> shape;
  feature_->get_Shape(shape.put());
  if (!shape) return;
  ComPtr<IApplication> app = RequireApplication(*this);
  ComPtr<IMapDocument> mapDocument = MapDocumentOf(app.get());
  if (!mapDocument) return;
  // A point shape is used as it is.
  ComPtr<IPoint> point = QueryAs<IPoint>(shape.get());
  if (!point) {
    // A multipoint snaps to its vertex nearest the mouse.
    auto vertices = QueryAs<IPointCollection>(shape.get());
    if (!vertices) return;
    ComPtr<IPoint> mouse;
    mapDocument->get_CurrentLocation(mouse.put());
    point = NearestVertex(vertices.get(), mouse.get());
    if (!point) return;
    ComPtr<ISpatialReference> reference;
    shape->get_SpatialReference(reference.put());
    // The chosen vertex takes the shape's spatial reference before it becomes the current
    // location.
    point->put_SpatialReference(reference.get());
  }
  Check(mapDocument->put_CurrentLocation(point.get()));
  // The beep follows only a successful put_CurrentLocation, since Check throws first.
  MessageBeep(MB_ICONEXCLAMATION);
}

HRESULT CoordTool::OnMouseMove(LONG button, LONG shift, LONG x, LONG y) {
  VELK_TRY
  if (!WindowVisible()) return S_OK;
  // Searching on every move keeps found_ current for the cursor and for the next mouse up.
  SearchPointFeature();
  // With the left button held (bit 1) the move is passed to the dockable as a mouse-up and, when
  // it accepts, sinks get the new points.
  if (button & 1) {
    auto dock = Dockable();
    if (dock && SUCCEEDED(dock->OnMouseUp(button, shift, x, y))) {
      Points points;
      if (QueryLocation(dock.get(), points))
        events_.Fire_ActivePointChanged(points.wgs84.get(), points.datum.get(), points.map.get());
    }
  }
  return S_OK;
  VELK_CATCH
}

HRESULT CoordTool::OnMouseUp(LONG button, LONG shift, LONG x, LONG y) {
  VELK_TRY
  if (!WindowVisible()) return S_OK;
  auto dock = Dockable();
  if (!dock) return S_OK;
  // Without a hit on the latest move the held feature is dropped, so a stale one is never snapped
  // later.
  if (found_ && feature_)
    SnapToFeature();
  else
    feature_.Reset();
  if (SUCCEEDED(dock->OnMouseUp(button, shift, x, y))) {
    Points points;
    if (QueryLocation(dock.get(), points))
      events_.Fire_ActivePointChanged(points.wgs84.get(), points.datum.get(), points.map.get());
  }
  return S_OK;
  VELK_CATCH
}

// Deactivation is never refused; sinks hear of it first.
HRESULT CoordTool::Deactivate(VARIANT_BOOL* canDeactivate) {
  if (!canDeactivate) return E_POINTER;
  events_.Fire_ToolDeactivated();
  *canDeactivate = VARIANT_TRUE;
  return S_OK;
}

HRESULT CoordTool::NewPointEntered() {
  // Its own catch swallows every error, so S_OK always comes back to the asking dialog.
  try {
    if (!window_) return S_OK;
    auto dock = Dockable();
    if (!dock) return S_OK;
    Points points;
    if (QueryLocation(dock.get(), points))
      events_.Fire_NewPointEntered(points.wgs84.get(), points.datum.get(), points.map.get());
  } catch (...) {
    // The dialog that asked has shown its conversion; nothing is reported back to it.
  }
  return S_OK;
}

HRESULT CoordTool::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  return CreateConnectionPointEnumerator({&events_}, ppEnum);
}

HRESULT CoordTool::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  // Only IZelCoordToolEvents is offered; the point handed out is events_ itself, AddRef'd for the
  // caller.
  if (!(riid == IidOf<IZelCoordToolEvents>())) return CONNECT_E_NOCONNECTION;
  *ppCP = &events_;
  events_.AddRef();
  return S_OK;
}

// Creator that builds a CoordTool for the requested interface, optionally aggregated by outer.
HRESULT CreateCoordTool(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<CoordTool>(outer, riid, ppv);
}

}  // namespace velk::corvane

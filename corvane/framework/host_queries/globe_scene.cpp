/*
 * Wraps host geometry and globe objects for the 3-D tools. Offset points are built as new host
 * points. Normals and texture coordinates are packed into a vertex measure through a freshly
 * created geometry environment. Visibility is set on each part an object answers for. The globe
 * display and camera are reached by a walk that stops with null at the first missing link, and
 * pointer outputs are cleared before any work.
 */
#include "corvane/framework/host_queries/globe_scene.h"

#include "platform/host/data/data_class_ids.h"
#include "platform/host/display/layer_visibility.h"
#include "platform/host/geometry/geometry_environment.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

void MakeOffsetPoint3D(IPoint** point, IPoint* source, IVector3D* vector) {
  // Unlike a null input, a null output pointer raises here; the output is cleared before the
  // inputs are checked, so a throw leaves it null.
  if (!point) ThrowComError(E_POINTER);
  *point = nullptr;
  if (!source || !vector) ThrowComError(E_POINTER);
  double x = 0, y = 0, z = 0, dx = 0, dy = 0, dz = 0;
  source->get_X(&x);
  source->get_Y(&y);
  source->get_Z(&z);
  // Only the vector's components must come back; the source's coordinates are read without checks.
  // Example: (10, 20, 5) plus (1, -2, 3) gives (11, 18, 8).
  Check(vector->QueryComponents(&dx, &dy, &dz));
  auto made = CreateHostObject<IPoint>(host::CLSID_Point);
  made->put_X(x + dx);
  made->put_Y(y + dy);
  made->put_Z(z + dz);
  *point = made.Detach();
}

namespace {
ComPtr<IMeasurePacking> Packing() {
  // A new geometry environment is created for each pack.
  return CreateHostObject<IMeasurePacking>(host::CLSID_GeometryEnvironment);
}
}  // namespace

void MakeSceneGraphicElement(IUnknown* vector, double* measure) {
  auto v = RequireInterface<IVector3D>(vector);
  if (!measure) ThrowComError(E_POINTER);
  // Normalising changes the caller's vector in place; a zero vector fails here, before anything is
  // packed.
  if (FAILED(v->Normalize())) ThrowComError(E_INVALIDARG);
  Check(Packing()->PackNormal(v.get(), measure));
}

void AddViewerMarker(double azimuth, double elevation, double* measure) {
  if (!measure) ThrowComError(E_POINTER);
  // Example: azimuth 90 and elevation 30 give u = 0.25 and v = (90 - 30) / 90, about 0.667;
  // elevation 90 gives v = 0.
  Check(Packing()->PackTexture(azimuth / 360.0, (90.0 - elevation) / 90.0, measure));
}

void SetLayerVisibility(IUnknown* object, VARIANT_BOOL visible) {
  if (auto scene = QueryAs<ISceneVisibility>(object)) {
    VARIANT_BOOL shown = VARIANT_FALSE;
    scene->get_SceneVisible(&shown);
    // Deactivate runs only when a shown part is being hidden; showing a part, or hiding one
    // already hidden, skips it.
    if (shown == VARIANT_TRUE && visible == VARIANT_FALSE) scene->Deactivate();
    scene->put_SceneVisible(visible);
  }
  if (auto graphics = QueryAs<IGraphicsVisibility>(object)) {
    VARIANT_BOOL shown = VARIANT_FALSE;
    graphics->get_GraphicsVisible(&shown);
    // A shown graphics part that is being hidden first drops its element selection.
    if (shown == VARIANT_TRUE && visible == VARIANT_FALSE) graphics->UnselectAllElements();
    graphics->put_GraphicsVisible(visible);
  }
}

void GetGlobeFromHook(IGlobeDisplay** display, HookStruct& hook) {
  if (!display) ThrowComError(E_POINTER);
  *display = nullptr;
  ComPtr<IApplication> app;
  hook.GetApplication(app.put());
  if (!app) return;
  ComPtr<IDocument> document;
  app->get_Document(document.put());
  auto globeDocument = QueryAs<IGlobeDocument>(document.get());
  if (!globeDocument) return;
  ComPtr<IGlobe> globe;
  globeDocument->get_Globe(globe.put());
  if (!globe) return;
  // The display is written straight into the caller's output, which was already cleared.
  globe->get_GlobeDisplay(display);
}

void GetGlobeCameraObject(IGlobeCamera** camera, HookStruct& hook) {
  if (!camera) ThrowComError(E_POINTER);
  *camera = nullptr;
  ComPtr<IGlobeDisplay> display;
  GetGlobeFromHook(display.put(), hook);
  if (!display) return;
  ComPtr<IGlobeViewer> viewer;
  display->get_ActiveViewer(viewer.put());
  if (!viewer) return;
  ComPtr<ICamera> general;
  // A camera that does not answer IGlobeCamera yields null.
  viewer->get_Camera(general.put());
  *camera = QueryAs<IGlobeCamera>(general.get()).Detach();
}

}  // namespace velk::corvane

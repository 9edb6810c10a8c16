/*
 * Runs the 3-D viewer window. A scene control, with its table of contents and toolbar as buddies,
 * shows the surface and the chosen layers. Observer layers can be turned into threat-dome
 * graphics, and flight-path layers drive a timed camera flight. The constructor reads the dome
 * step settings, loads the button bitmaps, makes a work folder and creates the threat-dome
 * graphics layer. OnInitDialog then wires the controls and calls LoadLayers, which needs the
 * surface, its reference, the extent and the layer lists already held by the dialog. OnPlay
 * prepares a line path or a look-around circle and starts a timer whose ticks move the camera in
 * StepFlight until Play is pressed again or the window closes.
 */
#include "corvane/terrain/viewer3d/ddd_viewer_dlg.h"

#include <algorithm>
#include <cmath>

#include "common/library_module.h"
#include "corvane/framework/commands/command_images.h"
#include "corvane/framework/commands/modeless_dialog_set.h"
#include "corvane/framework/files/scratch_folder.h"
#include "corvane/framework/host_queries/extension_lookup.h"
#include "corvane/framework/host_queries/graphic_elements.h"
#include "corvane/framework/host_queries/map_graphics.h"
#include "corvane/framework/host_queries/object_copies.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/resource_text.h"
#include "corvane/framework/messages/wait_cursor.h"
#include "interfaces/zel_settings.h"
#include "platform/com/text.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/globe_graphics_layer.h"
#include "platform/host/display/graphics.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/registry/host_object_creation.h"
#include "corvane/framework/resources/resource_ids.h"
#include "corvane/terrain/common/observer_fields.h"
#include "corvane/terrain/viewer3d/viewer_domes.h"
#include "corvane/terrain/viewer3d/viewer_text_ids.h"

namespace velk::corvane {
namespace {

// Divides the look-around radius when the surface reference is geographic, so a distance in metres
// becomes degrees.
constexpr double kMetresPerDegree = 111320.0;
// The look-around camera sits this far above the ground at the chosen point.
constexpr double kLookAroundLift = 10.0;
// The look-around target is lowered to this share of the flight height. For example, ground at 500
// gives a target at 450, so the camera looks down. At ground height 0 the target is not lowered at
// all.
constexpr double kLookDown = 0.9;
// How far a line flight stays above the highest ground under its path.
constexpr double kLinePathClearance = 100.0;

// Stays -1 when FindField does not set the index, so callers treat a negative result as a missing
// field.
LONG FieldIndex(IFeatureClass* features, const wchar_t* name) {
  LONG index = -1;
  features->FindField(Bstr(name).get(), &index);
  return index;
}

// Any failure to read or convert the value gives 0, so a value that cannot become a double reads
// as 0.
double FieldDouble(IFeature* feature, LONG index) {
  Variant value;
  if (FAILED(feature->get_Value(index, &value))) return 0.0;
  Variant asDouble;
  if (FAILED(VariantChangeType(&asDouble, &value, 0, VT_R8))) return 0.0;
  return asDouble.dblVal;
}

bool IsGeographic(ISpatialReference* sr) {
  return QueryAs<IGeographicCoordinateSystem>(sr) != nullptr;
}

// Flight points carry their own height, so the point is made Z-aware before the Z is set.
ComPtr<IPoint> PointAt(const FlightPoint& p, ISpatialReference* sr) {
  ComPtr<IPoint> point = host::NewPoint(p.x, p.y, sr);
  point->put_ZAware(VARIANT_TRUE);
  point->put_Z(p.z);
  return point;
}

// Curvature and refraction as the terrain settings ask for them.
host::analysis::CurvatureOptions CurvatureFromSettings() {
  // Without the extension or terrain settings, the default options are returned unchanged.
  // Refraction is read only when curvature is switched on.
  host::analysis::CurvatureOptions curvature;
  auto extension = FindZelExtension();
  if (!extension) return curvature;
  ComPtr<IZelSettings> settings;
  extension->get_Settings(settings.put());
  auto terrain = QueryAs<ITerrainSettings>(settings.get());
  if (!terrain) return curvature;
  VARIANT_BOOL use = VARIANT_FALSE;
  terrain->get_TerrainUseCurveRefraction(&use);
  curvature.useCurvature = use == VARIANT_TRUE;
  if (curvature.useCurvature) terrain->get_TerrainRefraction(&curvature.refraction);
  return curvature;
}

}  // namespace

// Keeps a step only if it is finite, positive and within the limit; otherwise it uses 10. For
// example, (15, 360) gives 15, while (0, 360), (400, 360) or NaN give 10.
double ViewerDomeStep(double value, double limit) {
  return std::isfinite(value) && value > 0 && value <= limit ? value : 10.0;
}

// The application hook is preferred over the map hook. The dome steps change only when DDD
// settings exist, and each is clamped by ViewerDomeStep (azimuth up to 360, elevation up to 90).
// The threat-dome layer is created and named here but is added to the scene only when its first
// element appears.
DDDViewerDlg::DDDViewerDlg(HookStruct& caller, ITrackCancel* cancel)
    : cancel_(cancel) {
  host::RegisterSceneControlClasses();
  if (caller.Application) SetHook(caller.Application.get());
  else if (caller.MapHook) SetHook(caller.MapHook.get());
  if (auto extension = FindZelExtension()) {
    ComPtr<IZelSettings> settings;
    extension->get_Settings(settings.put());
    if (auto ddd = QueryAs<IDDDSettings>(settings.get())) {
      double radials = 10.0, wireframe = 10.0;
      ddd->get_DDDRadials(&radials);
      ddd->get_DDDWireframe(&wireframe);
      radialStep_ = ViewerDomeStep(radials, 360.0);
      wireframeStep_ = ViewerDomeStep(wireframe, 90.0);
    }
  }
  playBitmap_ = LoadCommandBitmap(DeliverableInstance(), kThreatDomeBitmapId);
  bitmap3016_ = LoadCommandBitmap(DeliverableInstance(), kFlyThroughBitmapId);
  bitmap3818_ = LoadCommandBitmap(DeliverableInstance(), 3819);
  workFolder_ = BstrToWstring(MakeUniqueWorkFolder(Bstr(L"DDDViewer"), L"vwr", L"ddd").get());
  threatDomesLayer_ = CreateHostObject<ILayer>(host::CLSID_GlobeGraphicsLayer);
  threatDomesLayer_->put_Name(Bstr(LoadResString(kIdsThreatDomesLayer)).get());
}

// Releases the three bitmaps loaded in the constructor; the buttons only hold handles to them.
DDDViewerDlg::~DDDViewerDlg() {
  DeleteCommandBitmap(playBitmap_);
  DeleteCommandBitmap(bitmap3016_);
  DeleteCommandBitmap(bitmap3818_);
}

IGraphicsContainer* DDDViewerDlg::ThreatDomes() const {
  return QueryAs<IGraphicsContainer>(threatDomesLayer_.get()).get();
}

// The scene control is switched to another mode while it is wired and loaded, then set back to 0
// once the toolbar's first command is made the current tool for both the toolbar and the view. Any
// failure is reported in a box, and the dialog still returns TRUE.
LRESULT DDDViewerDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  try {
  SendDlgItemMessage(dv::kBuildDomes, BM_SETIMAGE, IMAGE_BITMAP,
                     reinterpret_cast<LPARAM>(playBitmap_));
  SendDlgItemMessage(dv::kPlay, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap3016_));
  SendDlgItemMessage(dv::kClearDomes, BM_SETIMAGE, IMAGE_BITMAP,
                     reinterpret_cast<LPARAM>(bitmap3818_));
  observerCombo_ = GetDlgItem(dv::kObservers);
  flightPathCombo_ = GetDlgItem(dv::kFlightPaths);

  viewControl_ = QueryAs<ISceneControl>(host::SceneControlOfWindow(GetDlgItem(dv::kView)).get());
  if (!viewControl_) ThrowComError(E_POINTER);
  viewControl_->put_Mode(11);
  auto toc = QueryAs<ISceneBuddyControl>(host::SceneControlOfWindow(GetDlgItem(dv::kToc)).get());
  auto bar = QueryAs<ISceneToolbar>(host::SceneControlOfWindow(GetDlgItem(dv::kToolbar)).get());
  if (!toc || !bar) ThrowComError(E_POINTER);
  toc->SetBuddyControl(viewControl_.get());
  RequireInterface<ISceneBuddyControl>(bar.get())->SetBuddyControl(viewControl_.get());
  viewControl_->get_Scene(scene_.put());
  viewControl_->get_SceneViewer(sceneView_.put());
  viewControl_->get_Camera(camera_.put());
  scene_->put_Name(Bstr(L"Layers").get());
  scene_->put_Description(Bstr(L"Layers").get());
  LoadLayers();
  ComPtr<ISceneCommand> navigate;
  bar->GetItemCommand(0, navigate.put());
  bar->putref_CurrentTool(navigate.get());
  viewControl_->putref_CurrentTool(navigate.get());
  viewControl_->put_Mode(0);

  // Measures the layout that OnSize keeps. The margins are the gaps from the table of contents to
  // the bottom edge and from the view to the right edge. Each anchor stores how far a control's
  // top is from the client bottom. For example, a bottom of 600 and a top of 540 give 60.
  RECT client, r;
  ::GetClientRect(m_hWnd, &client);
  auto inClient = [this](int id) {
    RECT rc{};
    HWND w = GetDlgItem(id);
    ::GetWindowRect(w, &rc);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
  };
  r = inClient(dv::kToc);
  bottomMargin_ = client.bottom - r.bottom;
  r = inClient(dv::kView);
  rightMargin_ = client.right - r.right;
  anchors_.clear();
  for (int id : {dv::kObserverLabel, dv::kObservers, dv::kBuildDomes, dv::kFlightLabel,
                 dv::kFlightPaths, dv::kPlay, dv::kClearDomes})
    anchors_.push_back({id, static_cast<int>(client.bottom - inClient(id).top)});
  return TRUE;
  } catch (...) {
    ShowComErrorBox(m_hWnd, std::current_exception());
    return TRUE;
  }
}

// Combo entries are added in vector order, and BuildDomes and OnPlay index observerLayers_ and
// flightPathLayers_ by the combo selection. Each group of layers is added to the scene before it
// is draped.
void DDDViewerDlg::LoadLayers() {
  scene_->putref_SpatialReference(surfaceReference_.get());
  scene_->putref_BaseSurface(surface_.get());
  scene_->putref_Extent(groundExtent_.get());
  for (const auto& layer : layers_) scene_->AddLayer(layer.get(), VARIANT_FALSE);
  for (const auto& layer : layers_) Drape(layer.get());
  for (const auto& layer : observerLayers_) {
    Bstr name;
    layer->get_Name(&name);
    ::SendMessageW(observerCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.get()));
    scene_->AddLayer(layer.get(), VARIANT_FALSE);
  }
  for (const auto& layer : observerLayers_) Drape(layer.get());
  // Preselects the first entry so Build and Play work without the user choosing.
  if (!observerLayers_.empty()) ::SendMessageW(observerCombo_, CB_SETCURSEL, 0, 0);
  for (const auto& layer : flightPathLayers_) {
    Bstr name;
    layer->get_Name(&name);
    ::SendMessageW(flightPathCombo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.get()));
    // The scene does not take a layer twice (an observer layer chosen as a flight path too).
    scene_->AddLayer(layer.get(), VARIANT_FALSE);
  }
  if (!flightPathLayers_.empty()) ::SendMessageW(flightPathCombo_, CB_SETCURSEL, 0, 0);
  Redraw();
}

// Group layers are draped member by member. For a plain layer, its existing 3-D properties
// extension is reused, or a new one is added, and it is set to take heights from the surface.
// Nothing happens before a surface exists.
void DDDViewerDlg::Drape(ILayer* layer) {
  if (!layer || !surface_) return;
  if (auto group = QueryAs<ICompositeLayer>(layer)) {
    LONG n = 0;
    group->get_Count(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<ILayer> member;
      group->get_Layer(i, member.put());
      Drape(member.get());
    }
    return;
  }
  auto extensions = QueryAs<ILayerExtensions>(layer);
  if (!extensions) return;
  LONG count = 0;
  extensions->get_ExtensionCount(&count);
  ComPtr<I3DProperties> props;
  for (LONG i = 0; i < count && !props; ++i) {
    ComPtr<IUnknown> item;
    extensions->get_Extension(i, item.put());
    props = QueryAs<I3DProperties>(item.get());
  }
  if (!props) {
    props = CreateHostObject<I3DProperties>(host::CLSID_3DProperties);
    extensions->AddExtension(props.get());
  }
  props->put_BaseOption(kBaseOptionSurface);
  props->putref_BaseSurface(surface_.get());
  props->put_BaseRows(surfaceValueB_);
  props->put_BaseColumns(surfaceValueA_);
}

// Does nothing until OnInitDialog has recorded the anchors. The table of contents and the view
// share one height, at least 1 pixel, that keeps the bottom margin, and the view's width keeps the
// right margin.
LRESULT DDDViewerDlg::OnSize(UINT, WPARAM, LPARAM, BOOL&) {
  if (anchors_.empty()) return 0;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  auto inClient = [this](int id) {
    RECT rc{};
    ::GetWindowRect(GetDlgItem(id), &rc);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
  };
  const RECT toc = inClient(dv::kToc);
  const int oldTocBottom = toc.bottom;
  const int height = std::max<int>(1, client.bottom - bottomMargin_ - toc.top);
  ::SetWindowPos(GetDlgItem(dv::kToc), nullptr, toc.left, toc.top, toc.right - toc.left, height,
                 SWP_NOZORDER);
  const RECT view = inClient(dv::kView);
  const int width = std::max<int>(1, client.right - rightMargin_ - view.left);
  ::SetWindowPos(GetDlgItem(dv::kView), nullptr, view.left, view.top, width, height, SWP_NOZORDER);
  // Each anchored control keeps its distance from the bottom but never moves above the old bottom
  // of the table of contents. For example, a bottom of 700 and a distance of 60 give 640, or 660
  // if the old bottom was 660.
  for (const Anchor& a : anchors_) {
    const RECT rc = inClient(a.id);
    const int y = std::max<int>(client.bottom - a.distance, oldTocBottom);
    ::SetWindowPos(GetDlgItem(a.id), nullptr, rc.left, y, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOZORDER);
  }
  return 0;
}

// Stops the flight timer and unregisters first. A modeless window destroys itself, while a modal
// one ends with the pressed button's id.
LRESULT DDDViewerDlg::OnClose(WORD, WORD id, HWND, BOOL&) {
  if (timerId_) KillTimer(kViewerTimerId), timerId_ = 0;
  UnregisterModelessDialog(m_hWnd);
  if (!m_bModal) {
    DestroyWindow();
    return 0;
  }
  CloseDialog(id);
  return 0;
}

LRESULT DDDViewerDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
  if (timerId_) KillTimer(kViewerTimerId), timerId_ = 0;
  // Leaves the message unhandled so default destruction still runs after the timer is stopped.
  handled = FALSE;
  return 0;
}

void DDDViewerDlg::ShowMessage(UINT id, const std::wstring& insert) {
  ::MessageBoxW(m_hWnd, FormatResourceText(id, {insert}).c_str(),
                LoadResString(kErrorCaptionId).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void DDDViewerDlg::Redraw() {
  if (sceneView_) sceneView_->Redraw(VARIANT_TRUE);
}

LRESULT DDDViewerDlg::OnBuildDomes(WORD, WORD, HWND, BOOL&) {
  try {
  BuildDomes();
  return 0;
  } catch (...) {
    ShowComErrorBox(m_hWnd, std::current_exception());
    return 0;
  }
}

// Builds a dome for each point feature of the selected observer layer with a positive radius and
// ground under it. With no surface the loop never runs, so the "no observer points" message is
// shown.
void DDDViewerDlg::BuildDomes() {
  const LRESULT selected = ::SendMessageW(observerCombo_, CB_GETCURSEL, 0, 0);
  if (selected < 0 || selected >= static_cast<LRESULT>(observerLayers_.size())) return;
  WaitCursor wait;
  ILayer* layer = observerLayers_[static_cast<std::size_t>(selected)].get();
  const std::wstring name = win::WindowText(observerCombo_);
  auto featureLayer = RequireInterface<IFeatureLayer>(layer);
  ComPtr<IFeatureClass> features;
  featureLayer->get_FeatureClass(features.put());
  if (!features) ThrowComError(E_POINTER);
  const LONG radiusField = FieldIndex(features.get(), ObserverFieldNames[kFieldRadius2]);
  const LONG offsetField = FieldIndex(features.get(), ObserverFieldNames[kFieldOffsetA]);
  const LONG spotField = FieldIndex(features.get(), ObserverFieldNames[kFieldSpot]);
  ComPtr<ISpatialReference> surfaceSr;
  if (surface_) surface_->get_SpatialReference(surfaceSr.put());
  ViewerDomeOptions options;
  options.azimuthStep = radialStep_;
  options.elevationStep = wireframeStep_;
  options.curvature = CurvatureFromSettings();
  int built = 0;
  ComPtr<IFeatureCursor> cursor;
  Check(features->Search(nullptr, VARIANT_FALSE, cursor.put()));
  ComPtr<IFeature> feature;
  while (surface_ && cursor->NextFeature(feature.put()) == S_OK && feature) {
    ComPtr<IGeometry> shape;
    feature->get_Shape(shape.put());
    ComPtr<IPoint> point = QueryAs<IPoint>(shape.get());
    // A missing field reads as 0. The radius is taken as an absolute value, so a negative radius
    // still builds, and a NaN or zero radius is skipped below.
    const double radius = radiusField >= 0 ? std::fabs(FieldDouble(feature.get(), radiusField)) : 0;
    const double offset = offsetField >= 0 ? FieldDouble(feature.get(), offsetField) : 0;
    const double spot = spotField >= 0 ? FieldDouble(feature.get(), spotField) : 0;
    feature.Reset();
    if (!point || !(radius > 0)) continue;
    // Projects a clone so the feature's own geometry is left as it was.
    auto centre = QueryAs<IPoint>(CloneObject(point.get()).get());
    if (surfaceSr && FAILED(centre->Project(surfaceSr.get()))) continue;
    double height = std::nan("");
    surface_->GetElevation(centre.get(), &height);
    if (height != height) continue;  // no ground under this observer
    centre->put_ZAware(VARIANT_TRUE);
    // The spot field, when present, replaces the ground height. For example, ground at 250 with
    // offset 2 gives 252, but with a spot field of 300 it gives 302.
    centre->put_Z((spotField >= 0 ? spot : height) + offset);
    ViewerDome dome = BuildViewerDome(centre.get(), radius, surface_.get(), options);
    // Domes that fail are skipped silently; only a total of none is reported.
    if (!dome.error.empty()) continue;
    AddDomeGraphics(name, dome.surface.get(), dome.wireframe.get());
    ++built;
  }
  if (built == 0) ShowMessage(kIdsNoObserverPoints, name);
}

// Elements are named after the observer layer, with ".wireframe" and ".dome" added.
// domesLayerShown_ makes sure the graphics layer is added to the scene only once.
void DDDViewerDlg::AddDomeGraphics(const std::wstring& name, IGeometry* dome,
                                   IGeometry* wireframe) {
  auto graphics = RequireInterface<IGraphicsContainer>(threatDomesLayer_.get());
  if (wireframe)
    graphics->AddElement(AddDddGraphicElement({name + L".wireframe", kWireframeColour,
                                               kDddWireframe, ComPtr<IGeometry>(wireframe)})
                             .get(),
                         0);
  if (dome)
    graphics->AddElement(
        AddDddGraphicElement({name + L".dome", kDomeColour, kDddDome, ComPtr<IGeometry>(dome)})
            .get(),
        0);
  LONG count = 0;
  graphics->get_ElementCount(&count);
  if (count > 0 && !domesLayerShown_ && scene_) {
    scene_->AddLayer(threatDomesLayer_.get(), VARIANT_FALSE);
    domesLayerShown_ = true;
  }
  Redraw();
}

LRESULT DDDViewerDlg::OnClearDomes(WORD, WORD, HWND, BOOL&) {
  try {
  ClearDomes();
  return 0;
  } catch (...) {
    ShowComErrorBox(m_hWnd, std::current_exception());
    return 0;
  }
}

// Resets domesLayerShown_ so the next build adds the layer to the scene again.
void DDDViewerDlg::ClearDomes() {
  RequireInterface<IGraphicsContainer>(threatDomesLayer_.get())->DeleteAllElements();
  if (scene_) scene_->DeleteLayer(threatDomesLayer_.get());
  domesLayerShown_ = false;
  Redraw();
}

// Play acts as a toggle: while the timer runs, pressing it only stops the flight. Polyline layers
// fly along their lines, and every other shape type looks around from a point. The timer starts
// only after the preparation succeeds.
LRESULT DDDViewerDlg::OnPlay(WORD, WORD, HWND, BOOL&) {
  try {
  if (timerId_) {
    KillTimer(kViewerTimerId);
    timerId_ = 0;
    return 0;
  }
  const LRESULT selected = ::SendMessageW(flightPathCombo_, CB_GETCURSEL, 0, 0);
  if (selected < 0 || selected >= static_cast<LRESULT>(flightPathLayers_.size())) return 0;
  WaitCursor wait;
  ILayer* layer = flightPathLayers_[static_cast<std::size_t>(selected)].get();
  ComPtr<IFeatureClass> features;
  RequireInterface<IFeatureLayer>(layer)->get_FeatureClass(features.put());
  if (!features) ThrowComError(E_POINTER);
  features->get_ShapeType(&pathShapeType_);
  const bool ready = pathShapeType_ == kGeometryPolyline ? PrepareLinePath(features.get())
                                                         : PrepareLookAround(features.get());
  if (!ready) return 0;
  timerId_ = SetTimer(kViewerTimerId, kViewerTimerMs);
  return 0;
  } catch (...) {
    ShowComErrorBox(m_hWnd, std::current_exception());
    return 0;
  }
}

// Needs both azimuth fields at an index above 0 and uses only the first feature as the centre. Its
// Z is scaled by the scene's exaggeration, but the flight height comes from the surface elevation
// under it.
bool DDDViewerDlg::PrepareLookAround(IFeatureClass* features) {
  lookAround_.clear();
  if (FieldIndex(features, L"Azimuth1") <= 0 || FieldIndex(features, L"Azimuth2") <= 0)
    return false;
  const std::wstring name = win::WindowText(flightPathCombo_);
  ComPtr<IFeatureCursor> cursor;
  Check(features->Search(nullptr, VARIANT_FALSE, cursor.put()));
  ComPtr<IFeature> feature;
  ComPtr<IPoint> centre;
  if (cursor->NextFeature(feature.put()) == S_OK && feature) {
    ComPtr<IGeometry> shape;
    feature->get_Shape(shape.put());
    if (auto p = QueryAs<IPoint>(shape.get())) centre = QueryAs<IPoint>(CloneObject(p.get()).get());
  }
  ComPtr<ISpatialReference> surfaceSr;
  if (surface_) surface_->get_SpatialReference(surfaceSr.put());
  double height = std::nan("");
  if (centre && surface_) {
    double factor = 1.0;
    scene_->get_ExaggerationFactor(&factor);
    double z = 0;
    VARIANT_BOOL zAware = VARIANT_FALSE;
    centre->get_ZAware(&zAware);
    if (zAware && SUCCEEDED(centre->get_Z(&z)) && z == z) centre->put_Z(z * factor);
    if (!surfaceSr || SUCCEEDED(centre->Project(surfaceSr.get())))
      surface_->GetElevation(centre.get(), &height);
  }
  // An empty layer, or an observer off the ground, has nothing to look around from.
  if (!centre || height != height) {
    ShowMessage(kIdsNoFlightPoints, name);
    return false;
  }
  // The camera stands at the centre lifted by kLookAroundLift and first faces the circle's first
  // point at ground height.
  flightHeight_ = height;
  centre->QueryCoords(&lookCentre_.x, &lookCentre_.y);
  lookCentre_.z = flightHeight_ + kLookAroundLift;
  LookAroundOptions options;
  if (IsGeographic(surfaceSr.get())) options.radius /= kMetresPerDegree;
  lookAround_ = LookAroundCircle(lookCentre_, options);
  walk_ = PathWalk{};
  camera_->put_Observer(PointAt(lookCentre_, surfaceSr.get()).get());
  FlightPoint first = lookAround_.front();
  first.z = flightHeight_;
  camera_->put_Target(PointAt(first, surfaceSr.get()).get());
  camera_->put_RollAngle(0.0);
  Redraw();
  return true;
}

// Vertices of every feature are joined into one list in the surface reference. The highest Z is
// also tracked, but only from Z-aware shapes.
bool DDDViewerDlg::PrepareLinePath(IFeatureClass* features) {
  const std::wstring name = win::WindowText(flightPathCombo_);
  ComPtr<ISpatialReference> surfaceSr;
  if (surface_) surface_->get_SpatialReference(surfaceSr.put());
  std::vector<FlightPoint> vertices;
  double topZ = -INFINITY;
  bool shapesHaveZ = false;
  ComPtr<IFeatureCursor> cursor;
  Check(features->Search(nullptr, VARIANT_FALSE, cursor.put()));
  ComPtr<IFeature> feature;
  while (cursor->NextFeature(feature.put()) == S_OK && feature) {
    ComPtr<IGeometry> shape;
    feature->get_Shape(shape.put());
    feature.Reset();
    if (!shape) continue;
    auto copy = QueryAs<IGeometry>(CloneObject(shape.get()).get());
    if (surfaceSr) copy->Project(surfaceSr.get());
    VARIANT_BOOL zAware = VARIANT_FALSE;
    copy->get_ZAware(&zAware);
    auto points = QueryAs<IPointCollection>(copy.get());
    if (!points) continue;
    LONG n = 0;
    points->get_PointCount(&n);
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IPoint> p;
      points->get_Point(i, p.put());
      FlightPoint v;
      p->QueryCoords(&v.x, &v.y);
      double z = std::nan("");
      if (zAware) p->get_Z(&z);
      if (z == z) shapesHaveZ = true, topZ = std::max(topZ, z);
      vertices.push_back(v);
    }
  }
  LinePath path;
  std::string why;
  if (!MakeLinePath(vertices, LinePathOptions{}, &path, &why)) {
    ShowMessage(kIdsNoFlightPoints, name);
    return false;
  }
  // One height for the whole flight: the features' highest point, but never lower than clear of
  // the highest ground under the path (a sight line lies on the ground, 0 m over the sea).
  double groundTop = -INFINITY;
  for (const FlightPoint& p : path.points) {
    double z = std::nan("");
    if (surface_) surface_->GetElevationAt(p.x, p.y, &z);
    if (z == z) groundTop = std::max(groundTop, z);
  }
  const double clear =
      std::isfinite(groundTop) ? groundTop + kLinePathClearance : kLinePathClearance;
  // For example, feature tops at 300 and ground up to 250 give max(300, 350) = 350. Shapes without
  // Z also give 350, and with no ground sampled the height is 100.
  topZ = shapesHaveZ ? std::max(topZ, clear) : clear;
  for (FlightPoint& p : path.points) p.z = topZ;
  path.start.z = path.end.z = topZ;
  flightHeight_ = topZ;
  linePath_ = std::move(path);
  walk_ = PathWalk{};
  return true;
}

// A tick arriving after the flight was stopped is ignored because timerId_ is then 0.
LRESULT DDDViewerDlg::OnTimer(UINT, WPARAM id, LPARAM, BOOL&) {
  try {
  if (id == kViewerTimerId && timerId_) StepFlight();
  return 0;
  } catch (...) {
    ShowComErrorBox(m_hWnd, std::current_exception());
    return 0;
  }
}

// On a line path both the observer and the target move along the path. When looking around, the
// observer stays put and only the target steps round the circle, lowered by kLookDown. A negative
// index skips the tick.
void DDDViewerDlg::StepFlight() {
  ComPtr<ISpatialReference> sr;
  if (surface_) surface_->get_SpatialReference(sr.put());
  if (pathShapeType_ == kGeometryPolyline) {
    if (linePath_.points.empty()) return;
    FlightPoint current, neighbour;
    StepLinePath(walk_, linePath_, &current, &neighbour);
    camera_->put_Observer(PointAt(current, sr.get()).get());
    camera_->put_Target(PointAt(neighbour, sr.get()).get());
    Redraw();
    return;
  }
  const int index = StepLookAround(walk_, static_cast<int>(lookAround_.size()));
  if (index < 0) return;
  FlightPoint target = lookAround_[static_cast<std::size_t>(index)];
  target.z = flightHeight_ * kLookDown;
  camera_->put_Target(PointAt(target, sr.get()).get());
  Redraw();
}

}  // namespace velk::corvane

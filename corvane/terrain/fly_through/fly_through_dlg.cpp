/*
 * Runs the modeless fly-through dialog. OnInitDialog reads the default height and inclination,
 * fills the input-type and layer combos and creates an empty WGS 84 polyline, and UpdateControls
 * enables control rows by input type and layer kind. While the pick button is down, points from
 * the coordinate tool arrive through OnPointPicked; they fill the coordinate edits and, for a new
 * path, extend the polyline and its draped graphic on the globe. OK reads and range-checks the
 * edits in Build, hands them to a track builder, refreshes the animation controls and closes on
 * success.
 */
#include "corvane/terrain/fly_through/fly_through_dlg.h"

#include <string>

#include "common/wgs84_system.h"
#include "corvane/coordinates/edits/coordinate_edit_readers.h"
#include "corvane/framework/commands/modeless_dialog_set.h"
#include "corvane/framework/host_queries/extension_lookup.h"
#include "corvane/framework/host_queries/layer_queries.h"
#include "corvane/framework/host_queries/map_lookups.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/resources/resource_ids.h"
#include "interfaces/zel_settings.h"
#include "platform/com/hresult_text.h"
#include "platform/com/variant.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/display/animation.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/globe_display.h"
#include "platform/host/display/globe_graphics_layer.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/symbol.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

constexpr UINT kIdsStartLabel = 3710;     // "Start: "
constexpr UINT kIdsObserverLabel = 3706;  // "Observer: "
// String ids of the input-type items, in the order kInputExisting, kInputNewPath,
// kInputNewObserver; each item's data is its index.
constexpr UINT kInputTypeTexts[] = {3691, 3702, 3701};
// Symbol number passed to the settings' DDDGetSymbol for the drawn path line.
constexpr LONG kDddPathSymbol = 13;

// The last settings read, for a dialog opened while the settings cannot be reached.
LONG g_defaultHeight = 1000;
LONG g_defaultInclination = 0;

// Control-id groups that UpdateControls enables or disables together; the plain numbers in these
// rows are control ids as well.
constexpr int kStartRow[] = {ftd::kRowLabel, ftd::kLatitude, ftd::kLongitude, ftd::kPick};
constexpr int kHeightRow[] = {3787, ftd::kHeightOffset, 3788};
constexpr int kInclinationRow[] = {3785, ftd::kInclination, 3786};
constexpr int kDistanceRow[] = {3789, ftd::kTargetDistance, 3790};
constexpr int kAzimuthRow[] = {3791, ftd::kStartAzimuth, 3792};

void Enable(HWND dialog, const int* ids, std::size_t n, bool on) {
  for (std::size_t i = 0; i < n; ++i) ::EnableWindow(::GetDlgItem(dialog, ids[i]), on);
}
// The array overload takes its count from the array type, so a braced list such as
// {ftd::kLayerLabel, ftd::kLayers} deduces N = 2.
template <std::size_t N>
void Enable(HWND dialog, const int (&ids)[N], bool on) {
  Enable(dialog, ids, N, on);
}

std::wstring NumberText(double v) { return Variant(v).ToString(); }

}  // namespace

FlyThroughDlg::FlyThroughDlg() {
  // AcceptLayer turns down every interface id except this one.
  m_interfaceIds = {IidOf<IFeatureLayer>()};
  // The bitmap is freed in the destructor; a failed load leaves null, which the destructor skips.
  m_pickBitmap = static_cast<HBITMAP>(
      ::LoadImageW(ResourceInstance(), MAKEINTRESOURCEW(kPickBitmapId), IMAGE_BITMAP, 0, 0,
                   LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS | LR_DEFAULTSIZE));
}

FlyThroughDlg::~FlyThroughDlg() {
  try {
    // Listening stops with reset true, just as in Close, whether or not Close ran first.
    if (m_listener) m_listener->StopListening(true);
  } catch (...) {
    // The host may be gone already.
  }
  if (m_pickBitmap) ::DeleteObject(m_pickBitmap);
}

bool FlyThroughDlg::AcceptLayer(IID iid, ComPtr<ILayer> layer) {
  // Accepts a valid feature layer that is an observer-point or visibility layer, or whose feature
  // class holds polylines or lines; any failed query rejects it.
  if (iid != IidOf<IFeatureLayer>() || !layer) return false;
  VARIANT_BOOL valid = VARIANT_FALSE;
  if (FAILED(layer->get_Valid(&valid)) || !valid) return false;
  if (IsObserverPointLayer(layer.get()) || IsVisibilityLayer(layer.get())) return true;
  auto featureLayer = QueryAs<IFeatureLayer>(layer.get());
  ComPtr<IFeatureClass> fc;
  if (featureLayer) featureLayer->get_FeatureClass(fc.put());
  LONG type = 0;
  if (!fc || FAILED(fc->get_ShapeType(&type))) return false;
  return type == kGeometryPolyline || type == kGeometryLine;
}

void FlyThroughDlg::FillLayerCombo() {
  if (!::IsWindow(m_hWnd)) return;
  CWindowWithLayersImpl::FillLayerCombo();
  // Each item's data is its layer kind, which UpdateControls reads back; item i is taken to match
  // m_layers[i].
  for (std::size_t i = 0; i < m_layers.size(); ++i) {
    LONG kind = IsObserverPointLayer(m_layers[i].get()) ? kLayerObserver
                : IsVisibilityLayer(m_layers[i].get())  ? kLayerVisibility
                                                        : kLayerOther;
    ::SendDlgItemMessageW(m_hWnd, ftd::kLayers, CB_SETITEMDATA, i, kind);
  }
  LRESULT selected = ::SendDlgItemMessageW(m_hWnd, ftd::kLayers, CB_GETCURSEL, 0, 0);
  // CB_ERR (-1), meaning no selection, becomes index 0 here.
  m_selectedIndex = selected < 0 ? 0 : static_cast<LONG>(selected);
  UpdateControls();
}

ComPtr<IGlobe> FlyThroughDlg::DocumentGlobe() {
  ComPtr<IGlobe> globe;
  // A failed query gives null; RedrawPathGraphic checks for it, and Build passes it on to the
  // builders.
  if (FAILED(Hook().GetGlobe(globe.put()))) return nullptr;
  return globe;
}

LRESULT FlyThroughDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  try {
    // Each get writes straight into the shared defaults, so a value read before a later throw is
    // kept.
    auto settings = RequireZelSettings<IDDDSettings>();
    settings->get_DDDFlyThruDefaultHt(&g_defaultHeight);
    settings->get_DDDFlyThruDefaultIncl(&g_defaultInclination);
  } catch (...) {
    // Without the settings the last values read stay.
  }
  m_defaultHeight = g_defaultHeight;
  m_defaultInclination = g_defaultInclination;
  ::SendDlgItemMessageW(m_hWnd, ftd::kInputType, CB_RESETCONTENT, 0, 0);
  // Three items, one per string id; item data i equals the input-type constant with that number.
  for (LONG i = 0; i < 3; ++i) {
    const std::wstring text = LoadResString(kInputTypeTexts[i]);
    ::SendDlgItemMessageW(m_hWnd, ftd::kInputType, CB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(text.c_str()));
    ::SendDlgItemMessageW(m_hWnd, ftd::kInputType, CB_SETITEMDATA, i, i);
  }
  // Item 0 is selected to match kInputExisting.
  m_inputType = kInputExisting;
  ::SendDlgItemMessageW(m_hWnd, ftd::kInputType, CB_SETCURSEL, 0, 0);
  ::SetDlgItemInt(m_hWnd, ftd::kInclination, static_cast<UINT>(m_defaultInclination), TRUE);
  ::SetDlgItemInt(m_hWnd, ftd::kHeightOffset, static_cast<UINT>(m_defaultHeight), TRUE);
  ::SetDlgItemInt(m_hWnd, ftd::kTargetDistance, 10, TRUE);
  ::SetDlgItemInt(m_hWnd, ftd::kStartAzimuth, 0, TRUE);
  ::SendDlgItemMessageW(m_hWnd, ftd::kPick, BM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(m_pickBitmap));
  // State 0 means the pick button is up, and OnPointPicked ignores points.
  m_pickState = 0;
  FillLayerCombo();
  // Paired with UnregisterModelessDialog in Close.
  RegisterModelessDialog(m_hWnd);
  try {
    // If this throws, m_path stays null, and OnPointPicked and RedrawPathGraphic then skip the
    // path.
    m_path = CreateHostObject<IPointCollection>(host::CLSID_Polyline);
    RequireInterface<IGeometry>(m_path.get())->put_SpatialReference(MakeWgs84().get());
  } catch (...) {
    ShowError(std::current_exception());
  }
  // A reopened dialog starts a new element: index -1 makes the next redraw add one instead of
  // updating.
  m_pathElement.Reset();
  m_graphicsLayer.Reset();
  m_pathElementIndex = -1;
  UpdateControls();
  return 1;
}

void FlyThroughDlg::UpdateControls() {
  if (!::IsWindow(m_hWnd)) return;
  HWND d = m_hWnd;
  const bool existing = m_inputType == kInputExisting;
  const bool path = m_inputType == kInputNewPath;
  const bool observer = m_inputType == kInputNewObserver;
  Enable(d, {ftd::kLayerLabel, ftd::kLayers}, existing);
  Enable(d, {ftd::kNewLabel, ftd::kLongitudeLabel, ftd::kLatitudeLabel}, path || observer);
  if (path || observer)
    ::SetDlgItemTextW(d, ftd::kRowLabel,
                      LoadResString(path ? kIdsStartLabel : kIdsObserverLabel).c_str());
  Enable(d, kStartRow, path || observer);
  Enable(d, {ftd::kAddPathGraphic}, path);
  // For an existing layer these follow the selected item's kind: enabled for kLayerOther and
  // kLayerVisibility, disabled for observer layers or when no valid item is selected (kind -1).
  bool height = path || observer, inclination = path, check = path;
  if (existing) {
    LONG kind = -1;
    if (!m_layers.empty() && m_selectedIndex >= 0 &&
        static_cast<std::size_t>(m_selectedIndex) < m_layers.size())
      kind = static_cast<LONG>(
          ::SendDlgItemMessageW(d, ftd::kLayers, CB_GETITEMDATA, m_selectedIndex, 0));
    height = inclination = check = kind == kLayerOther || kind == kLayerVisibility;
  }
  // This second call sets the box's final state.
  Enable(d, {ftd::kAddPathGraphic}, check);
  Enable(d, kHeightRow, height);
  Enable(d, kInclinationRow, inclination);
  // Distance and azimuth are read only for a new observer.
  Enable(d, kDistanceRow, observer);
  Enable(d, kAzimuthRow, observer);
}

LRESULT FlyThroughDlg::OnLayerChange(WORD, WORD, HWND, BOOL&) {
  LRESULT selected = ::SendDlgItemMessageW(m_hWnd, ftd::kLayers, CB_GETCURSEL, 0, 0);
  // Unlike FillLayerCombo, -1 is kept here; UpdateControls and Build both treat a negative index
  // as no layer.
  m_selectedIndex = static_cast<LONG>(selected);
  UpdateControls();
  return 0;
}

LRESULT FlyThroughDlg::OnInputTypeChange(WORD, WORD, HWND, BOOL&) {
  LRESULT selected = ::SendDlgItemMessageW(m_hWnd, ftd::kInputType, CB_GETCURSEL, 0, 0);
  // With no selection the previous input type stays.
  if (selected >= 0)
    m_inputType = static_cast<LONG>(
        ::SendDlgItemMessageW(m_hWnd, ftd::kInputType, CB_GETITEMDATA, selected, 0));
  UpdateControls();
  return 0;
}

LRESULT FlyThroughDlg::OnPickButton(WORD, WORD, HWND, BOOL&) {
  try {
    // The button toggles; state 1 means listening.
    if (m_pickState == 1) {
      m_pickState = 0;
      ::CheckDlgButton(m_hWnd, ftd::kPick, BST_UNCHECKED);
      if (m_listener) m_listener->StopListening(false);
    } else {
      m_pickState = 1;
      ::CheckDlgButton(m_hWnd, ftd::kPick, BST_CHECKED);
      // If this throws, the error is shown and StartListening is not reached, with m_pickState
      // already 1.
      FindCoordToolCommand(Hook());
      if (m_listener) m_listener->StartListening(true);
    }
  } catch (...) {
    ShowError(std::current_exception());
  }
  return 0;
}

void FlyThroughDlg::OnPointPicked(IPoint* wgs84) {
  // Points are ignored unless the window exists and the pick button is down.
  if (!::IsWindow(m_hWnd) || !wgs84 || m_pickState != 1) return;
  try {
    double x = 0, y = 0;
    // x is longitude and y is latitude, matching the edits they fill.
    Check(wgs84->QueryCoords(&x, &y));
    ::SetDlgItemTextW(m_hWnd, ftd::kLongitude, NumberText(x).c_str());
    ::SetDlgItemTextW(m_hWnd, ftd::kLatitude, NumberText(y).c_str());
    // Only a new path collects points; for a new observer the last pick just sets the edits.
    if (m_inputType == kInputNewPath && m_path) {
      auto point = CreateHostObject<IPoint>(host::CLSID_Point);
      Check(point->PutCoords(x, y));
      Check(m_path->AddPoint(point.get()));
      // Example: the first pick adds one vertex and draws nothing; from the second pick on, the
      // line shows.
      RedrawPathGraphic();
    }
  } catch (...) {
    ShowError(std::current_exception());
  }
}

void FlyThroughDlg::RedrawPathGraphic() {
  LONG count = 0;
  if (!m_path || FAILED(m_path->get_PointCount(&count)) || count < 2) return;
  auto globe = DocumentGlobe();
  if (!globe) return;
  // Found or created once and kept for later redraws.
  if (!m_graphicsLayer) {
    // The globe's graphics layer: the first it holds, else a new one on top.
    LONG layers = 0;
    globe->get_LayerCount(&layers);
    for (LONG i = 0; i < layers && !m_graphicsLayer; ++i) {
      ComPtr<ILayer> layer;
      globe->get_Layer(i, layer.put());
      if (QueryAs<IGlobeGraphicsLayer>(layer.get())) m_graphicsLayer = layer;
    }
    if (!m_graphicsLayer) {
      m_graphicsLayer = CreateHostObject<ILayer>(host::CLSID_GlobeGraphicsLayer);
      Check(globe->AddLayer(m_graphicsLayer.get()));
    }
  }
  auto graphics = RequireInterface<IGlobeGraphicsLayer>(m_graphicsLayer.get());
  // The element and its symbol are made once; later picks only replace its geometry.
  if (!m_pathElement) {
    auto line = CreateHostObject<ILineElement>(host::CLSID_LineElement);
    ComPtr<IUnknown> symbol;
    RequireZelSettings<IDDDSettings>()->DDDGetSymbol(kDddPathSymbol, symbol.put());
    // A symbol that is not a line symbol leaves the element's own default.
    if (auto s = QueryAs<ILineSymbol>(symbol.get())) Check(line->put_Symbol(s.get()));
    m_pathElement = RequireInterface<IElement>(line.get());
  }
  // Goes through the same build and densify steps as Build, so the graphic follows the flight
  // path.
  auto polyline = MakeFlightPathPolyline(m_path.get());
  DensifyFlightPath(polyline.get());
  Check(m_pathElement->put_Geometry(RequireInterface<IGeometry>(polyline.get()).get()));
  // Index -1 means the element is not on the layer yet: it is added once, draped, with a view
  // distance of at most 1000, and updated in place after that.
  if (m_pathElementIndex == -1) {
    auto properties = CreateHostObject<IGlobeElementProperties>(host::CLSID_GlobeElementProperties);
    properties->put_DrapeElement(VARIANT_TRUE);
    properties->put_MaxViewDistance(1000.0);
    Check(graphics->AddIndexedElement(m_pathElement.get(), properties.get(), &m_pathElementIndex));
  } else {
    Check(graphics->UpdateElementByIndex(m_pathElementIndex, m_pathElement.get()));
  }
  ComPtr<IGlobeDisplay> display;
  globe->get_GlobeDisplay(display.put());
  if (display) display->RefreshViewers();
}

void FlyThroughDlg::DeletePathGraphic() {
  // There is nothing to delete before the first add or after a delete.
  if (m_pathElementIndex == -1 || !m_graphicsLayer) return;
  RequireInterface<IGlobeGraphicsLayer>(m_graphicsLayer.get())
      ->DeleteElementByIndex(m_pathElementIndex);
  m_pathElementIndex = -1;
}

FlyThroughOutcome FlyThroughDlg::Build(bool& readFailed) {
  // Stays true through every early return on a bad edit, so OnOK can tell a rejected edit from a
  // build that ran.
  readFailed = true;
  HWND d = m_hWnd;
  double x = 0, y = 0, distance = 0, azimuth = 0, offset = 0;
  LONG inclination = 0;
  // For a new path, x and y are checked here, but the track itself comes from m_path.
  if (m_inputType == kInputNewPath || m_inputType == kInputNewObserver) {
    // Longitude and latitude in decimal degrees: a place on the globe.
    if (!ReadCoordinatePairEdits(::GetDlgItem(d, ftd::kLongitude), ::GetDlgItem(d, ftd::kLatitude),
                                 1, true, &x, &y))
      return {};
  }
  if (m_inputType == kInputNewObserver) {
    // Distance must be within ±999999999 and azimuth within -360 to 360.
    if (!ReadEditDouble(::GetDlgItem(d, ftd::kTargetDistance), -999999999.0, 999999999.0, true,
                        &distance) ||
        !ReadEditDouble(::GetDlgItem(d, ftd::kStartAzimuth), -360.0, 360.0, true, &azimuth))
      return {};
    // At no distance every keyframe would look at the observer's own place.
    if (distance == 0.0) {
      ShowEditReadError(::GetDlgItem(d, ftd::kTargetDistance));
      return {};
    }
  }
  // Height offset and inclination (bounded 0 to 90) are read for every input type, even when their
  // edits are disabled.
  if (!ReadEditDouble(::GetDlgItem(d, ftd::kHeightOffset), -999999999.0, 999999999.0, true,
                      &offset) ||
      !ReadEditLong(::GetDlgItem(d, ftd::kInclination), 0, 0, 90, true, &inclination))
    return {};
  readFailed = false;
  auto globe = DocumentGlobe();
  if (m_inputType == kInputNewPath) {
    auto polyline = MakeFlightPathPolyline(m_path.get());
    DensifyFlightPath(polyline.get());
    FlyThroughOutcome o =
        BuildLinearFlyThroughTrack(RequireInterface<IPointCollection>(polyline.get()).get(),
                                   nullptr, globe.get(), inclination, offset);
    // The drawn path is removed only after a track was built and the box is unticked.
    if (o.Built() && ::IsDlgButtonChecked(d, ftd::kAddPathGraphic) != BST_CHECKED)
      DeletePathGraphic();
    return o;
  }
  if (m_inputType == kInputNewObserver)
    return BuildRadialTrackAroundPoint(globe.get(), x, y, distance, azimuth, offset);
  // A missing or out-of-range selection gives an outcome carrying kIdsNoLayer for OnOK to show.
  if (m_layers.empty() || m_selectedIndex < 0 ||
      static_cast<std::size_t>(m_selectedIndex) >= m_layers.size()) {
    FlyThroughOutcome o;
    o.messageId = kIdsNoLayer;
    return o;
  }
  return BuildTrackFromLayer(globe.get(), m_layers[static_cast<std::size_t>(m_selectedIndex)].get(),
                             inclination, offset);
}

LRESULT FlyThroughDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  bool readFailed = false;
  try {
    // If Build throws, the outcome is emptied with message 0, the error is shown and the dialog
    // stays open.
    m_lastOutcome = Build(readFailed);
  } catch (...) {
    m_lastOutcome = {};
    m_lastOutcome.messageId = 0;
    ShowError(std::current_exception());
    RefreshAnimationControls();
    return 0;
  }
  // A rejected edit keeps the dialog open with no further message here.
  if (readFailed) return 0;
  // Whatever came of it, the host's animation controls read the tracks anew.
  RefreshAnimationControls();
  // The dialog stays open on failure; for an existing layer, focus returns to the layer list.
  if (!m_lastOutcome.Built()) {
    ShowFlyMessage(m_lastOutcome.messageId);
    if (m_inputType == kInputExisting) ::SetFocus(::GetDlgItem(m_hWnd, ftd::kLayers));
    return 0;
  }
  // Only a built track closes the dialog.
  Close();
  try {
    ShowStatusTextById(Hook(), 0, kIdsTrackCreated);
  } catch (...) {
    // A host without a status bar just does not show the note.
  }
  return 0;
}

LRESULT FlyThroughDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  Close();
  return 0;
}

void FlyThroughDlg::RefreshAnimationControls() {
  try {
    // A new controls object is made for each refresh.
    CreateHostObject<IAnimationControls>(host::CLSID_AnimationControls)->Refresh();
  } catch (...) {
    // A host without animation controls has no player to tell.
  }
}

void FlyThroughDlg::Close() {
  try {
    // Listening stops first, so no point arrives while the window is going away.
    if (m_listener) m_listener->StopListening(true);
  } catch (...) {
    // The host may be gone already.
  }
  m_pickState = 0;
  ShowWindow(SW_HIDE);
  // Undoes the registration made in OnInitDialog before the window is destroyed.
  UnregisterModelessDialog(m_hWnd);
  BeforeClose();
  ::DestroyWindow(m_hWnd);
}

void FlyThroughDlg::ShowFlyMessage(UINT textId) {
  const std::wstring text = LoadResString(textId);
  ::MessageBoxW(m_hWnd, text.c_str(), nullptr, MB_OK | MB_ICONERROR);
}

void FlyThroughDlg::ShowError(const std::exception_ptr& error) { ShowComErrorBox(m_hWnd, error); }

}  // namespace velk::corvane

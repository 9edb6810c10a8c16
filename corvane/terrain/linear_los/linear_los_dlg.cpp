/*
 * Implements the modeless dialog of the linear line-of-sight tool. The user chooses a surface from
 * the combo and toggles start or end picking. Points from the coordinate tool arrive through
 * OnPointPicked, fill the coordinate edits and become WGS84 point geometries, and once both exist
 * a polyline projected to the map joins them. Three graphic elements, two markers and the line,
 * are built in Init from the extension's terrain symbols; m_markers keeps them with offMap flags
 * saying whether each is outside the view's graphics container. OK checks that Sorrelin is
 * enabled, reads the offsets, hands points, surface and settings to RunLinearLos and presents its
 * report.
 */
#include "corvane/terrain/linear_los/linear_los_dlg.h"

#include <cmath>
#include <cwchar>
#include <cwctype>
#include <limits>

#include "common/wgs84_system.h"
#include "corvane/framework/commands/modeless_dialog_set.h"
#include "corvane/framework/host_queries/extension_lookup.h"
#include "corvane/framework/host_queries/map_graphics.h"
#include "corvane/framework/host_queries/map_lookups.h"
#include "corvane/framework/messages/dialog_fields.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/resource_text.h"
#include "corvane/framework/messages/wait_cursor.h"
#include "corvane/framework/resources/resource_ids.h"
#include "interfaces/zel_extension.h"
#include "interfaces/zel_layer_interfaces.h"
#include "platform/com/hresult_text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/raster.h"
#include "platform/host/display/active_view.h"
#include "platform/host/display/display.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"
#include "platform/host/display/symbol.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

// Used both for the partial refresh after drawing and for the screen cache invalidated on removal,
// so both act on the same phase.
constexpr LONG kDrawPhaseGeography = 8;
// Indexes into m_geometries and m_markers: the two points, then the line that joins them.
constexpr std::size_t kStart = 0, kEnd = 1, kLine = 2;

// The flags map the bitmap's grey tones and its first pixel's colour to the system colours, so the
// button images blend with the dialog. A failed load yields null, which the destructor checks
// before deleting.
HBITMAP LoadBitmap(UINT id) {
  return static_cast<HBITMAP>(::LoadImageW(ResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP,
                                           0, 0,
                                           LR_LOADMAP3DCOLORS | LR_DEFAULTSIZE |
                                               LR_LOADTRANSPARENT));
}

// A number in the user's way of writing it: blanks around it, a decimal point or comma.
bool ParseNumber(std::wstring text, double& value) {
  while (!text.empty() && std::iswspace(text.back())) text.pop_back();
  // Leading blanks are skipped as well, so " 2.5 " reads as 2.5.
  std::size_t start = 0;
  while (start < text.size() && std::iswspace(text[start])) ++start;
  text = text.substr(start);
  if (text.empty()) return false;
  // Commas become points, so "2,5" reads as 2.5 and "1,000" reads as 1.
  for (wchar_t& c : text)
    if (c == L',') c = L'.';
  wchar_t* end = nullptr;
  value = std::wcstod(text.c_str(), &end);
  // The whole text must be consumed and the value finite: "2m" stops at 'm', and "inf" or "nan"
  // are refused by isfinite.
  return end && *end == L'\0' && std::isfinite(value);
}

// Null when there is no focus map or its reference is not an ISpatialReference.
ComPtr<ISpatialReference> MapReference(HookStruct& hook) {
  ComPtr<IMap> map;
  hook.GetFocusMap(map.put());
  if (!map) return nullptr;
  ComPtr<IUnknown> sr;
  map->get_SpatialReference(sr.put());
  return QueryAs<ISpatialReference>(sr.get());
}

}  // namespace

LinearLosDlg::LinearLosDlg() {
  m_interfaceIds = {IidOf<IRasterLayer>(), IidOf<IZelDtedLayer>()};
  m_browseBitmap = LoadBitmap(kBrowseBitmapId);
  m_pickBitmap = LoadBitmap(kPickBitmapId);
  try {
    m_wgs84 = MakeWgs84();
  } catch (...) {
    // Without the host's reference factory the points go without a system.
  }
}

LinearLosDlg::~LinearLosDlg() {
  try {
    if (m_listener) m_listener->StopListening(true);
  } catch (...) {
    // The host may be gone already.
  }
  if (m_browseBitmap) ::DeleteObject(m_browseBitmap);
  if (m_pickBitmap) ::DeleteObject(m_pickBitmap);
}

LRESULT LinearLosDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  RegisterModelessDialog(m_hWnd);
  ::SendDlgItemMessageW(m_hWnd, lld::kBrowse, BM_SETIMAGE, IMAGE_BITMAP,
                        reinterpret_cast<LPARAM>(m_browseBitmap));
  for (int id : {lld::kPickStart, lld::kPickEnd})
    ::SendDlgItemMessageW(m_hWnd, id, BM_SETIMAGE, IMAGE_BITMAP,
                          reinterpret_cast<LPARAM>(m_pickBitmap));
  // The browse button is never offered.
  ::ShowWindow(::GetDlgItem(m_hWnd, lld::kBrowse), SW_HIDE);
  m_initialised = true;
  return 1;
}

void LinearLosDlg::Init() {
  // Init also comes from document events while the dialog may be closed; without a window there is
  // nothing to fill.
  if (!::IsWindow(m_hWnd)) return;
  try {
    CWindowWithLayersImpl::FillLayerCombo();
    ::CheckDlgButton(m_hWnd, lld::kPickStart, BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, lld::kPickEnd, BST_UNCHECKED);
    auto extension = FindZelExtension();
    // Reset first, so a missing extension leaves no settings from an earlier document.
    m_settings.Reset();
    if (extension) extension->get_Settings(m_settings.put());
    auto terrain = QueryAs<ITerrainSettings>(m_settings.get());
    // The first two kinds give the start and end markers and the third gives the line, in the same
    // order as kStart, kEnd and kLine.
    const LONG kinds[3] = {velkZelTerrainLLOSStartPointSymbol1,
                           velkZelTerrainLLOSStartPointSymbol2, velkZelTerrainLLOSVisibleSymbol};
    for (std::size_t i = 0; i < 3; ++i) {
      ComPtr<IUnknown> symbol;
      if (terrain) terrain->GetSymbol(kinds[i], symbol.put());
      if (i < 2) {
        // A symbol that is missing or of another kind leaves the new element with its own default
        // symbol.
        auto marker = CreateHostObject<IMarkerElement>(host::CLSID_MarkerElement);
        if (auto s = QueryAs<IMarkerSymbol>(symbol.get())) Check(marker->put_Symbol(s.get()));
        m_markers.elements[i] = RequireInterface<IElement>(marker.get());
      } else {
        auto line = CreateHostObject<ILineElement>(host::CLSID_LineElement);
        if (auto s = QueryAs<ILineSymbol>(symbol.get())) Check(line->put_Symbol(s.get()));
        m_markers.elements[i] = RequireInterface<IElement>(line.get());
      }
      // New elements are in no container yet; offMap true makes UpdateLineOfSightGraphics add each
      // one on its first use.
      m_markers.offMap[i] = true;
      m_geometries[i].Reset();
    }
    SelectCurrentLayer();
    SelectSurfaceLayer();
  } catch (...) {
    ShowError(std::current_exception());
  }
  // Placed after the try, so the points are cleared and the controls updated even when filling
  // failed.
  ClearPoints();
  UpdateControls();
}

void LinearLosDlg::SelectSurfaceLayer() {
  const LRESULT selected = ::SendDlgItemMessageW(m_hWnd, lld::kSurface, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; the current surface then stays as it
  // is.
  if (selected < 0) return;
  // The combo's rows are expected to match m_layers one to one; an index past m_layers is thrown
  // as E_INVALIDARG.
  if (static_cast<std::size_t>(selected) >= m_layers.size()) ThrowComError(E_INVALIDARG);
  m_surfaceLayer = m_layers[static_cast<std::size_t>(selected)];
  if (auto surfaceLayer = QueryAs<ISurfaceLayer>(m_surfaceLayer.get())) {
    ComPtr<ISurface> surface;
    Check(surfaceLayer->get_Surface(surface.put()));
    // For a surface layer the dataset is the surface itself; for a raster layer it is the raster's
    // first band.
    m_surfaceDataset = surface.As<IUnknown>();
  } else if (auto raster = QueryAs<IRasterLayer>(m_surfaceLayer.get())) {
    ComPtr<IRaster> r;
    raster->get_Raster(r.put());
    if (auto bands = QueryAs<IRasterBandCollection>(r.get())) {
      ComPtr<IRasterBand> band;
      Check(bands->Item(0, band.put()));
      m_surfaceDataset = band.As<IUnknown>();
    }
  }
}

ComPtr<IActiveView> LinearLosDlg::View() { return GetDrawingView(Hook()); }

ComPtr<IEnvelope> LinearLosDlg::GetGraphicsEnvelope() {
  return MarkerBounds(View().get(), m_markers);
}

void LinearLosDlg::UpdateLineOfSightGraphics() {
  ComPtr<IActiveView> view = View();
  if (!view) ThrowComError(E_POINTER);
  auto container = RequireInterface<IGraphicsContainer>(view.get());
  ComPtr<ISpatialReference> mapSr = MapReference(Hook());
  // The line is built only when both points exist; with one point, only that point's marker is
  // drawn.
  if (m_geometries[kStart] && m_geometries[kEnd]) {
    auto line = CreateHostObject<IPolyline>(host::CLSID_Polyline);
    auto points = RequireInterface<IPointCollection>(line.get());
    Check(points->AddPoint(RequireInterface<IPoint>(m_geometries[kStart].get()).get()));
    Check(points->AddPoint(RequireInterface<IPoint>(m_geometries[kEnd].get()).get()));
    // The points carry m_wgs84. When the map uses another system, the line is tagged WGS84 and
    // projected so it draws in map coordinates; with no map system it stays unprojected.
    if (!SameSpatialReference(m_wgs84.get(), mapSr.get())) {
      Check(line->put_SpatialReference(m_wgs84.get()));
      if (mapSr) Check(line->Project(mapSr.get()));
    }
    m_geometries[kLine] = RequireInterface<IGeometry>(line.get());
  }
  // The bounds before and after are joined, so the refresh covers both where the graphics were and
  // where they now are. Moving the end point across the map repaints both the old and the new
  // spot.
  ComPtr<IEnvelope> before = GetGraphicsEnvelope();
  for (std::size_t i = 0; i < 3; ++i) {
    if (!m_markers.elements[i]) ThrowComError(E_POINTER);
    if (!m_geometries[i]) continue;
    Check(m_markers.elements[i]->put_Geometry(m_geometries[i].get()));
    // Each element is added to the container once; later updates change only its geometry.
    if (m_markers.offMap[i]) {
      m_markers.offMap[i] = false;
      Check(container->AddElement(m_markers.elements[i].get(), 0));
    }
  }
  ComPtr<IEnvelope> after = GetGraphicsEnvelope();
  // When only one envelope exists it is refreshed alone; Union grows the before envelope in place.
  ComPtr<IEnvelope> area = before ? before : after;
  if (before && after) Check(area->Union(after.get()));
  if (area) Check(View()->PartialRefresh(kDrawPhaseGeography, nullptr, area.get()));
}

void LinearLosDlg::RemoveLineOfSightGraphics() {
  // The bounds are read before anything is deleted, since afterwards there is nothing left to
  // measure.
  ComPtr<IEnvelope> before = GetGraphicsEnvelope();
  ComPtr<IMap> map;
  Hook().GetFocusMap(map.put());
  if (!m_surfaceLayer || !map) return;
  ComPtr<IActiveView> view = View();
  if (!view) ThrowComError(E_POINTER);
  auto container = RequireInterface<IGraphicsContainer>(view.get());
  for (std::size_t i = 0; i < 3; ++i) {
    if (!m_markers.elements[i]) ThrowComError(E_POINTER);
    // Only elements that are in the container are deleted. Their geometry is reset so the next
    // update does not draw stale points.
    if (!m_geometries[i] || m_markers.offMap[i]) continue;
    Check(container->DeleteElement(m_markers.elements[i].get()));
    m_markers.offMap[i] = true;
    m_geometries[i].Reset();
  }
  if (before) {
    ComPtr<IScreenDisplay> display;
    Check(view->get_ScreenDisplay(display.put()));
    SHORT cache = 0;
    Check(view->get_ScreenCacheID(kDrawPhaseGeography, &cache));
    // The old area is erased on the phase's cache, so the removed graphics vanish at the next
    // redraw.
    Check(display->Invalidate(before.get(), VARIANT_TRUE, cache));
  }
}

void LinearLosDlg::ClearPoints() {
  if (!::IsWindow(m_hWnd)) return;
  const std::wstring none = LoadResString(kIdsNone);
  for (int id : {lld::kStartLongitude, lld::kStartLatitude, lld::kEndLongitude, lld::kEndLatitude})
    ::SetDlgItemTextW(m_hWnd, id, none.c_str());
  // OK stays disabled until both points are picked again.
  m_startPicked = m_endPicked = false;
  SetDlgItemDouble(m_hWnd, lld::kStartOffset, 2.0, 0, none);
  SetDlgItemDouble(m_hWnd, lld::kEndOffset, 2.0, 0, none);
}

void LinearLosDlg::UpdateControls() {
  if (!::IsWindow(m_hWnd)) return;
  // Every control except OK depends only on the combo holding at least one surface; OK also needs
  // both points.
  const LRESULT n = ::SendDlgItemMessageW(m_hWnd, lld::kSurface, CB_GETCOUNT, 0, 0);
  for (int id : {lld::kPickEnd, lld::kPickStart, lld::kClear, lld::kStartLatitude,
                 lld::kStartLongitude, lld::kStartOffset, lld::kEndLatitude, lld::kEndLongitude,
                 lld::kEndOffset, lld::kSurface})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), n >= 1);
  ::EnableWindow(::GetDlgItem(m_hWnd, lld::kOk), n >= 1 && m_startPicked && m_endPicked);
}

void LinearLosDlg::OnPointPicked(IPoint* wgs84) {
  // Points that arrive while the dialog is closed are dropped.
  if (!::IsWindow(m_hWnd) || !wgs84) return;
  try {
    double x = 0, y = 0;
    Check(wgs84->QueryCoords(&x, &y));
    auto point = CreateHostObject<IPoint>(host::CLSID_Point);
    // A new point is built from the coordinates and tagged with m_wgs84, so the stored geometry is
    // not the tool's own point object.
    Check(point->PutCoords(x, y));
    Check(point->put_SpatialReference(m_wgs84.get()));
    const std::wstring none = LoadResString(kIdsNone);
    // Mode 1 fills the start and mode 2 the end. With mode 0 nothing is stored, but the controls
    // and graphics are still refreshed.
    if (m_pickMode == 1) {
      SetDlgItemDouble(m_hWnd, lld::kStartLongitude, x, 6, none);
      SetDlgItemDouble(m_hWnd, lld::kStartLatitude, y, 6, none);
      m_geometries[kStart] = RequireInterface<IGeometry>(point.get());
      m_startPicked = true;
    } else if (m_pickMode == 2) {
      SetDlgItemDouble(m_hWnd, lld::kEndLongitude, x, 6, none);
      SetDlgItemDouble(m_hWnd, lld::kEndLatitude, y, 6, none);
      m_geometries[kEnd] = RequireInterface<IGeometry>(point.get());
      m_endPicked = true;
    }
    UpdateControls();
    UpdateLineOfSightGraphics();
  } catch (...) {
    ShowError(std::current_exception());
  }
}

void LinearLosDlg::TogglePicking(int mode) {
  // Mode 1 means the start button; any other mode means the end button.
  const int own = mode == 1 ? lld::kPickStart : lld::kPickEnd;
  const int other = mode == 1 ? lld::kPickEnd : lld::kPickStart;
  ::CheckDlgButton(m_hWnd, other, BST_UNCHECKED);
  try {
    // Clicking the active mode's button turns picking off, with reset false passed to
    // StopListening.
    if (m_pickMode == mode) {
      m_pickMode = 0;
      ::CheckDlgButton(m_hWnd, own, BST_UNCHECKED);
      if (m_listener) m_listener->StopListening(false);
    } else {
      m_pickMode = mode;
      ::CheckDlgButton(m_hWnd, own, BST_CHECKED);
      if (mode == 1) FindCoordToolCommand(Hook());
      // Switching from one mode to the other calls StartListening again; only m_pickMode decides
      // where the next point lands.
      if (m_listener) m_listener->StartListening(true);
    }
  } catch (...) {
    ShowError(std::current_exception());
  }
}

LRESULT LinearLosDlg::OnPickStart(WORD, WORD, HWND, BOOL&) {
  TogglePicking(1);
  return 0;
}

LRESULT LinearLosDlg::OnPickEnd(WORD, WORD, HWND, BOOL&) {
  TogglePicking(2);
  return 0;
}

LRESULT LinearLosDlg::OnLayerSelChange(WORD, WORD, HWND, BOOL&) {
  // Stored before SelectSurfaceLayer, so it follows the combo even when reading the layer fails.
  m_selectedIndex =
      static_cast<LONG>(::SendDlgItemMessageW(m_hWnd, lld::kSurface, CB_GETCURSEL, 0, 0));
  try {
    SelectSurfaceLayer();
  } catch (...) {
    ShowError(std::current_exception());
  }
  return 0;
}

LRESULT LinearLosDlg::OnClear(WORD, WORD, HWND, BOOL&) {
  ClearPoints();
  UpdateControls();
  try {
    RemoveLineOfSightGraphics();
  } catch (...) {
    ShowError(std::current_exception());
  }
  return 0;
}

LRESULT LinearLosDlg::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
  try {
    if (m_listener) m_listener->StopListening(true);
  } catch (...) {
    ShowError(std::current_exception());
  }
  // Leaving WM_CLOSE unhandled lets the default processing send IDCANCEL, so OnCancel does the
  // rest of the cleanup.
  handled = FALSE;  // the default processing sends IDCANCEL
  return 0;
}

LRESULT LinearLosDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  try {
    if (m_listener) m_listener->StopListening(true);
    // Picking is switched off, so a reopened dialog starts with no pick mode.
    m_pickMode = 0;
    RemoveLineOfSightGraphics();
  } catch (...) {
    ShowError(std::current_exception());
  }
  // Placed after the try, so the window is cleared, unregistered and destroyed even when removing
  // the graphics failed.
  ClearPoints();
  UnregisterModelessDialog(m_hWnd);
  BeforeClose();
  ::DestroyWindow(m_hWnd);
  return 0;
}

LRESULT LinearLosDlg::OnCloseCmd(WORD, WORD, HWND, BOOL&) {
  // Enter: the window goes; picking and graphics stay as they are.
  UnregisterModelessDialog(m_hWnd);
  BeforeClose();
  ::DestroyWindow(m_hWnd);
  return 0;
}

double LinearLosDlg::ReadOffset(int id, bool& errorShown) {
  wchar_t text[64] = {};
  ::GetDlgItemTextW(m_hWnd, id, text, 64);
  double value = 0.0;
  if (text[0] == L'\0') {
    // An empty edit goes to ReadDlgItemDouble, so it is reported the same way as the coordinate
    // edits through the shared errorShown flag; the value read is not used.
    errorShown = ReadDlgItemDouble(m_hWnd, id, &value, errorShown);
    return 0.0;
  }
  if (!ParseNumber(text, value)) {
    FlashInputError(::GetDlgItem(m_hWnd, id), true);
    // NaN marks the failure for Run, which then stops.
    return std::numeric_limits<double>::quiet_NaN();
  }
  return value;
}

void LinearLosDlg::ShowError(const std::exception_ptr& error) { ShowComErrorBox(m_hWnd, error); }

LRESULT LinearLosDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  // Checked at each OK, since the extension can be switched off while the dialog is open; the flag
  // is kept for the run's zAware.
  m_analysisExtension = IsExtensionEnabled(SorrelinName().Copy());
  if (!m_analysisExtension) {
    try {
      ShowStatusTextById(Hook(), 0, kIdsEnableSorrelin);
    } catch (...) {
      ShowError(std::current_exception());
    }
    return 0;
  }
  Run();
  return 0;
}

void LinearLosDlg::Run() {
  bool errorShown = false;
  // The coordinate edits only show the points; the run takes them from the graphics.
  double unused = 0.0;
  for (int id : {lld::kStartLongitude, lld::kStartLatitude})
    errorShown = ReadDlgItemDouble(m_hWnd, id, &unused, errorShown);
  const double startOffset = ReadOffset(lld::kStartOffset, errorShown);
  for (int id : {lld::kEndLongitude, lld::kEndLatitude})
    errorShown = ReadDlgItemDouble(m_hWnd, id, &unused, errorShown);
  const double endOffset = ReadOffset(lld::kEndOffset, errorShown);
  if (std::isnan(startOffset) || std::isnan(endOffset)) {
    // An offset that is no number would silently count as 0: nothing is run.
    ShowMessageBox(m_hWnd, kIdsOffsetNotANumber, kErrorCaptionId, MB_ICONEXCLAMATION);
    return;
  }
  LinearLosRunParameters p;
  p.surfaceLayer = m_surfaceLayer;
  p.surfaceDataset = m_surfaceDataset;
  // QueryAs yields null for a point never picked; OK is enabled only once both points are picked.
  p.observer = QueryAs<IPoint>(m_geometries[kStart].get());
  p.target = QueryAs<IPoint>(m_geometries[kEnd].get());
  p.startOffset = startOffset;
  p.endOffset = endOffset;
  p.zAware = m_analysisExtension;
  p.settings = QueryAs<ITerrainSettings>(m_settings.get());
  // The previous outcome is cleared before any early return, so a failed bounds read leaves no
  // stale result.
  m_lastOutcome = LinearLosRunOutcome();
  const MarkerBoundsRead bounds = ReadMarkerBounds(Hook(), m_markers);
  if (bounds.failure) {
    ShowError(bounds.failure);  // the markers' bounds cannot be read: nothing is run
    return;
  }
  p.graphicsEnvelope = bounds.envelope;
  {
    // The wait cursor lasts only for the run, so it is gone before messages are pumped and the
    // report is shown.
    WaitCursor wait;
    m_lastOutcome = RunLinearLos(Hook(), p);
  }
  // Windows the run opened (the profile graph) draw before the status text says the result.
  if (m_lastOutcome.report.statusId) PumpWaitingMessages();
  PresentRunReport(m_hWnd, Hook(), m_lastOutcome.report);
}

}  // namespace velk::corvane

/*
 * The coordinate window's dialog turns map clicks, the live mouse or camera position, and typed
 * text into a location. It shows that location in DMS, UTM, MGRS and degree fields through the
 * coordinate engine, and can draw it, center the view on it, and tell the coordinate tool of it.
 * OnInitDialog creates the engine; without one every control is disabled and no timer runs. A
 * timer drives LiveReadout, and MapClick drives the same path, ShowLocation, then ConvertAndShow,
 * then WriteResults, while Convert reads the field named by lastEdited_ and then runs
 * ComputeMapPoint, DrawPoint and NotifyCoordTool. The converted points wgs84_, datum_ and
 * mapPoint_, the comparison point lastShown_ and currentDatum_ are shared by all these paths, and
 * HookUp must run before any of them can reach the application.
 */
#include "corvane/coordinates/coord_tool/coord_tool_dlg.h"

#include <cmath>
#include <cwctype>
#include <limits>

#include "corvane/coordinates/datums/shift_point.h"
#include "corvane/framework/commands/modeless_dialog_set.h"
#include "corvane/framework/host_queries/extension_lookup.h"
#include "corvane/framework/host_queries/globe_scene.h"
#include "corvane/framework/host_queries/map_graphics.h"
#include "corvane/framework/host_queries/map_lookups.h"
#include "corvane/framework/host_queries/object_copies.h"
#include "corvane/framework/messages/dialog_fields.h"
#include "corvane/framework/messages/display_numbers.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/numeric_fields.h"
#include "corvane/framework/resources/resource_ids.h"
#include "interfaces/zel_coord_tool.h"
#include "platform/com/plain_text.h"
#include "platform/com/safearray.h"
#include "platform/host/application/editor.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/field.h"
#include "platform/host/data/uid.h"
#include "platform/host/display/display.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/shell/command_bars.h"
#include "platform/productline/coordinate_engine.h"
#include "platform/registry/activation.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/responder.h"

namespace velk::corvane {

namespace {

// The coordinate engine's notation codes of ConvertLocation.
using productline::kFormatDms;
using productline::kFormatMgrs;
using productline::kFormatPoint;
using productline::kFormatUtm;

// Decimal places used to round an incoming point and to write the degree and map coordinate
// fields.
constexpr int kFieldDecimals = 6;
// The datum tip text is cut to this many characters.
constexpr int kMaxTipLength = 499;
// Maximum width of the balloon tip, in pixels, as TTM_SETMAXTIPWIDTH takes it.
constexpr LPARAM kMaxTipWidth = 500;
constexpr int kBottomMarginUnits = 7;   // dialog units below the button row
constexpr UINT kMessageBoxType = 0x30;  // exclamation, OK

// Controls disabled when the engine cannot be created.
constexpr int kAllControls[] = {
    CoordToolDlg::kConvertButton, CoordToolDlg::kClearButton,  CoordToolDlg::kDrawPointCheck,
    CoordToolDlg::kCenterCheck,   CoordToolDlg::kDatumList,    CoordToolDlg::kDmsEdit,
    CoordToolDlg::kMgrsEdit,      CoordToolDlg::kUtmEdit,      CoordToolDlg::kLongitudeEdit,
    CoordToolDlg::kLatitudeEdit,  CoordToolDlg::kEllipsoidEdit};

// x is the longitude and y the latitude wherever the callers pass degrees.
ComPtr<IPoint> NewHostPoint(double x, double y) {
  auto p = CreateHostObject<IPoint>(host::CLSID_Point);
  Check(p->PutCoords(x, y));
  return p;
}

// A null point, a failing query, or one that leaves the flag at its VARIANT_TRUE start all count
// as empty.
bool IsEmptyPoint(IPoint* point) {
  VARIANT_BOOL empty = VARIANT_TRUE;
  return !point || FAILED(point->get_IsEmpty(&empty)) || empty != VARIANT_FALSE;
}

// Null for a null map, or for a reference that does not give ISpatialReference.
ComPtr<ISpatialReference> ReferenceOf(IBasicMap* map) {
  if (!map) return nullptr;
  ComPtr<IUnknown> reference;
  map->get_SpatialReference(reference.put());
  return QueryAs<ISpatialReference>(reference.get());
}

// A failing query leaves the code at 0; reference must not be null.
LONG FactoryCode(ISpatialReference* reference) {
  LONG code = 0;
  reference->get_FactoryCode(&code);
  return code;
}

// Any code but the two WGS 84 ones needs a datum shift, including the 0 of a failed query.
bool NeedsShift(ISpatialReference* reference) {
  LONG code = FactoryCode(reference);
  return code != kFactoryCodeWgs84 && code != kFactoryCodeAssumedGeographic;
}

}  // namespace

CoordToolDlg::CoordToolDlg() : noneText_(LoadResString(kIdsNone)) {
  m_bModal = false;
  GetWgs84CoordinateSystem();
}

CoordToolDlg::~CoordToolDlg() {
  // The dialog's own handlers (keyboard hook, current tool) run while its parts still live.
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

// SetHook comes first so that GetApplication below and every later host lookup can reach the
// application.
void CoordToolDlg::HookUp(IUnknown* hook) {
  SetHook(hook);
  try {
    ComPtr<IApplication> app;
    GetApplication(app.put());
    if (!app) return;  // no application: no editor to look for
    ComPtr<IDocument> document;
    app->get_Document(document.put());
    if (QueryAs<IGlobeDocument>(document.get())) {
      globeHost_ = true;
      // Before the window exists the box is left enabled, and DrawPoint still refuses to draw on
      // the globe host.
      if (m_hWnd) ::EnableWindow(GetDlgItem(kDrawPointCheck), FALSE);
    }
    // A thrown lookup clears editor_ but keeps any globeHost_ already set.
    editor_ = FindExtensionByName(AllocBstr(kEditorExtensionName));
  } catch (...) {
    // No application or extension list: no editor to draw into.
    editor_.Reset();
  }
}

LRESULT CoordToolDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  RegisterModelessDialog(m_hWnd);
  drawPointCheck_ = GetDlgItem(kDrawPointCheck);
  centerCheck_ = GetDlgItem(kCenterCheck);
  datumList_ = GetDlgItem(kDatumList);
  try {
    // Starts at (0,0), so a first location that rounds to exactly (0,0) matches it and
    // ShowLocation treats it as already shown.
    lastShown_ = NewHostPoint(0.0, 0.0);
  } catch (...) {
    // No host point: nothing shown yet.
    lastShown_.Reset();
  }
  CoCreateInstance(productline::CLSID_CoordinateTool, nullptr, kHostCreationContext,
                   IidOf<ICoordinateTool>(), engine_.put_void());
  // Without an engine the fields get their initial texts, every control is disabled, and no timer
  // is set, so nothing is ever shown.
  if (!engine_) {
    WriteInitialTexts();
    DisableAllControls();
    return TRUE;
  }
  // The box starts cleared because a ticked box stops the readout timer (see OnDrawPointClicked).
  drawPointCheck_.SetCheck(BST_UNCHECKED);
  SetTimer(kReadoutTimer, kReadoutPeriod);
  FillDatumList();
  // The three notation edits are subclassed before WriteInitialTexts so their masks are written
  // through the validating controls.
  m_dms.SubclassWindow(GetDlgItem(kDmsEdit));
  m_mgrs.SubclassWindow(GetDlgItem(kMgrsEdit));
  m_utm.SubclassWindow(GetDlgItem(kUtmEdit));
  WriteInitialTexts();
  latitudeEdit_ = GetDlgItem(kLatitudeEdit);
  longitudeEdit_ = GetDlgItem(kLongitudeEdit);
  ResizeToButtons();
  if (tips_.Create(m_hWnd, WS_POPUP | TTS_NOPREFIX | TTS_BALLOON)) {
    // Registered with empty text; SetDatumTip fills in the selected datum's name.
    tips_.AddTool(datumList_, L"");
    tips_.Activate(TRUE);
    tips_.SendMessage(TTM_SETMAXTIPWIDTH, 0, kMaxTipWidth);
    SetDatumTip();
  }
  // Convert stays off until a field is edited or the datum changes.
  EnableConvert(false);
  return TRUE;
}

// List positions count from 0 in insertion order, and SelectedDatum hands that position to the
// engine as the datum number.
void CoordToolDlg::FillDatumList() {
  SAFEARRAY* names = nullptr;
  // With no names the list stays empty and currentDatum_ keeps its value.
  if (FAILED(engine_->GetDatumList(&names)) || !names) return;
  // upper starts below lower, so failing bound queries run the loop zero times.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(names, 1, &lower);
  SafeArrayGetUBound(names, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    BSTR name = nullptr;
    if (FAILED(SafeArrayGetElement(names, &i, &name))) continue;
    datumNames_.push_back(BstrToWstring(name));
    // SafeArrayGetElement hands back its own copy of the string, which is freed once copied.
    SysFreeString(name);
    // Each name at its own position: the list keeps the engine's order (datum number i).
    datumList_.InsertString(static_cast<int>(datumNames_.size() - 1), datumNames_.back().c_str());
  }
  // Destroying the array also frees the strings it still holds.
  SafeArrayDestroy(names);
  // The first datum is selected, its ellipsoid shown, and it becomes the datum conversions start
  // from.
  datumList_.SetCurSel(0);
  ShowEllipsoid(0);
  currentDatum_ = 0;
}

void CoordToolDlg::ShowEllipsoid(LONG datum) {
  Bstr ellipsoid;
  engine_->GetDatumEllipsoid(Variant(datum), &ellipsoid);
  SetDlgItemText(kEllipsoidEdit, ellipsoid.str().c_str());
}

// Degree fields get the none text and notation fields their formatters' templates; the converted
// points and the marker are left to the callers.
void CoordToolDlg::WriteInitialTexts() {
  SetDlgItemText(kLongitudeEdit, noneText_.c_str());
  SetDlgItemText(kLatitudeEdit, noneText_.c_str());
  SetDlgItemText(kDmsEdit, m_dms.m_formatter.Template().c_str());
  SetDlgItemText(kUtmEdit, m_utm.m_formatter.Template().c_str());
  SetDlgItemText(kMgrsEdit, m_mgrs.m_formatter.Template().c_str());
}

void CoordToolDlg::DisableAllControls() {
  for (int id : kAllControls) ::EnableWindow(GetDlgItem(id), FALSE);
}

// The window's height runs from its top to the Convert button's bottom plus 7 dialog units. With
// frame.top 100, button.bottom 380 and 7 units mapping to 11 pixels, the height is 291; width,
// position and z-order stay.
void CoordToolDlg::ResizeToButtons() {
  RECT button{}, frame{};
  ::GetWindowRect(GetDlgItem(kConvertButton), &button);
  GetWindowRect(&frame);
  RECT margin{0, 0, 0, kBottomMarginUnits};
  MapDialogRect(&margin);
  int height = button.bottom - frame.top + margin.bottom;
  if (height > 0)
    SetWindowPos(nullptr, 0, 0, frame.right - frame.left, height, SWP_NOMOVE | SWP_NOZORDER);
}

// Does nothing until the tooltip window exists; with no selection the tip becomes empty.
void CoordToolDlg::SetDatumTip() {
  if (!tips_.m_hWnd) return;
  std::wstring text;
  int selection = datumList_.GetCurSel();
  if (selection >= 0) datumList_.GetLBText(selection, text);
  if (text.size() > static_cast<std::size_t>(kMaxTipLength)) text.resize(kMaxTipLength);
  tips_.UpdateTipText(text.c_str(), datumList_);
}

void CoordToolDlg::EnableConvert(bool enable) {
  ::EnableWindow(GetDlgItem(kConvertButton), enable ? TRUE : FALSE);
}

// One extra character holds the terminator; the returned count excludes it, so resizing leaves
// exactly the text, cut to maxLength.
std::wstring CoordToolDlg::ItemText(int id, std::size_t maxLength) const {
  std::wstring buffer(maxLength + 1, L'\0');
  UINT n = ::GetDlgItemTextW(m_hWnd, id, buffer.data(), static_cast<int>(buffer.size()));
  buffer.resize(n);
  return buffer;
}

// Null for the degree fields and any other id, which OnConvert and OnNotationChange treat as
// nothing to do.
ValidatedEditCtrl* CoordToolDlg::NotationEdit(int id) {
  switch (id) {
    case kDmsEdit: return &m_dms;
    case kUtmEdit: return &m_utm;
    case kMgrsEdit: return &m_mgrs;
    default: return nullptr;
  }
}

// No list window or no selection gives datum 0.
LONG CoordToolDlg::SelectedDatum() const {
  int selection = datumList_.m_hWnd ? datumList_.GetCurSel() : -1;
  return selection < 0 ? 0 : selection;
}

// ---- the live readout and showing a location ----

LRESULT CoordToolDlg::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  // Another timer's tick is passed on to later handlers.
  if (wParam != kReadoutTimer) {
    bHandled = FALSE;
    return 0;
  }
  try {
    LiveReadout();
  } catch (...) {
    // A failing tick stops the readout until the draw-point box is ticked and cleared again.
    KillTimer(kReadoutTimer);
  }
  return 0;
}

// The map host shows the document's current location, the mouse position, in the focus map's
// reference and without drawing.
void CoordToolDlg::LiveReadout() {
  if (!engine_) return;
  ComPtr<IApplication> app;
  GetApplication(app.put());
  if (!app) return;  // not hooked up yet
  ComPtr<IDocument> document;
  app->get_Document(document.put());
  if (auto mapDocument = QueryAs<IMapDocument>(document.get())) {
    ComPtr<IPoint> location;
    Check(mapDocument->get_CurrentLocation(location.put()));
    if (IsEmptyPoint(location.get())) return;  // the mouse has not been over the map
    ComPtr<IMap> map;
    GetFocusMap(map.put());
    ShowLocation(location.get(), false, ReferenceOf(map.get()).get());
    return;
  }
  // The globe host: the camera's position while another tool (or none) is current; while the
  // coordinate tool is current the fields keep the location clicked last.
  if (!QueryAs<IGlobeDocument>(document.get()) || IsCoordToolCurrent(*this)) return;
  ComPtr<IGlobeCamera> camera;
  GetGlobeCameraObject(camera.put(), *this);
  if (!camera) return;
  double latitude = 0.0, longitude = 0.0, altitude = 0.0;
  // The camera reports latitude before longitude, while NewHostPoint takes longitude as x.
  Check(camera->GetObserverLatLonAlt(&latitude, &longitude, &altitude));
  ShowLocation(NewHostPoint(longitude, latitude).get(), false, nullptr);
}

// Returns false when the point cannot be brought to geographic WGS 84 coordinates, which MapClick
// reports. Otherwise it converts, shows the result, and keeps the point as both mapPoint_ and
// lastShown_.
bool CoordToolDlg::ShowLocation(IPoint* point, bool draw, ISpatialReference* reference) {
  if (!engine_ || !point) return false;
  // lastShown_ is null when OnInitDialog could not create it.
  if (!lastShown_) lastShown_ = NewHostPoint(0.0, 0.0);
  VARIANT_BOOL same = VARIANT_FALSE;
  auto shownClone = RequireInterface<IClone>(lastShown_.get());
  shownClone->IsEqual(RequireInterface<IClone>(point).get(), &same);
  // An unchanged point reports success without work, so the timer costs one comparison a tick and
  // MapClick shows no error.
  if (same != VARIANT_FALSE) return true;

  double x = 0.0, y = 0.0;
  Check(point->QueryCoords(&x, &y));
  // Rounds the given point itself, so 12.3456789 becomes 12.345679. Comparison happens first, so
  // an unrounded position never equals the stored rounded one.
  Check(point->PutCoords(RoundToDecimals(x, kFieldDecimals), RoundToDecimals(y, kFieldDecimals)));

  ComPtr<IPoint> copy = ClonePoint(point);
  if (reference) {
    copy->put_SpatialReference(reference);
    // In an unknown coordinate system the coordinates go to the engine as they are.
    if (!QueryAs<IUnknownCoordinateSystem>(reference)) {
      ComPtr<IGeographicCoordinateSystem> geographic;
      if (auto projected = QueryAs<IProjectedCoordinateSystem>(reference)) {
        Check(projected->get_GeographicCoordinateSystem(geographic.put()));
        // A failed projection to the underlying geographic system ends here with false.
        if (FAILED(copy->Project(geographic.get()))) return false;
      } else {
        geographic = QueryAs<IGeographicCoordinateSystem>(reference);
      }
      if (!geographic) return false;
      if (NeedsShift(reference)) {
        // Passes true here; ComputeMapPoint passes false when it takes a WGS 84 point onto the
        // map's datum.
        if (!ShiftPointToWgs84(true, geographic.get(), copy.get())) return false;
        copy->put_SpatialReference(GetWgs84CoordinateSystem().get());
      }
    }
  }

  // The engine gets the geographic copy, converted from datum number 0 to the selected datum.
  ConvertAndShow(Variant(static_cast<IUnknown*>(copy.get())), kFormatPoint, 0, SelectedDatum());
  // Only here does the setting gate the status text; OnConvert and OnDatumChange write it whatever
  // the setting says.
  if (MgrsStatusBarSetting()) PutMgrsInStatusBar();
  // mapPoint_ is the rounded caller point in the map's own units, which CenterDisplay centers on.
  mapPoint_ = point;
  WriteMapPointItems();
  if (draw) DrawPoint(point);
  // Copies the rounded values into lastShown_ so the next identical tick returns early.
  Check(shownClone->Assign(RequireInterface<IClone>(point).get()));
  return true;
}

// Button and shift are unused, and the mouse position is read only on the globe host. The map host
// takes the document's current location instead.
void CoordToolDlg::MapClick(LONG, LONG, LONG x, LONG y) {
  if (!engine_) return;
  try {
    ComPtr<IApplication> app;
    GetApplication(app.put());
    if (!app) return;
    ComPtr<IDocument> document;
    app->get_Document(document.put());
    auto mapDocument = QueryAs<IMapDocument>(document.get());
    if (!mapDocument) {
      // The globe host: the surface point under the mouse in the globe's main viewer.
      ComPtr<IGlobeDisplay> display;
      GetGlobeFromHook(display.put(), *this);
      if (!display) return;
      ComPtr<IPoint> hit;
      // Any result other than S_OK, or no point, means the mouse was off the globe.
      if (display->Locate(x, y, hit.put()) != S_OK || !hit) return;  // off the globe
      ShowLocation(hit.get(), true, nullptr);
      return;
    }
    ComPtr<IPoint> location;
    Check(mapDocument->get_CurrentLocation(location.put()));
    if (IsEmptyPoint(location.get())) return;
    ComPtr<IMap> map;
    GetFocusMap(map.put());
    ComPtr<ISpatialReference> reference = ReferenceOf(map.get());
    // The unsupported-system box needs a reference to name, so a failure without one stays silent.
    if (!ShowLocation(location.get(), true, reference.get()) && reference) {
      Bstr name;
      reference->get_Name(&name);
      std::wstring text = name.str() + LoadResString(kUnsupportedSystemTextId);
      ::MessageBoxW(m_hWnd, text.c_str(), LoadResString(kErrorCaptionId).c_str(), kMessageBoxType);
    }
  } catch (...) {
    // The click shows nothing; the tool still reports the location shown last.
  }
}

// ---- conversions and their results ----

HRESULT CoordToolDlg::ConvertAndShow(const VARIANT& value, int format, LONG fromDatum,
                                     LONG toDatum) {
  // The current points are detached and passed in and out, so the engine may reuse them. By the
  // COM in/out rule the engine releases any it replaces, and whatever comes back is reattached
  // with its one reference.
  IPoint* wgs84 = wgs84_.Detach();
  IPoint* datum = datum_.Detach();
  BSTR dms = nullptr, utm = nullptr, mgrs = nullptr;
  Variant from(fromDatum), to(toDatum);
  HRESULT hr = engine_->ConvertLocation(value, format, from, to, &wgs84, &datum, &dms, &utm, &mgrs);
  wgs84_ = ComPtr<IPoint>::Attach(wgs84);
  datum_ = ComPtr<IPoint>::Attach(datum);
  // Kept for PutMgrsInStatusBar, which may run after the fields change.
  lastMgrs_ = BstrToWstring(mgrs);
  WriteResults(dms, utm, mgrs);
  // The returned strings belong to this method and are freed once written.
  SysFreeString(dms);
  SysFreeString(utm);
  SysFreeString(mgrs);
  return hr;
}

// The degree fields come from datum_, the point in the selected datum, not from the WGS 84 point.
void CoordToolDlg::WriteResults(BSTR dms, BSTR utm, BSTR mgrs) {
  WriteNotation(m_dms, DmsTextForUser(BstrToWstring(dms), symbols_));
  WriteNotation(m_utm, BstrToWstring(utm));
  WriteNotation(m_mgrs, BstrToWstring(mgrs));
  // Without a datum point, or with a failing coordinate query, both degree fields get NaN together
  // with noneText_.
  double x = std::numeric_limits<double>::quiet_NaN(), y = x;
  if (datum_) {
    datum_->get_X(&x);
    datum_->get_Y(&y);
  }
  SetDlgItemDouble(m_hWnd, kLongitudeEdit, x, kFieldDecimals, noneText_);
  SetDlgItemDouble(m_hWnd, kLatitudeEdit, y, kFieldDecimals, noneText_);
}

// Parse works through the BSTR's address and may hand back a different string; the freed string is
// whichever one it left.
void CoordToolDlg::WriteNotation(ValidatedEditCtrl& edit, const std::wstring& text) {
  BSTR value = AllocBstr(text);
  bool valid = edit.m_parser.Parse(&value);
  std::wstring shown = BstrToWstring(value);
  SysFreeString(value);
  // The text is parsed even for an edit without a window, but only a window gets the text and
  // colors.
  if (!edit.m_hWnd) return;
  edit.SetWindowText(shown.c_str());
  // A text the parser rejects is still shown, in the invalid color.
  edit.SetNormalColors(valid ? kDefaultColor : kInvalidTextColor, kDefaultColor);
}

void CoordToolDlg::WriteMapPointItems() {
  HWND xItem = GetDlgItem(kMapXEdit), yItem = GetDlgItem(kMapYEdit);
  // Nothing to write when the dialog has neither map coordinate field.
  if (!xItem && !yItem) return;
  double x = 0.0, y = 0.0;
  // No map point, or a failing query, shows the no-map-point text in both fields.
  if (mapPoint_ && SUCCEEDED(mapPoint_->QueryCoords(&x, &y))) {
    SetDlgItemDouble(m_hWnd, kMapXEdit, x, kFieldDecimals, noneText_);
    SetDlgItemDouble(m_hWnd, kMapYEdit, y, kFieldDecimals, noneText_);
  } else {
    std::wstring none = LoadResString(kNoMapPointTextId);
    SetDlgItemText(kMapXEdit, none.c_str());
    SetDlgItemText(kMapYEdit, none.c_str());
  }
}

bool CoordToolDlg::MgrsStatusBarSetting() {
  try {
    ComPtr<IZelExtension> extension = FindZelExtension();
    if (!extension) return false;
    ComPtr<IZelSettings> settings;
    extension->get_Settings(settings.put());
    auto coordTool = QueryAs<ICoordToolSettings>(settings.get());
    if (!coordTool) return false;
    VARIANT_BOOL show = VARIANT_FALSE;
    coordTool->get_MGRSStatusBar(&show);
    // Only VARIANT_TRUE counts; any other value keeps the status bar off.
    return show == VARIANT_TRUE;
  } catch (...) {
    // No settings to read: the status bar stays off.
    return false;
  }
}

void CoordToolDlg::PutMgrsInStatusBar() {
  try {
    // Writes the MGRS text of the last conversion to status pane 0.
    ShowStatusText(*this, 0, Bstr(lastMgrs_));
  } catch (...) {
    // A host without a status bar shows no hint.
  }
}

// emptyIsZero false (Convert) refuses an empty field without flashing it; true (datum change)
// reads it as 0. Emptiness is tested before trimming, so "  " passes that test, trims to empty and
// reads as 0 either way.
bool CoordToolDlg::ReadDegrees(bool emptyIsZero, double* longitude, double* latitude) {
  std::wstring texts[2] = {ItemText(kLongitudeEdit), ItemText(kLatitudeEdit)};
  const int ids[2] = {kLongitudeEdit, kLatitudeEdit};
  double* values[2] = {longitude, latitude};
  if (!emptyIsZero && (texts[0].empty() || texts[1].empty())) return false;
  for (int i = 0; i < 2; ++i) {
    std::wstring text(Trim(texts[i]));
    if (text.empty()) text = L"0";
    Variant number(text);
    // A text that is no number ("none" after Clear, or anything typed) is an input error: it
    // is never converted as some undefined value.
    if (FAILED(number.ChangeType(VT_R8)) || !std::isfinite(number.dblVal)) {
      // A failing field flashes; when latitude fails, longitude has already been written.
      FlashInputError(GetDlgItem(ids[i]), true);
      return false;
    }
    *values[i] = number.dblVal;
  }
  return true;
}

// Takes the engine's WGS 84 result into the focus map's reference as mapPoint_; without a map or
// reference mapPoint_ stays as it was.
void CoordToolDlg::ComputeMapPoint() {
  if (!wgs84_) return;
  ComPtr<IPoint> copy = ClonePoint(wgs84_.get());
  ComPtr<IGeographicCoordinateSystem> wgs84System = GetWgs84CoordinateSystem();
  copy->put_SpatialReference(wgs84System.get());
  ComPtr<IBasicMap> map;
  GetBasicFocusMap(map.put());
  ComPtr<ISpatialReference> reference = ReferenceOf(map.get());
  if (!reference) return;  // the map point stays as it was
  // An unknown system, or a WGS 84 code, skips shifting and projecting, so the WGS 84 coordinates
  // are only tagged with the map's reference below.
  if (!QueryAs<IUnknownCoordinateSystem>(reference.get()) && NeedsShift(reference.get())) {
    auto projected = QueryAs<IProjectedCoordinateSystem>(reference.get());
    ComPtr<IGeographicCoordinateSystem> geographic;
    if (projected)
      Check(projected->get_GeographicCoordinateSystem(geographic.put()));
    else
      geographic = QueryAs<IGeographicCoordinateSystem>(reference.get());
    // After a successful shift the point is tagged with the map's geographic system, then
    // projected when the map is projected; a failed projection keeps the old mapPoint_.
    if (geographic && ShiftPointToWgs84(false, geographic.get(), copy.get())) {
      copy->put_SpatialReference(geographic.get());
      if (projected && FAILED(copy->Project(projected.get()))) return;
    } else if (projected) {
      // A projection on a datum the table does not know: the host projects the WGS 84 point
      // itself rather than taking degrees for projected units.
      if (FAILED(copy->Project(projected.get()))) return;
    }
  }
  // A geographic map whose datum could not be shifted gets the WGS 84 coordinates under its own
  // reference.
  copy->put_SpatialReference(reference.get());
  mapPoint_ = copy;
  WriteMapPointItems();
}

// ---- drawing ----

// With the host's editor editing a point or multipoint layer, the point becomes a new feature of
// it in one edit operation; false (nothing done) otherwise.
bool CoordToolDlg::AddPointFeature(IPoint* point) {
  // Both editor interfaces are needed; otherwise, or without a current point or multipoint layer,
  // DrawPoint falls back to a graphic marker.
  auto layers = QueryAs<IEditLayers>(editor_.get());
  auto editor = QueryAs<IEditor>(editor_.get());
  if (!layers || !editor) return false;
  ComPtr<IFeatureLayer> layer;
  layers->get_CurrentLayer(layer.put());
  ComPtr<IFeatureClass> features;
  if (!layer || FAILED(layer->get_FeatureClass(features.put())) || !features) return false;
  LONG shapeType = kGeometryNull;
  features->get_ShapeType(&shapeType);
  if (shapeType != kGeometryPoint && shapeType != kGeometryMultipoint) return false;
  // Any graphic marker goes before a feature is added.
  RemoveMarker();
  // The class's shape field says whether its shapes carry z.
  VARIANT_BOOL hasZ = VARIANT_FALSE;
  ComPtr<IFields> fields;
  Bstr shapeName;
  features->get_Fields(fields.put());
  features->get_ShapeFieldName(&shapeName);
  // hasZ stays false when the shape field or its geometry definition cannot be found.
  LONG at = -1;
  if (fields) fields->FindField(shapeName.get(), &at);
  ComPtr<IField> shapeField;
  if (at >= 0) fields->get_Field(at, shapeField.put());
  ComPtr<IGeometryDef> def;
  if (shapeField) shapeField->get_GeometryDef(def.put());
  if (def) def->get_HasZ(&hasZ);

  ComPtr<IPoint> copy = ClonePoint(point);
  ComPtr<ISpatialReference> reference;
  if (auto geo = QueryAs<IGeoDataset>(features.get())) geo->get_SpatialReference(reference.put());
  // The copy is projected into the feature class's reference, and a failing projection goes to
  // Check before any edit starts.
  if (reference) Check(copy->Project(reference.get()));
  if (hasZ) {
    copy->put_ZAware(VARIANT_TRUE);
    // A z-aware class gets its points at z 0.
    copy->put_Z(0.0);
  }
  ComPtr<IGeometry> shape = copy.As<IGeometry>();
  // A multipoint class gets a multipoint holding the single point, in the same reference and
  // z-awareness.
  if (shapeType == kGeometryMultipoint) {
    auto multi = CreateHostObject<IGeometry>(host::CLSID_Multipoint);
    if (reference) multi->put_SpatialReference(reference.get());
    if (hasZ) multi->put_ZAware(VARIANT_TRUE);
    Check(RequireInterface<IPointCollection>(multi.get())->AddPoint(copy.get()));
    shape = multi;
  }
  Check(editor->StartOperation());
  ComPtr<IFeature> feature;
  HRESULT hr = features->CreateFeature(feature.put());
  if (SUCCEEDED(hr)) hr = feature->putref_Shape(shape.get());
  if (SUCCEEDED(hr)) hr = feature->Store();
  // Any failing step aborts the whole operation, so no half-stored feature stays; the error is
  // thrown on to DrawPoint's catch.
  if (FAILED(hr)) {
    editor->AbortOperation();
    ThrowComError(hr);
  }
  editor->StopOperation(Bstr(L"").get());
  ComPtr<IActiveView> view;
  GetActiveView(view.put());
  // Redraws only the edited layer's geography.
  if (view) view->PartialRefresh(kViewGeography, layer.get(), nullptr);
  return true;
}

void CoordToolDlg::DrawPoint(IPoint* point) {
  // Draws only on a map host, for a point, with the draw-point box ticked; a feature is tried
  // first.
  if (globeHost_ || !point || drawPointCheck_.GetCheck() != BST_CHECKED) return;
  try {
    if (AddPointFeature(point)) return;
    ComPtr<IElement> element = CreateCoordToolMarkerElement(ClonePoint(point).get());
    // The new marker replaces the previous one, so at most one marker is on the map.
    ReplaceMapGraphic(*this, element.get(), marker_.get());
    marker_ = element;
  } catch (...) {
    // No view to draw into: nothing is drawn.
  }
}

void CoordToolDlg::RemoveMarker() {
  if (!marker_) return;
  // marker_ is emptied before the delete, so a failing delete is never retried.
  ComPtr<IElement> marker = std::move(marker_);
  try {
    DeleteMapGraphic(*this, marker.get(), 1);
  } catch (...) {
    // The view has gone with its graphics.
  }
}

// On a map the visible extent keeps its size and is moved to center on mapPoint_, then the whole
// view is redrawn.
void CoordToolDlg::CenterDisplay() {
  if (globeHost_) {
    CenterGlobe();
    return;
  }
  if (!mapPoint_) return;
  ComPtr<IActiveView> view;
  GetActiveView(view.put());
  if (!view) return;
  ComPtr<IScreenDisplay> display;
  Check(view->get_ScreenDisplay(display.put()));
  ComPtr<IDisplayTransformation> transformation;
  Check(RequireInterface<IScreenDisplay>(display.get())
            ->get_DisplayTransformation(transformation.put()));
  ComPtr<IEnvelope> extent;
  Check(transformation->get_VisibleBounds(extent.put()));
  Check(extent->CenterAt(mapPoint_.get()));
  Check(transformation->put_VisibleBounds(extent.get()));
  view->Refresh();
}

void CoordToolDlg::CenterGlobe() {
  if (!wgs84_) return;
  double longitude = 0.0, latitude = 0.0;
  // The WGS 84 point's x is the longitude and y the latitude.
  Check(wgs84_->QueryCoords(&longitude, &latitude));
  ComPtr<IGlobeCamera> camera;
  GetGlobeCameraObject(camera.put(), *this);
  if (!camera) return;
  double observerLatitude = 0.0, observerLongitude = 0.0, altitude = 0.0;
  if (FAILED(camera->GetObserverLatLonAlt(&observerLatitude, &observerLongitude, &altitude)))
    return;
  // The observer goes above the point at its altitude and looks straight down at it: moving
  // the observer alone would leave the view on the old target. A point the camera refuses
  // leaves it as it was (the listeners still hear of the conversion).
  if (FAILED(camera->SetObserverLatLonAlt(latitude, longitude, altitude))) return;
  camera->SetTargetLatLonAlt(latitude, longitude, 0.0);
  ComPtr<IGlobeDisplay> display;
  GetGlobeFromHook(display.put(), *this);
  if (display) display->RefreshViewers();
}

// Finds the coordinate tool's command in the document's command bars by its ProgID and calls
// NewPointEntered; any missing step means nobody is told.
void CoordToolDlg::NotifyCoordTool() {
  ComPtr<IApplication> app;
  GetApplication(app.put());
  if (!app) return;
  ComPtr<IDocument> document;
  app->get_Document(document.put());
  if (!document) return;
  ComPtr<ICommandBars> bars;
  document->get_CommandBars(bars.put());
  if (!bars) return;
  auto uid = CreateHostObject<IUID>(host::CLSID_UID);
  uid->put_Value(Variant(L"velkTarvosUI.CoordTool"));
  ComPtr<ICommandItem> item;
  bars->Find(uid.get(), VARIANT_TRUE, VARIANT_TRUE, item.put());
  if (!item) return;
  ComPtr<IUnknown> command;
  item->get_Command(command.put());
  if (auto tool = QueryAs<IZelCoordTool>(command.get())) tool->NewPointEntered();
}

// ---- the user's controls ----

LRESULT CoordToolDlg::OnConvert(WORD, WORD, HWND, BOOL&) {
  if (!engine_) return 0;
  // The field named by lastEdited_ alone decides what is read and in which notation.
  const int field = lastEdited_;
  try {
    Variant value;
    int format = kFormatPoint;
    if (field == kLongitudeEdit || field == kLatitudeEdit) {
      double longitude = 0.0, latitude = 0.0;
      // An empty or unreadable degree field returns here and leaves Convert enabled.
      if (!ReadDegrees(false, &longitude, &latitude)) return 0;
      ComPtr<IPoint> point = NewHostPoint(longitude, latitude);
      value = Variant(static_cast<IUnknown*>(point.get()));
    } else {
      ValidatedEditCtrl* edit = NotationEdit(field);
      // A lastEdited_ that names no notation edit returns with Convert enabled.
      if (!edit) return 0;
      if (!edit->ParseWindowText()) {
        // A text the parser could not read now shows the notation's mask in red; the mask is
        // no location, so nothing is converted, drawn or announced.
        FlashInputError(edit->m_hWnd, true);
        EnableConvert(false);
        return 0;
      }
      std::wstring text = edit->GetWindowText();
      if (field == kDmsEdit) {
        // DMS text goes to the engine with its symbols rewritten for it.
        text = DmsTextForEngine(text, symbols_);
        format = kFormatDms;
      } else {
        format = field == kUtmEdit ? kFormatUtm : kFormatMgrs;
      }
      value = Variant(text);
    }
    LONG datum = SelectedDatum();
    // The conversion stays within the selected datum.
    HRESULT hr = ConvertAndShow(value, format, datum, datum);
    // Written whether or not the conversion succeeded or the setting is on.
    PutMgrsInStatusBar();
    if (SUCCEEDED(hr)) {
      ComputeMapPoint();
      DrawPoint(mapPoint_.get());
      if (centerCheck_.GetCheck() == BST_CHECKED) CenterDisplay();
      NotifyCoordTool();
    } else {
      // The engine refused the location (a latitude beyond 90, say): the fields show "none"
      // and nobody is told of a point that does not exist.
      FlashInputError(GetDlgItem(field), true);
    }
  } catch (...) {
    // A host object missing half-way ends the conversion.
  }
  // A successful, refused or thrown conversion all leave Convert disabled until the next edit.
  EnableConvert(false);
  return 0;
}

LRESULT CoordToolDlg::OnClear(WORD, WORD, HWND, BOOL&) {
  Clear();
  return 0;
}

// Clear resets texts and the marker but keeps wgs84_, datum_ and mapPoint_ from the last
// conversion.
void CoordToolDlg::Clear() {
  if (!m_hWnd) return;
  WriteInitialTexts();
  RemoveMarker();
  EnableConvert(false);
}

LRESULT CoordToolDlg::OnDrawPointClicked(WORD, WORD, HWND, BOOL&) {
  // A ticked box stops the readout so a converted or clicked location stays in the fields.
  // Clearing it restarts the readout, which also revives a timer a failing tick killed, and
  // removes the marker.
  if (drawPointCheck_.GetCheck() == BST_CHECKED) {
    KillTimer(kReadoutTimer);
  } else {
    SetTimer(kReadoutTimer, kReadoutPeriod);
    RemoveMarker();
  }
  return 0;
}

// Re-expresses the degree fields from currentDatum_ in the new datum. After Clear the fields hold
// the none text, which ReadDegrees refuses, so the longitude field flashes and nothing is
// converted.
LRESULT CoordToolDlg::OnDatumChange(WORD, WORD, HWND, BOOL&) {
  if (!engine_) return 0;
  int selection = datumList_.GetCurSel();
  if (selection < 0) return 0;
  try {
    double longitude = 0.0, latitude = 0.0;
    if (ReadDegrees(true, &longitude, &latitude)) {
      ComPtr<IPoint> point = NewHostPoint(longitude, latitude);
      ConvertAndShow(Variant(static_cast<IUnknown*>(point.get())), kFormatPoint, currentDatum_,
                     selection);
      PutMgrsInStatusBar();
    }
    // Without a location to convert the new datum still applies to what is typed next.
    ShowEllipsoid(selection);
    currentDatum_ = selection;
    SetDatumTip();
    EnableConvert(true);
  } catch (...) {
    // A host object missing half-way leaves the fields as they are.
  }
  return 0;
}

// previousTexts_ is keyed by control id; a notification with unchanged text alters neither
// lastEdited_ nor Convert.
LRESULT CoordToolDlg::OnNotationChange(WORD, WORD id, HWND, BOOL&) {
  if (!engine_) return 0;
  ValidatedEditCtrl* edit = NotationEdit(id);
  if (!edit) return 0;
  std::wstring text = ::velk::win::WindowText(GetDlgItem(id));
  std::wstring& previous = previousTexts_[id];
  if (text == previous) return 0;
  previous = text;
  // Convert is offered only for a text it can read: the validator's pattern and the
  // formatter's own limits both.
  bool valid = edit->m_parser.CanParse(text);
  if (edit->m_hWnd) edit->SetNormalColors(valid ? kDefaultColor : kInvalidTextColor, kDefaultColor);
  lastEdited_ = id;
  EnableConvert(valid);
  return 0;
}

// Degree text is not checked here; any change enables Convert and ReadDegrees judges it when
// Convert runs.
LRESULT CoordToolDlg::OnDegreesChange(WORD, WORD id, HWND, BOOL&) {
  if (!engine_) return 0;
  std::wstring text = ::velk::win::WindowText(GetDlgItem(id));
  std::wstring& previous = previousTexts_[id];
  if (text == previous) return 0;
  previous = text;
  lastEdited_ = id;
  EnableConvert(true);
  return 0;
}

// Kill-focus of the six field ids ends here as handled; any other id goes on to later handlers.
LRESULT CoordToolDlg::OnKillFocus(WORD, WORD id, HWND, BOOL& bHandled) {
  switch (id) {
    case kDmsEdit:
    case kMgrsEdit:
    case kUtmEdit:
    case kLongitudeEdit:
    case kLatitudeEdit:
    case kEllipsoidEdit: return 0;
    default: bHandled = FALSE; return 0;
  }
}

LRESULT CoordToolDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  UnregisterModelessDialog(m_hWnd);
  KillTimer(kReadoutTimer);
  try {
    ClearCurrentCoordTool(*this);
  } catch (...) {
    // A host that has gone has no current tool to clear.
  }
  // Handing the message on lets the default destroy processing run after this cleanup.
  bHandled = FALSE;
  return 0;
}

}  // namespace velk::corvane

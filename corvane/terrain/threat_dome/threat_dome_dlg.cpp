/*
 * Runs the threat dome dialog. It fills the base-layer and observer-layer combos and switches
 * between using an existing observer layer (input type 0) and entering new observers (input type
 * 1). A new observer's fields are read into m_current and can be queued in a list view that
 * m_observerList mirrors row for row. Latitude and longitude arrive only through OnCoordToolPoint.
 * OK gathers everything into run parameters and calls RunThreatDome under a wait cursor; Close,
 * used by OK and Cancel, stops listening and destroys the window.
 */
#include "corvane/terrain/threat_dome/threat_dome_dlg.h"

#include "corvane/framework/messages/dialog_fields.h"
#include "corvane/framework/messages/numeric_fields.h"
#include "common/library_module.h"
#include "corvane/framework/host_queries/layer_queries.h"
#include "corvane/framework/host_queries/map_lookups.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/wait_cursor.h"
#include "corvane/framework/commands/modeless_dialog_set.h"
#include "interfaces/zel_layer_interfaces.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/win/common_controls.h"
#include "platform/win/gdi.h"
#include "corvane/framework/resources/resource_ids.h"
#include "corvane/terrain/threat_dome/threat_dome.h"

namespace velk::corvane {

namespace {

// kBitmapIds and kBitmapButtons pair by index: bitmap i is loaded into m_bitmaps[i] by the
// constructor and set on button i in OnInitDialog.
constexpr UINT kBitmapIds[3] = {kPickBitmapId, kAddBitmapId, kRemoveBitmapId};
constexpr int kBitmapButtons[3] = {tdd::kPick, tdd::kAdd, tdd::kRemove};
// The controls of a new observer, enabled with input type 1.
constexpr int kNewObserverControls[] = {tdd::kNewLabel,
                                        tdd::kLatitudeLabel,
                                        tdd::kLongitudeLabel,
                                        tdd::kPick,
                                        tdd::kHeightOffsetLabel,
                                        tdd::kHeightOffset,
                                        tdd::kHeightOffsetUnit,
                                        tdd::kRadiusLabel,
                                        tdd::kRadius,
                                        tdd::kRadiusUnit,
                                        tdd::kUseElevation,
                                        tdd::kToggleList,
                                        tdd::kAdd,
                                        tdd::kRemove,
                                        tdd::kRemoveAll,
                                        tdd::kList,
                                        tdd::kListGroup};

// Used for coordinates, list values and row numbers; an int row number is converted to double on
// the way in.
std::wstring NumberText(double value) {
  std::wstring text;
  FormatDoubleAsText(text, value);
  return text;
}

}  // namespace

// Limits the base-layer list to ILayer and loads the three bitmaps once. A failed load leaves a
// null handle, which the destructor skips.
ThreatDomeDlg::ThreatDomeDlg() {
  m_interfaceIds = {IidOf<ILayer>()};
  for (int i = 0; i < 3; ++i)
    m_bitmaps[i] = static_cast<HBITMAP>(
        ::LoadImageW(ResourceInstance(), MAKEINTRESOURCEW(kBitmapIds[i]), IMAGE_BITMAP, 0, 0,
                     LR_DEFAULTSIZE | LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS));
}

ThreatDomeDlg::~ThreatDomeDlg() {
  for (HBITMAP b : m_bitmaps)
    if (b) ::DeleteObject(b);
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

// Kind 1 is a layer that gives the globe its heights; layers answering IZelDtedLayer are admitted
// as well.
bool ThreatDomeDlg::AcceptLayer(IID, ComPtr<ILayer> layer) {
  return IsSurfaceLayerOfKind(layer.get(), 1) || QueryAs<IZelDtedLayer>(layer.get());
}

LRESULT ThreatDomeDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  CWindowWithLayersImpl::FillLayerCombo();
  try {
    FillObserverLayerCombo();
  } catch (...) {
    // Without the host's layers the combo stays empty.
  }
  // Must run before any resizing, because it takes the full height from the window as laid out and
  // then collapses the list.
  RememberDialogHeights();
  SetupObserverList();
  for (int i = 0; i < 3; ++i)
    ::SendMessageW(Item(kBitmapButtons[i]), BM_SETIMAGE, IMAGE_BITMAP,
                   reinterpret_cast<LPARAM>(m_bitmaps[i]));
  m_inputType = 0;
  HWND type = Item(tdd::kInputType);
  ::SendMessageW(type, CB_RESETCONTENT, 0, 0);
  // The item data stored is 0 or 1, which OnInputTypeChanged reads back as m_inputType.
  const UINT texts[2] = {kIdsUseExistingObservers, kIdsCreateNewObserver};
  for (int i = 0; i < 2; ++i) {
    const std::wstring text = LoadResString(texts[i]);
    const LRESULT at =
        ::SendMessageW(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(type, CB_SETITEMDATA, at, i);
  }
  ::SendMessageW(type, CB_SETCURSEL, 0, 0);
  ResetObserverFields();
  m_observerList.clear();
  UpdateInputControls();
  // OK starts enabled only with at least one observer layer and one base layer. A later
  // coordinate-tool point enables it regardless.
  const bool ready =
      ::SendMessageW(Item(tdd::kObserverLayer), CB_GETCOUNT, 0, 0) > 0 && !m_layers.empty();
  ::EnableWindow(Item(IDOK), ready);
  // Close unregisters the window before destroying it.
  RegisterModelessDialog(m_hWnd);
  return TRUE;
}

// Lists only feature layers that pass IsObserverPointLayer. m_observerLayers is kept in combo
// order so OnOK can pick a layer by combo index. Enumeration ends at the first result other than
// S_OK or at a null layer.
void ThreatDomeDlg::FillObserverLayerCombo() {
  HWND combo = Item(tdd::kObserverLayer);
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  m_observerLayers.clear();
  if (ComPtr<IEnumLayer> found = GetLayersByInterface(Hook(), IidOf<IFeatureLayer>())) {
    for (;;) {
      ComPtr<ILayer> layer;
      if (found->Next(layer.put()) != S_OK || !layer) break;
      if (!IsObserverPointLayer(layer.get())) continue;
      Bstr name;
      layer->get_Name(&name);
      ::SendMessageW(combo, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(name.get() ? name.get() : L""));
      m_observerLayers.push_back(layer);
    }
  }
  ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void ThreatDomeDlg::RememberDialogHeights() {
  RECT window{}, button{};
  ::GetWindowRect(m_hWnd, &window);
  ::GetWindowRect(Item(tdd::kToggleList), &button);
  m_fullHeight = window.bottom - window.top;
  // The collapsed height ends 10 pixels below the toggle button, measured in screen coordinates.
  // For example, window top 100 and button bottom 340 give 250.
  m_collapsedHeight = button.bottom - window.top + 10;
  CollapseObserverList();
}

// Besides shrinking the window, this disables the list controls through m_listOpen and moves focus
// to the toggle button.
void ThreatDomeDlg::CollapseObserverList() {
  RECT r{};
  ::GetWindowRect(m_hWnd, &r);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, m_collapsedHeight,
                 SWP_NOMOVE | SWP_NOZORDER);
  m_listOpen = false;
  EnableObserverList();
  ::SetDlgItemTextW(m_hWnd, tdd::kToggleList, LoadResString(kIdsShowObserverList).c_str());
  ::SetFocus(Item(tdd::kToggleList));
}

void ThreatDomeDlg::ExpandObserverList() {
  RECT r{};
  ::GetWindowRect(m_hWnd, &r);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, m_fullHeight, SWP_NOMOVE | SWP_NOZORDER);
  m_listOpen = true;
  EnableObserverList();
  ::SetDlgItemTextW(m_hWnd, tdd::kToggleList, LoadResString(kIdsHideObserverList).c_str());
}

void ThreatDomeDlg::EnableObserverList() {
  for (int id : {tdd::kListGroup, tdd::kAdd, tdd::kRemove, tdd::kRemoveAll, tdd::kList})
    ::EnableWindow(Item(id), m_listOpen);
}

void ThreatDomeDlg::SetupObserverList() {
  HWND list = Item(tdd::kList);
  ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  LVCOLUMNW probe;
  probe.mask = LVCF_WIDTH;
  // If column 0 already exists, the columns were inserted earlier, so nothing is added twice.
  if (::SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&probe))) return;
  RECT client{};
  ::GetClientRect(list, &client);
  const int width = client.right - client.left;
  // Six titles: the number column from resources, then the texts of the five field labels, in the
  // order AddObserverRow fills subitems 1 to 5.
  std::vector<std::wstring> titles{LoadResString(kIdsObserverNumberColumn)};
  for (int id : {tdd::kLatitudeLabel, tdd::kLongitudeLabel, tdd::kHeightOffsetLabel,
                 tdd::kRadiusLabel, tdd::kUseElevation}) {
    wchar_t text[64] = {};
    ::GetDlgItemTextW(m_hWnd, id, text, 64);
    titles.emplace_back(text);
  }
  for (int i = 0; i < 6; ++i) {
    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    // A 400-pixel list gives 40 for the number column and 100 for each of the others.
    column.cx = i == 0 ? width / 10 : width / 4;
    column.pszText = titles[static_cast<std::size_t>(i)].data();
    column.iSubItem = i;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
}

void ThreatDomeDlg::ResetObserverFields() {
  // Coordinates are shown with six decimals; height offset 200 and radius 10 are shown with none.
  SetDlgItemDouble(m_hWnd, tdd::kLatitude, 0.0, 6, L"");
  SetDlgItemDouble(m_hWnd, tdd::kLongitude, 0.0, 6, L"");
  SetDlgItemDouble(m_hWnd, tdd::kHeightOffset, 200.0, 0, L"");
  SetDlgItemDouble(m_hWnd, tdd::kRadius, 10.0, 0, L"");
  SetDlgItemDouble(m_hWnd, tdd::kElevation, 0.0, 0, L"");
  ::CheckDlgButton(m_hWnd, tdd::kUseElevation, BST_UNCHECKED);
}

void ThreatDomeDlg::UpdateInputControls() {
  const bool existing = m_inputType == 0;
  ::EnableWindow(Item(tdd::kExistingLabel), existing);
  ::EnableWindow(Item(tdd::kObserverLayer), existing);
  // Type 1 enables every new-observer control, including the list ones; the call below then
  // corrects those by m_listOpen.
  for (int id : kNewObserverControls) ::EnableWindow(Item(id), !existing);
  // The latitude and longitude come from the coordinate tool only.
  ::EnableWindow(Item(tdd::kLatitude), FALSE);
  ::EnableWindow(Item(tdd::kLongitude), FALSE);
  if (!existing) EnableObserverList();
  UpdateElevationControls();
}

void ThreatDomeDlg::UpdateElevationControls() {
  // The elevation field counts only for new observers with the box checked.
  const BOOL on =
      m_inputType == 1 && ::IsDlgButtonChecked(m_hWnd, tdd::kUseElevation) == BST_CHECKED;
  ::EnableWindow(Item(tdd::kElevation), on);
  ::EnableWindow(Item(tdd::kElevationUnit), on);
}

void ThreatDomeDlg::ReadObserverFields() {
  // Each read's result is passed into the next read; the result of the elevation read is not kept.
  bool shown = false;
  shown = ReadDlgItemDouble(m_hWnd, tdd::kLatitude, &m_current.latitude, shown);
  shown = ReadDlgItemDouble(m_hWnd, tdd::kLongitude, &m_current.longitude, shown);
  shown = ReadDlgItemDouble(m_hWnd, tdd::kHeightOffset, &m_current.eyeHeight, shown);
  shown = ReadDlgItemDouble(m_hWnd, tdd::kRadius, &m_current.domeRadius, shown);
  if (::IsDlgButtonChecked(m_hWnd, tdd::kUseElevation) == BST_CHECKED) {
    ReadDlgItemDouble(m_hWnd, tdd::kElevation, &m_current.elevation, shown);
    m_current.elevationGiven = true;
  } else {
    // An unchecked box stores elevation 0 and marks it as not given.
    m_current.elevation = 0.0;
    m_current.elevationGiven = false;
  }
}

void ThreatDomeDlg::OnCoordToolPoint(IPoint* point) {
  // Nothing happens when the window is gone or no point arrives. x goes to longitude and y to
  // latitude.
  if (!::IsWindow(m_hWnd) || !point) return;
  double x = 0, y = 0;
  point->get_X(&x);
  point->get_Y(&y);
  ::SetDlgItemTextW(m_hWnd, tdd::kLongitude, NumberText(x).c_str());
  ::SetDlgItemTextW(m_hWnd, tdd::kLatitude, NumberText(y).c_str());
  ::EnableWindow(Item(IDOK), TRUE);
}

void ThreatDomeDlg::AddObserverRow(const ThreatDomeObserverInput& o) {
  // The vector and the list view grow together, so row i of the view is m_observerList[i].
  m_observerList.push_back(o);
  HWND list = Item(tdd::kList);
  const int row = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  // The number is the row count before insertion plus one; with two rows already listed the new
  // row shows 3.
  std::wstring number = NumberText(row + 1);
  LVITEMW item;
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.pszText = number.data();
  const int at =
      static_cast<int>(::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  const double values[5] = {o.latitude, o.longitude, o.eyeHeight, o.domeRadius, o.elevation};
  for (int c = 0; c < 5; ++c) {
    std::wstring text = NumberText(values[c]);
    LVITEMW sub;
    sub.iSubItem = c + 1;
    sub.pszText = text.data();
    ::SendMessageW(list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&sub));
  }
}

// Rewrites column 0 as 1..n after removals, so the numbers stay consecutive.
void ThreatDomeDlg::RenumberRows() {
  HWND list = Item(tdd::kList);
  const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < rows; ++i) {
    std::wstring number = NumberText(i + 1);
    LVITEMW sub;
    sub.iSubItem = 0;
    sub.pszText = number.data();
    ::SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&sub));
  }
}

bool ThreatDomeDlg::ObserverFieldsAreNumbers() {
  // Latitude and longitude are not checked here.
  if (!CheckDlgItemNumbers(
          m_hWnd, {{tdd::kHeightOffset, L"Height Offset"}, {tdd::kRadius, L"Dome Radius"}}))
    return false;
  // The elevation counts only while its box is checked.
  return ::IsDlgButtonChecked(m_hWnd, tdd::kUseElevation) != BST_CHECKED ||
         CheckDlgItemNumbers(m_hWnd, {{tdd::kElevation, L"Elevation"}});
}

LRESULT ThreatDomeDlg::OnAdd(WORD, WORD, HWND, BOOL&) {
  // A text that is no number would be listed as 0.
  if (!ObserverFieldsAreNumbers()) return 0;
  ReadObserverFields();
  AddObserverRow(m_current);
  return 0;
}

// Does nothing when no row is selected.
LRESULT ThreatDomeDlg::OnRemove(WORD, WORD, HWND, BOOL&) {
  HWND list = Item(tdd::kList);
  if (::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == 0) return 0;
  const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  // Walks from the last row down, so a deletion never shifts a row still to be visited. With rows
  // 1 and 3 of 0..3 selected, 3 goes first and then 1; old rows 0 and 2 are renumbered 1 and 2.
  for (int i = rows - 1; i >= 0; --i)
    if (::SendMessageW(list, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED) {
      ::SendMessageW(list, LVM_DELETEITEM, i, 0);
      // The same index is erased from m_observerList to keep the mirror aligned.
      if (static_cast<std::size_t>(i) < m_observerList.size())
        m_observerList.erase(m_observerList.begin() + i);
    }
  RenumberRows();
  return 0;
}

LRESULT ThreatDomeDlg::OnRemoveAll(WORD, WORD, HWND, BOOL&) {
  HWND list = Item(tdd::kList);
  for (int i = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) - 1; i >= 0; --i)
    ::SendMessageW(list, LVM_DELETEITEM, i, 0);
  m_observerList.clear();
  return 0;
}

LRESULT ThreatDomeDlg::OnToggleList(WORD, WORD, HWND, BOOL&) {
  if (m_listOpen)
    CollapseObserverList();
  else
    ExpandObserverList();
  return 0;
}

LRESULT ThreatDomeDlg::OnUseElevation(WORD, WORD, HWND, BOOL&) {
  UpdateElevationControls();
  return 0;
}

LRESULT ThreatDomeDlg::OnBaseLayerChanged(WORD, WORD, HWND, BOOL&) {
  // Stores the selection only; OnOK reads the combo itself.
  m_selectedIndex = static_cast<LONG>(::SendMessageW(Item(tdd::kBaseLayer), CB_GETCURSEL, 0, 0));
  return 0;
}

LRESULT ThreatDomeDlg::OnInputTypeChanged(WORD, WORD, HWND, BOOL&) {
  HWND type = Item(tdd::kInputType);
  const LRESULT sel = ::SendMessageW(type, CB_GETCURSEL, 0, 0);
  // The item data, not the position, gives the type.
  m_inputType = static_cast<int>(::SendMessageW(type, CB_GETITEMDATA, sel, 0));
  UpdateInputControls();
  return 0;
}

LRESULT ThreatDomeDlg::OnKillFocus(WORD, WORD id, HWND, BOOL& handled) {
  switch (id) {
    case tdd::kLatitude:
    case tdd::kLongitude:
    case tdd::kHeightOffset:
    case tdd::kRadius:
    // Leaving any of the five edits rereads every field into m_current.
    case tdd::kElevation: ReadObserverFields(); return 0;
    // Other controls are passed on unhandled.
    default: handled = FALSE; return 0;
  }
}

LRESULT ThreatDomeDlg::OnPick(WORD, WORD, HWND, BOOL&) {
  try {
    if (::IsDlgButtonChecked(m_hWnd, tdd::kPick) == BST_CHECKED) {
      // When checked, the dialog looks up the coordinate tool command and then starts listening
      // without activating it. When unchecked, it stops listening without a reset.
      FindCoordToolCommand(Hook());
      if (m_listener) m_listener->StartListening(false);
    } else if (m_listener) {
      m_listener->StopListening(false);
    }
  } catch (...) {
    // Without the coordinate tool there are no points to take; the dialog stays usable.
  }
  return 0;
}

LRESULT ThreatDomeDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  ThreatDomeRunParameters p;
  const LRESULT base = ::SendMessageW(Item(tdd::kBaseLayer), CB_GETCURSEL, 0, 0);
  // A selection of -1, or an index past the stored layers, leaves the layer unset.
  if (base >= 0 && static_cast<std::size_t>(base) < m_layers.size())
    p.baseLayer = m_layers[static_cast<std::size_t>(base)];
  p.inputType = m_inputType;
  const LRESULT observer = ::SendMessageW(Item(tdd::kObserverLayer), CB_GETCURSEL, 0, 0);
  if (observer >= 0 && static_cast<std::size_t>(observer) < m_observerLayers.size())
    p.observerLayer = m_observerLayers[static_cast<std::size_t>(observer)];
  p.listOpen = m_listOpen;
  p.observerList = m_observerList;
  // With the list collapsed, the single observer in the fields is validated and read. With the
  // list open, p.current takes whatever m_current last held.
  if (m_inputType == 1 && !m_listOpen) {
    // A text that is no number would run as 0.
    if (!ObserverFieldsAreNumbers()) return 0;
    ReadObserverFields();
  }
  p.current = m_current;
  {
    // The wait cursor lasts only for the run and ends before the report is shown.
    WaitCursor wait;
    m_lastOutcome = RunThreatDome(Hook(), p);
  }
  // The dialog stays open for another run unless PresentRunReport returns true.
  if (PresentRunReport(m_hWnd, Hook(), m_lastOutcome.report)) Close();
  return 0;
}

// Stops listening with a reset, hides the window, unregisters it and destroys it. An exception
// from StopListening does not stop the closing.
void ThreatDomeDlg::Close() {
  if (m_listener) {
    try {
      m_listener->StopListening(true);
    } catch (...) {
      // A host without a current tool has nothing to clear.
    }
  }
  ::ShowWindow(m_hWnd, SW_HIDE);
  UnregisterModelessDialog(m_hWnd);
  ::DestroyWindow(m_hWnd);
}

LRESULT ThreatDomeDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  Close();
  return 0;
}

}  // namespace velk::corvane

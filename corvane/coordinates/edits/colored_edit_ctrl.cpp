/*
 * Keeps three colour sets (normal, disabled, read-only), each a text colour, a background colour
 * and a brush, which SetColors fills and Paint hands back for the colour messages reflected to the
 * control. owned_ holds only the brushes the control created itself, so SetColors and the
 * destructor delete only those, while brush_ may point at a system brush that is never deleted.
 * SetColors does nothing without a window, so ResetColors runs on WM_CREATE and after a successful
 * SubclassWindow to give every set its system defaults.
 */
#include "corvane/coordinates/edits/colored_edit_ctrl.h"

#include "platform/win/gdi.h"

namespace velk::corvane {

namespace {
struct Defaults {
  int text;
  int background;
};
// Indexed by Set, so the rows must stay in the order kNormal, kDisabled, kReadOnly.
constexpr Defaults kDefaults[3] = {
    {COLOR_WINDOWTEXT, COLOR_WINDOW},  // normal
    {COLOR_GRAYTEXT, COLOR_BTNFACE},   // disabled
    {COLOR_BTNTEXT, COLOR_BTNFACE},    // read-only
};
}  // namespace

CColoredEditCtrl::~CColoredEditCtrl() {
  // Only the brushes this control created are deleted; a brush_ entry that points at a system
  // brush is left alone.
  for (HBRUSH& b : owned_) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
}

void CColoredEditCtrl::SetColors(Set s, COLORREF text, COLORREF background) {
  // Colours set before the window exists are dropped, not kept for later.
  if (!m_hWnd) return;
  text_[s] = text == kDefaultColor ? GetSysColor(kDefaults[s].text) : text;
  // The set's earlier brush is deleted first; both branches below then replace brush_[s], so it
  // never keeps the deleted handle.
  if (owned_[s]) {
    DeleteObject(owned_[s]);
    owned_[s] = nullptr;
  }
  if (background == kDefaultColor) {
    back_[s] = GetSysColor(kDefaults[s].background);
    // The system brush stays out of owned_, so it is never deleted.
    brush_[s] = GetSysColorBrush(kDefaults[s].background);
  } else {
    back_[s] = background;
    owned_[s] = CreateSolidBrush(background);
    brush_[s] = owned_[s];
  }
  Invalidate(TRUE);
}

void CColoredEditCtrl::SetNormalColors(COLORREF text, COLORREF background) {
  SetColors(kNormal, text, background);
}
void CColoredEditCtrl::SetDisabledColors(COLORREF text, COLORREF background) {
  SetColors(kDisabled, text, background);
}
void CColoredEditCtrl::SetReadOnlyColors(COLORREF text, COLORREF background) {
  SetColors(kReadOnly, text, background);
}

void CColoredEditCtrl::ResetColors() {
  SetNormalColors(kDefaultColor, kDefaultColor);
  SetDisabledColors(kDefaultColor, kDefaultColor);
  SetReadOnlyColors(kDefaultColor, kDefaultColor);
}

BOOL CColoredEditCtrl::SubclassWindow(HWND window) {
  BOOL ok = CColoredEditImpl<CColoredEditCtrl>::SubclassWindow(window);
  if (ok) ResetColors();
  return ok;
}

LRESULT CColoredEditCtrl::OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  ResetColors();
  // Left unhandled so the default creation processing still runs.
  bHandled = FALSE;
  return 0;
}

LRESULT CColoredEditCtrl::Paint(Set s, HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text_[s]);
  SetBkColor(dc, back_[s]);
  // The returned brush is what the system paints the edit's background with.
  return reinterpret_cast<LRESULT>(brush_[s]);
}

LRESULT CColoredEditCtrl::OnCtlColorEdit(UINT, WPARAM wParam, LPARAM, BOOL&) {
  return Paint(kNormal, reinterpret_cast<HDC>(wParam));
}

LRESULT CColoredEditCtrl::OnCtlColorStatic(UINT, WPARAM wParam, LPARAM, BOOL&) {
  // An enabled edit that sends the static colour message is read-only, so it gets the read-only
  // set; a disabled edit gets the disabled set.
  return Paint(IsWindowEnabled() ? kReadOnly : kDisabled, reinterpret_cast<HDC>(wParam));
}

}  // namespace velk::corvane

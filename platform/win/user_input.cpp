/*
 * Simulates user input on Win32 controls by sending or posting the messages a real click,
 * keystroke or pick would produce. Most helpers first call Unreachable, then check the window
 * class, then change the control and tell its parent as the control would. They return an empty
 * string on success and a short reason otherwise. MouseAt, PostKey and PostText post into the
 * message queue instead, so their effects land only once messages are pumped.
 */
#include "platform/win/user_input.h"

#include "platform/win/common_controls.h"
#include "platform/win/message_queue.h"
#include "platform/win/window_internal.h"

namespace velk::win::user {

namespace {

// Compares window class names without regard to case, so a class name reported in any case still
// matches the expected class.
bool IsClass(HWND h, const wchar_t* cls) { return detail::EqualsNoCase(WindowClassName(h), cls); }

// Posts to the focused window or, if none has focus, to the active window. Key-down uses lParam 1
// and key-up uses a different fixed value.
void PostKeyMessage(UINT msg, UINT vk) {
  HWND f = GetFocus();
  if (!f) f = GetActiveWindow();
  PostMessageW(f, msg, vk, msg == WM_KEYUP ? static_cast<LPARAM>(0xC0000001) : 1);
}

}  // namespace

// Returns the first reason input could not reach h, or an empty string. The loop walks from h up
// through each GA_PARENT ancestor, so a control is reported disabled when any window above it is
// disabled, even if the control itself is enabled.
std::wstring Unreachable(HWND h) {
  if (!IsWindow(h)) return L"no such window";
  if (!IsWindowVisible(h)) return L"hidden";
  for (HWND w = h; w; w = GetAncestor(w, GA_PARENT))
    if (!IsWindowEnabled(w)) return L"disabled";
  return {};
}

std::wstring ClickButton(HWND button) {
  std::wstring why = Unreachable(button);
  if (!why.empty()) return why;
  if (!IsClass(button, WC_BUTTON)) return L"not a button";
  SendMessageW(button, BM_CLICK, 0, 0);
  return {};
}

std::wstring SetCheck(HWND button, bool checked) {
  std::wstring why = Unreachable(button);
  if (!why.empty()) return why;
  if (!IsClass(button, WC_BUTTON)) return L"not a button";
  // Clicks only when the state differs. Reading the state back afterwards reports a button whose
  // click did not land on the wanted state instead of claiming success.
  bool now = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (now == checked) return {};
  SendMessageW(button, BM_CLICK, 0, 0);
  if ((SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED) != checked)
    return L"the button did not change";
  return {};
}

std::wstring SetEditText(HWND edit, const std::wstring& text) {
  std::wstring why = Unreachable(edit);
  if (!why.empty()) return why;
  if (!IsClass(edit, WC_EDIT)) return L"not an edit";
  if (GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) return L"read-only";
  SetFocus(edit);
  // Selecting 0 to -1 selects all the text, so EM_REPLACESEL overwrites the whole contents. TRUE
  // makes the replacement undoable.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
  return {};
}

std::wstring Focus(HWND control) {
  std::wstring why = Unreachable(control);
  if (!why.empty()) return why;
  SetFocus(control);
  return {};
}

std::wstring SelectComboItem(HWND combo, int index) {
  std::wstring why = Unreachable(combo);
  if (!why.empty()) return why;
  if (!IsClass(combo, WC_COMBOBOX)) return L"not a combo box";
  // Both bounds are checked before touching the control. For example, index 3 on a four-item list
  // passes, while 4 returns "no item 4 (the list has 4)".
  int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  if (index < 0 || index >= n)
    return L"no item " + std::to_wstring(index) + L" (the list has " + std::to_wstring(n) + L")";
  SetFocus(combo);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // Read before CB_SETCURSEL, because afterwards the current selection would always equal index.
  // CBN_SELCHANGE is therefore sent only for a real change, while CBN_SELENDOK is sent every time.
  // Both are sent while the list is shown open.
  bool changed = SendMessageW(combo, CB_GETCURSEL, 0, 0) != index;
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (changed) detail::NotifyParentCommand(combo, CBN_SELCHANGE);
  detail::NotifyParentCommand(combo, CBN_SELENDOK);
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  return {};
}

std::wstring SelectComboText(HWND combo, const std::wstring& text) {
  // Only existence is checked here; reachability and class checks happen in SelectComboItem. The
  // search index -1 starts the search from the top of the list.
  if (!IsWindow(combo)) return L"no such window";
  LRESULT i = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(text.c_str()));
  if (i == CB_ERR) return L"no item \"" + text + L"\"";
  return SelectComboItem(combo, static_cast<int>(i));
}

std::wstring SelectListBoxItem(HWND list, int index) {
  std::wstring why = Unreachable(list);
  if (!why.empty()) return why;
  if (!IsClass(list, WC_LISTBOX)) return L"not a list box";
  int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  if (index < 0 || index >= n) return L"no item " + std::to_wstring(index);
  SetFocus(list);
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(list, GWL_STYLE));
  // In multiple or extended selection lists, the item's selected state is toggled. Otherwise it
  // becomes the single current selection. The parent hears LBN_SELCHANGE only when the list has
  // LBS_NOTIFY.
  if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
    BOOL sel = SendMessageW(list, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
    SendMessageW(list, LB_SETSEL, sel ? FALSE : TRUE, index);
  } else {
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  if (style & LBS_NOTIFY) detail::NotifyParentCommand(list, LBN_SELCHANGE);
  return {};
}

std::wstring ClickListViewItem(HWND list, int index, bool onCheckBox, bool ctrl, bool shift) {
  std::wstring why = Unreachable(list);
  if (!why.empty()) return why;
  if (!IsClass(list, WC_LISTVIEW)) return L"not a list view";
  int n = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  if (index < 0 || index >= n) return L"no row " + std::to_wstring(index);
  RECT r{};
  // On input, LVM_GETITEMRECT reads which part of the item to measure from r.left. A check-box
  // click aims at the middle of the state icon's span, and any other click aims one pixel inside
  // the label's left edge. Both are vertically centred on the row.
  r.left = onCheckBox ? LVIR_ICON : LVIR_LABEL;
  SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  POINT p{onCheckBox ? (kListViewStateIconLeft + kListViewStateIconRight) / 2 : r.left + 1,
          (r.top + r.bottom) / 2};
  WPARAM keys = MK_LBUTTON | (ctrl ? MK_CONTROL : 0) | (shift ? MK_SHIFT : 0);
  // Ctrl and shift are set for the click and cleared afterwards, whatever their state was before
  // the call. The button-up message keeps the modifier flags but drops MK_LBUTTON.
  SetKeyState(VK_CONTROL, ctrl);
  SetKeyState(VK_SHIFT, shift);
  SendMessageW(list, WM_LBUTTONDOWN, keys,
               MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  SendMessageW(list, WM_LBUTTONUP, keys & ~MK_LBUTTON,
               MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  SetKeyState(VK_CONTROL, false);
  SetKeyState(VK_SHIFT, false);
  return {};
}

std::wstring SelectTab(HWND tab, int index) {
  std::wstring why = Unreachable(tab);
  if (!why.empty()) return why;
  if (!IsClass(tab, WC_TABCONTROL)) return L"not a tab control";
  int n = static_cast<int>(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
  if (index < 0 || index >= n) return L"no tab " + std::to_wstring(index);
  // The user clicks the middle of the tab, where the control shows it.
  RECT r{}, client{};
  SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  GetClientRect(tab, &client);
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  // Refuses a tab whose centre lies outside the client area, where a user could not click it. For
  // example, a centre x of 420 in a client area 400 wide returns "tab N is out of view".
  if (x < client.left || x >= client.right || y < client.top || y >= client.bottom)
    return L"tab " + std::to_wstring(index) + L" is out of view";
  const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
  SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(tab, WM_LBUTTONUP, 0, at);
  return {};
}

std::wstring SelectTreeItem(HWND tree, HTREEITEM item) {
  std::wstring why = Unreachable(tree);
  if (!why.empty()) return why;
  if (!IsClass(tree, WC_TREEVIEW)) return L"not a tree view";
  SetFocus(tree);
  // Selection goes through TVGN_CARET, the caret item. The parent gets NM_CLICK only after the
  // control accepts the item.
  if (!SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)))
    return L"the item was not selected";
  NMHDR nm;
  detail::NotifyParent(tree, &nm, static_cast<UINT>(NM_CLICK));
  return {};
}

std::wstring MoveTrackBar(HWND track, int position) {
  std::wstring why = Unreachable(track);
  if (!why.empty()) return why;
  if (!IsClass(track, TRACKBAR_CLASS)) return L"not a track bar";
  SetFocus(track);
  SendMessageW(track, TBM_SETPOS, TRUE, position);
  // Reads the position back instead of reusing the argument, so the parent's scroll messages
  // report what the bar actually holds. The sequence sent is thumb-track, thumb-position, then
  // end-track, as WM_VSCROLL for TBS_VERT bars and WM_HSCROLL otherwise.
  int pos = static_cast<int>(SendMessageW(track, TBM_GETPOS, 0, 0));
  HWND parent = GetParent(track);
  UINT msg = (GetWindowLongPtrW(track, GWL_STYLE) & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(parent, msg, MAKEWPARAM(TB_THUMBTRACK, static_cast<WORD>(pos)),
               reinterpret_cast<LPARAM>(track));
  SendMessageW(parent, msg, MAKEWPARAM(TB_THUMBPOSITION, static_cast<WORD>(pos)),
               reinterpret_cast<LPARAM>(track));
  SendMessageW(parent, msg, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(track));
  return {};
}

std::wstring ClickAt(HWND h, POINT p, bool right) {
  std::wstring why = Unreachable(h);
  if (!why.empty()) return why;
  // p is in h's client coordinates. Each coordinate is truncated to 16 bits when packed into
  // lParam.
  LPARAM lp = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
  SendMessageW(h, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, lp);
  SendMessageW(h, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, lp);
  return {};
}

// Moves the real cursor, then targets the capture window or, if none, the window under the point.
// Returns nullptr when no window is found.
HWND MouseAt(UINT msg, POINT screen, WPARAM keys) {
  SetCursorPos(screen.x, screen.y);
  HWND target = GetCapture();
  if (!target) {
    target = WindowFromPoint(screen);
    if (!target) return nullptr;
    LRESULT hit =
        SendMessageW(target, WM_NCHITTEST, 0,
                     MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    if (hit != HTCLIENT) {
      // Client and non-client mouse messages lie the same distance apart. WM_MOUSEMOVE is 0x200
      // and WM_NCMOUSEMOVE is 0xA0, so WM_LBUTTONDOWN 0x201 maps to WM_NCLBUTTONDOWN 0xA1. The
      // hit-test code goes in wParam and screen coordinates in lParam.
      UINT nc = msg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
      PostMessageW(target, nc, static_cast<WPARAM>(hit),
                   MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
      return target;
    }
  }
  POINT p = screen;
  ScreenToClient(target, &p);
  // Client-area messages get client coordinates and the caller's key flags. A captured window gets
  // them even when the point is outside it.
  PostMessageW(target, msg, keys, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  return target;
}

// Modifiers go down before the key and come up after it, in reverse order.
void PostKey(UINT vk, bool shift, bool ctrl) {
  if (shift) PostKeyMessage(WM_KEYDOWN, VK_SHIFT);
  if (ctrl) PostKeyMessage(WM_KEYDOWN, VK_CONTROL);
  PostKeyMessage(WM_KEYDOWN, vk);
  PostKeyMessage(WM_KEYUP, vk);
  if (ctrl) PostKeyMessage(WM_KEYUP, VK_CONTROL);
  if (shift) PostKeyMessage(WM_KEYUP, VK_SHIFT);
}

// Characters that KeyForChar maps become key strokes, with shift where needed. Any other character
// is posted as WM_CHAR to the focused window or the active window.
void PostText(const std::wstring& text) {
  for (wchar_t c : text) {
    UINT vk = 0;
    bool shift = false;
    if (KeyForChar(c, &vk, &shift)) {
      PostKey(vk, shift, false);
    } else {
      HWND f = GetFocus();
      PostMessageW(f ? f : GetActiveWindow(), WM_CHAR, static_cast<WPARAM>(c), 1);
    }
  }
}

std::wstring PressHelp(HWND h) {
  std::wstring why = Unreachable(h);
  if (!why.empty()) return why;
  SetFocus(h);
  // Only the key-down of F1 is sent, synchronously, to h after focusing it.
  SendMessageW(h, WM_KEYDOWN, VK_F1, 1);
  return {};
}

}  // namespace velk::win::user

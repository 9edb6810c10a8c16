/*
 * Paints a window and its visible descendants into a DC, reproducing the standard controls from
 * their class, style and the state they report through messages. PaintWindow takes the DC's
 * current viewport origin and passes it to PaintTree. PaintTree paints a window, then recurses
 * into each visible child with the origin moved by the child's offset in its parent, so children
 * draw over their parent. PaintOne chooses a painter by class name, and windows of any other class
 * copy their own pixels. WriteWindowPng paints into a memory bitmap of the window's size and saves
 * it with WriteBitmapPng.
 */
#include "platform/win/painting.h"

#include <algorithm>
#include <vector>

#include "platform/win/common_controls.h"
#include "platform/win/window_internal.h"

namespace velk::win {
namespace {

using detail::EqualsNoCase;

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)); }

// The window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  HWND parent = GetParent(h);
  // Only child windows are translated into the parent's client coordinates; any other window keeps
  // its screen rectangle.
  if (parent && (StyleOf(h) & WS_CHILD)) {
    POINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, parent, pts, 2);
    r = {pts[0].x, pts[0].y, pts[1].x, pts[1].y};
  }
  return r;
}

// Draws on one line with a transparent background, so whatever was filled beneath shows through.
// The DC's background mode and text colour are left changed.
void Text(HDC dc, const std::wstring& text, RECT r, UINT format, COLORREF color) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_SINGLELINE);
}

COLORREF TextColor(HWND h) {
  // Disabled controls draw their text in the grey-text colour.
  return GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
}

void PaintButton(HWND h, HDC dc, const RECT& r) {
  DWORD style = StyleOf(h), type = style & BS_TYPEMASK;
  std::wstring text = WindowText(h);
  // For owner-draw buttons the parent paints through WM_DRAWITEM, and nothing is drawn here.
  if (type == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    dis.itemAction = ODA_DRAWENTIRE;
    LRESULT state = SendMessageW(h, BM_GETSTATE, 0, 0);
    if (state & BST_PUSHED) dis.itemState |= ODS_SELECTED;
    if (!IsWindowEnabled(h)) dis.itemState |= ODS_DISABLED;
    if (GetFocus() == h) dis.itemState |= ODS_FOCUS;
    dis.hwndItem = h;
    dis.hDC = dc;
    GetClientRect(h, &dis.rcItem);
    if (HWND parent = GetParent(h))
      SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID),
                   reinterpret_cast<LPARAM>(&dis));
    return;
  }
  RECT box = r;
  if (type == BS_GROUPBOX) {
    // The frame starts 6 pixels down so the caption sits across its top edge. The caption's cell
    // is filled with the button face to break the line, and it runs 4 pixels past the text width.
    RECT frame{r.left, r.top + 6, r.right, r.bottom};
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
    SIZE e{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &e);
    if (!text.empty()) {
      RECT label{r.left + 6, r.top, r.left + 10 + e.cx, r.top + 13};
      FillRect(dc, &label, GetSysColorBrush(COLOR_BTNFACE));
      label.left += 2;
      Text(dc, text, label, DT_LEFT, TextColor(h));
    }
    return;
  }
  if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
      type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
    // The check box or radio mark is a 13-pixel square centred vertically (mid - 6 to mid + 7).
    // The caption starts 17 pixels in, which leaves a 4-pixel gap.
    int mid = (r.top + r.bottom) / 2;
    RECT mark{r.left, mid - 6, r.left + 13, mid + 7};
    UINT state = (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) ? DFCS_BUTTONRADIO
                                                                        : DFCS_BUTTONCHECK;
    // Only BST_CHECKED draws a mark, so an indeterminate 3-state box is drawn unchecked.
    if (SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED) state |= DFCS_CHECKED;
    if (!IsWindowEnabled(h)) state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &mark, DFC_BUTTON, state);
    RECT label{r.left + 17, r.top, r.right, r.bottom};
    Text(dc, text, label, DT_LEFT | DT_VCENTER, TextColor(h));
    return;
  }
  // Every other button type, including the default push button, is drawn as a push button.
  UINT state = DFCS_BUTTONPUSH;
  const bool pushed = (SendMessageW(h, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  if (pushed) state |= DFCS_PUSHED;
  DrawFrameControl(dc, &box, DFC_BUTTON, state);
  // A picture (BM_SETIMAGE) in the middle, or before the caption when the button has one too;
  // a pushed button shows it a pixel down and right.
  auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(h, BM_GETIMAGE, IMAGE_BITMAP, 0));
  BITMAP info{};
  if (bitmap && GetObjectW(bitmap, sizeof info, &info) && info.bmWidth > 0) {
    // The picture is centred when there is no caption or the style asks for an image only. For a
    // box from 0 to 80 and a 16-pixel bitmap, x = (0 + 80 - 16) / 2 = 32. Otherwise it sits 4
    // pixels from the left, and the caption is centred in the space after it.
    const bool alone = text.empty() || (style & (BS_BITMAP | BS_ICON));
    int x = alone ? (box.left + box.right - info.bmWidth) / 2 : box.left + 4;
    int y = (box.top + box.bottom - info.bmHeight) / 2;
    if (pushed) ++x, ++y;
    // Blits through a temporary memory DC. The old object is selected back before DeleteDC so the
    // bitmap is not deleted along with the DC.
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    if (alone) return;
    box.left = x + info.bmWidth;
  }
  Text(dc, text, box, DT_CENTER | DT_VCENTER, TextColor(h));
}

void PaintField(HWND h, HDC dc, const RECT& r, const std::wstring& text, bool arrow) {
  // A read-only edit gets the button-face fill, as a disabled field does, but its text colour
  // still follows only the enabled state.
  bool enabled = IsWindowEnabled(h) &&
                 !(EqualsNoCase(WindowClassName(h), WC_EDIT) && (StyleOf(h) & ES_READONLY));
  FillRect(dc, &r, GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
  FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  // The text keeps 3 pixels clear on each side, or 17 on the right to make room for the drop
  // arrow.
  RECT inner{r.left + 3, r.top, r.right - (arrow ? 17 : 3), r.bottom};
  Text(dc, text, inner, DT_LEFT | DT_VCENTER, TextColor(h));
  if (arrow) {
    // The arrow button is 15 pixels wide inside the frame. The triangle is 6 pixels wide and 3
    // tall, centred in it.
    RECT button{r.right - 16, r.top + 1, r.right - 1, r.bottom - 1};
    DrawFrameControl(dc, &button, DFC_BUTTON, DFCS_BUTTONPUSH);
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    POINT tri[] = {{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Both the brush and the pen are restored afterwards, so the caller's DC selection is
    // unchanged.
    HGDIOBJ oldBrush = SelectObject(dc, black);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Polygon(dc, tri, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
  }
}

std::wstring ComboText(HWND h) {
  LRESULT sel = SendMessageW(h, CB_GETCURSEL, 0, 0);
  // With no selection (a negative result) the window's own text is shown. An invalid text length
  // shows nothing.
  if (sel < 0) return WindowText(h);
  LRESULT n = SendMessageW(h, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
  if (n < 0) return L"";
  // One extra character leaves room for the terminator written by CB_GETLBTEXT, and is trimmed off
  // afterwards.
  std::wstring t(static_cast<std::size_t>(n) + 1, L'\0');
  SendMessageW(h, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<std::size_t>(n));
  return t;
}

void PaintTrackBar(HWND h, HDC dc, const RECT& r) {
  int low = static_cast<int>(SendMessageW(h, TBM_GETRANGEMIN, 0, 0));
  int high = static_cast<int>(SendMessageW(h, TBM_GETRANGEMAX, 0, 0));
  int pos = static_cast<int>(SendMessageW(h, TBM_GETPOS, 0, 0));
  int mid = (r.top + r.bottom) / 2;
  RECT channel{r.left + 8, mid - 2, r.right - 8, mid + 2};
  FillRect(dc, &channel, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &channel, GetSysColorBrush(COLOR_BTNSHADOW));
  int span = channel.right - channel.left;
  // The thumb is placed linearly along the channel. For a range of 0 to 100, pos 25 and a
  // 200-pixel channel, x = left + 50. The product is computed in long long to avoid overflow, and
  // an empty or inverted range puts the thumb at the left end.
  int x =
      channel.left +
      (high > low ? static_cast<int>(static_cast<long long>(pos - low) * span / (high - low)) : 0);
  // The thumb is 11 pixels wide and 18 tall, centred on x and on the channel.
  RECT thumb{x - 5, mid - 9, x + 6, mid + 9};
  DrawFrameControl(dc, &thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
}

// The tabs where the control lays them out (rows or one run), the selected one raised and
// joined to the page's frame.
void PaintTabs(HWND h, HDC dc, const RECT& r) {
  // Each tab row is taken as 20 pixels, and the page frame starts below all rows. At least one row
  // is assumed even when the control reports none.
  const int rows = std::max(1, static_cast<int>(SendMessageW(h, TCM_GETROWCOUNT, 0, 0)));
  RECT body{r.left, r.top + 20 * rows, r.right, r.bottom};
  FrameRect(dc, &body, GetSysColorBrush(COLOR_BTNSHADOW));
  int count = static_cast<int>(SendMessageW(h, TCM_GETITEMCOUNT, 0, 0));
  int sel = static_cast<int>(SendMessageW(h, TCM_GETCURSEL, 0, 0));
  for (int i = 0; i < count; ++i) {
    // Captions longer than 127 characters are cut to fit the buffer.
    wchar_t buf[128] = L"";
    TCITEMW item;
    item.mask = TCIF_TEXT;
    item.pszText = buf;
    item.cchTextMax = 128;
    SendMessageW(h, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    RECT place{};
    if (!SendMessageW(h, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&place)))
      continue;
    // Item rectangles are offset by the client rectangle's corner. Unselected tabs start 2 pixels
    // lower so the selected one stands raised, and every tab extends 1 pixel down to overlap the
    // page frame.
    RECT tab{r.left + place.left, r.top + place.top + (i == sel ? 0 : 2), r.left + place.right,
             r.top + place.bottom + 1};
    FillRect(dc, &tab, GetSysColorBrush(i == sel ? COLOR_WINDOW : COLOR_BTNFACE));
    FrameRect(dc, &tab, GetSysColorBrush(COLOR_BTNSHADOW));
    Text(dc, buf, tab, DT_CENTER | DT_VCENTER, GetSysColor(COLOR_BTNTEXT));
  }
}

void PaintOne(HWND h, HDC dc) {
  RECT r{};
  GetClientRect(h, &r);
  std::wstring cls = WindowClassName(h);
  DWORD style = StyleOf(h);
  if (EqualsNoCase(cls, WC_BUTTON)) {
    PaintButton(h, dc, r);
  } else if (EqualsNoCase(cls, WC_STATIC)) {
    // A static control's alignment comes from its SS type. Any type other than centre or right,
    // including image types, is drawn as left-aligned text.
    UINT align = (style & SS_TYPEMASK) == SS_CENTER  ? DT_CENTER
                 : (style & SS_TYPEMASK) == SS_RIGHT ? DT_RIGHT
                                                     : DT_LEFT;
    Text(dc, WindowText(h), r, align, TextColor(h));
  } else if (EqualsNoCase(cls, WC_EDIT)) {
    PaintField(h, dc, r, WindowText(h), false);
  } else if (EqualsNoCase(cls, WC_COMBOBOX)) {
    // A combo box is drawn as its closed field only, at most 21 pixels tall.
    RECT field{r.left, r.top, r.right, r.top + std::min<LONG>(r.bottom - r.top, 21)};
    PaintField(h, dc, field, ComboText(h), true);
  } else if (EqualsNoCase(cls, TRACKBAR_CLASS)) {
    PaintTrackBar(h, dc, r);
  } else if (EqualsNoCase(cls, WC_TABCONTROL)) {
    PaintTabs(h, dc, r);
  } else {
    // Any other window shows its own pixels once the paint that is due has been done; one
    // that never drew shows the button face.
    UpdateWindow(h);
    if (!CopyWindowPixels(h, dc, 0, 0)) FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  }
}

void PaintTree(HWND h, HDC dc, POINT origin) {
  POINT old{};
  // Sets this window's origin and keeps the previous one, which is restored at the end so the
  // caller sees the DC unchanged.
  SetViewportOrgEx(dc, origin.x, origin.y, &old);
  PaintOne(h, dc);
  // Children are painted in GetWindow order, each after the one before. A hidden child is skipped
  // together with its whole subtree.
  for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    RECT cr = RectInParent(c);
    PaintTree(c, dc, {origin.x + cr.left, origin.y + cr.top});
  }
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

}  // namespace

void PaintWindow(HWND h, HDC dc) {
  if (!IsWindow(h)) return;
  POINT origin{};
  // Reads the current origin by setting it to 0 and putting it back, so the tree is painted
  // relative to whatever origin the caller set.
  SetViewportOrgEx(dc, 0, 0, &origin);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  PaintTree(h, dc, origin);
}

bool WriteWindowPng(HWND h, const std::string& path) {
  if (!IsWindow(h)) return false;
  RECT r{};
  GetWindowRect(h, &r);
  // The bitmap takes the window rectangle's size. A missing or empty window returns false without
  // writing anything.
  int w = r.right - r.left, ht = r.bottom - r.top;
  if (w <= 0 || ht <= 0) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, ht);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, w, ht};
  // The background is filled with the button face first, so any area no painter touches is not
  // left black.
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  PaintWindow(h, dc);
  // The bitmap is deselected and the DC deleted before saving; the bitmap is deleted afterwards
  // whether or not the write succeeded.
  SelectObject(dc, old);
  DeleteDC(dc);
  bool ok = WriteBitmapPng(bmp, path);
  DeleteObject(bmp);
  return ok;
}

}  // namespace velk::win

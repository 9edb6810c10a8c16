// Device contexts: colours, modes, origin and selections, saved states, text measures, and the
// windows' own pixels that a window's DC draws on.
#include "platform/win/gdi.h"

#include <algorithm>

#include "platform/com/text.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/window_internal.h"

using namespace velk::win::gdi;  // NOLINT(google-build-using-namespace)

namespace {

// Every live DC, keyed by its handle value. The map is allocated once and never destroyed, so
// lookups keep working for as long as the process runs.
std::map<std::uintptr_t, DeviceContext>& Dcs() {
  static auto* m = new std::map<std::uintptr_t, DeviceContext>();
  return *m;
}

// Each window's own pixels, keyed by window handle. WindowSurface creates an entry on first use,
// and DropWindowPixels removes it.
std::map<std::uintptr_t, std::shared_ptr<Pixels>>& WindowSurfaces() {
  static auto* m = new std::map<std::uintptr_t, std::shared_ptr<Pixels>>();
  return *m;
}

// Gives the colour of the window's class background brush. It gives CLR_INVALID when the window is
// unknown or its class has no brush, and BeginPaint then skips erasing.
COLORREF ClassBackground(HWND h) {
  velk::win::detail::WindowPtr w = velk::win::detail::Find(h);
  if (!w) return CLR_INVALID;
  velk::win::detail::WindowClassRecord* c = velk::win::detail::FindClass(w->className.c_str());
  return c && c->background ? velk::win::BrushColor(c->background) : CLR_INVALID;
}

// The window's own pixels at its client size, made on first use in its class's background
// colour (button face without one); a resized window keeps what still fits.
Pixels* WindowSurface(HWND h) {
  RECT client{};
  if (!GetClientRect(h, &client)) return nullptr;
  int w = client.right, ht = client.bottom;
  auto& surfaces = WindowSurfaces();
  // operator[] inserts an empty slot on the first lookup, which the code below then fills.
  auto& slot = surfaces[reinterpret_cast<std::uintptr_t>(h)];
  // A surface already at the client size is reused as is; any size change builds a new one.
  if (slot && slot->width == w && slot->height == ht) return slot.get();
  COLORREF bg = ClassBackground(h);
  if (bg == CLR_INVALID) bg = GetSysColor(COLOR_BTNFACE);
  auto fresh = NewPixels(w, ht);
  // COLORREF keeps red in the low byte, but pixels keep it in bits 16–23, so red and blue swap
  // places. For example, RGB(0x12,0x34,0x56) is 0x00563412 and becomes 0x00123456.
  std::uint32_t fill = ((bg & 0xFF) << 16) | (bg & 0xFF00) | ((bg >> 16) & 0xFF);
  std::fill(fresh->data.begin(), fresh->data.end(), fill);
  // Copies the overlapping top-left block. Going from 100x50 to 80x60 keeps 80x50 of the old
  // pixels and leaves the last 10 rows in the background colour.
  if (slot)
    for (int y = 0; y < std::min(ht, slot->height); ++y)
      for (int x = 0; x < std::min(w, slot->width); ++x)
        fresh->data[static_cast<std::size_t>(y) * w + x] =
            slot->data[static_cast<std::size_t>(y) * slot->width + x];
  slot = fresh;
  return slot.get();
}

}  // namespace

namespace velk::win::gdi {

// Gives null for handles never issued or already released. The pointer stays valid until that DC's
// entry is erased.
DeviceContext* FindDc(HDC dc) {
  auto& m = Dcs();
  auto it = m.find(reinterpret_cast<std::uintptr_t>(dc));
  return it == m.end() ? nullptr : &it->second;
}

// A window DC draws on its window's surface. A DC from GetDC(nullptr) or for a destroyed window
// has none. A memory DC draws on the bitmap selected into it, and without one, drawing calls find
// no pixels and do nothing.
Pixels* SurfaceOf(DeviceContext* d) {
  if (!d) return nullptr;
  if (!d->memory) return d->hwnd && IsWindow(d->hwnd) ? WindowSurface(d->hwnd) : nullptr;
  auto it = d->selected.find(Kind::Bitmap);
  if (it == d->selected.end()) return nullptr;
  GdiObject* o = FindObject(it->second);
  return o && o->pixels ? o->pixels.get() : nullptr;
}

}  // namespace velk::win::gdi

// A DC holds one object per kind. The return is the previous handle of that kind, or null when
// none was selected, because operator[] then inserts null.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  DeviceContext* d = FindDc(dc);
  GdiObject* o = FindObject(obj);
  if (!d || !o) return nullptr;
  HGDIOBJ old = d->selected[o->kind];
  d->selected[o->kind] = obj;
  return old;
}

// Handles come from a counter and are never reused. Each call makes a fresh DC with default state,
// which stays in the map until ReleaseDC or DeleteDC. A null window gives a DC with no pixels.
HDC GetDC(HWND h) {
  static std::uintptr_t next = 0x80000;
  if (h && !IsWindow(h)) return nullptr;
  std::uintptr_t k = next;
  next += 4;
  DeviceContext d;
  d.hwnd = h;
  Dcs()[k] = d;
  return reinterpret_cast<HDC>(k);
}

// The window argument is ignored. The result is 1 only if the handle was live.
int ReleaseDC(HWND, HDC dc) { return Dcs().erase(reinterpret_cast<std::uintptr_t>(dc)) ? 1 : 0; }

// The colour and mode setters return the previous value, or a failure value for an unknown DC.
COLORREF SetTextColor(HDC dc, COLORREF color) {
  DeviceContext* d = FindDc(dc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->text;
  d->text = color;
  return old;
}
COLORREF GetTextColor(HDC dc) {
  DeviceContext* d = FindDc(dc);
  return d ? d->text : CLR_INVALID;
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
  DeviceContext* d = FindDc(dc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->bk;
  d->bk = color;
  return old;
}
COLORREF GetBkColor(HDC dc) {
  DeviceContext* d = FindDc(dc);
  return d ? d->bk : CLR_INVALID;
}
// Any mode other than TRANSPARENT or OPAQUE is refused with 0, leaving the current mode as it was.
int SetBkMode(HDC dc, int mode) {
  DeviceContext* d = FindDc(dc);
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = d->bkMode;
  d->bkMode = mode;
  return old;
}
int GetBkMode(HDC dc) {
  DeviceContext* d = FindDc(dc);
  return d ? d->bkMode : 0;
}

// The text's advance in the dialog font, in whole pixels; the cell is 13 high.
BOOL GetTextExtentPoint32W(HDC, LPCWSTR text, int count, SIZE* size) {
  // The DC is ignored. A count of 0 gives width 0 even when text is null.
  if (!size || (!text && count > 0) || count < 0) return FALSE;
  size->cx = count > 0 ? velk::win::gdi::DialogTextWidth(
                             velk::ToUtf8(std::wstring_view(text, static_cast<std::size_t>(count))))
                       : 0;
  size->cy = 13;
  return TRUE;
}

// The given DC is ignored. The new DC has no window and is flagged memory, so SurfaceOf looks for
// its selected bitmap.
HDC CreateCompatibleDC(HDC) {
  HDC dc = GetDC(nullptr);
  if (DeviceContext* d = FindDc(dc)) d->memory = true;
  return dc;
}

BOOL DeleteDC(HDC dc) { return Dcs().erase(reinterpret_cast<std::uintptr_t>(dc)) ? TRUE : FALSE; }

int SaveDC(HDC dc) {
  DeviceContext* d = FindDc(dc);
  if (!d) return 0;
  // Pushes a copy of the DcState part of the DC. The result is the new stack depth, which is 1
  // after the first save.
  d->saved.push_back(static_cast<const DcState&>(*d));
  return static_cast<int>(d->saved.size());
}

// A positive saved picks that 1-based entry, and a negative one counts back from the newest, so -1
// is the last. With three saves, RestoreDC(dc, 2) applies saved[1] and leaves one entry. A value
// below -n wraps to a large index and fails the range check.
BOOL RestoreDC(HDC dc, int saved) {
  DeviceContext* d = FindDc(dc);
  if (!d || d->saved.empty()) return FALSE;
  std::size_t n = d->saved.size();
  std::size_t index =
      saved < 0 ? n + static_cast<std::size_t>(saved) : static_cast<std::size_t>(saved) - 1;
  if (saved == 0 || index >= n) return FALSE;
  static_cast<DcState&>(*d) = d->saved[index];
  d->saved.resize(index);
  return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  DeviceContext* d = FindDc(dc);
  if (!d) return FALSE;
  if (old) *old = d->origin;
  // Every later drawing call adds this origin: Canvas translates by it, and SetPixel and GetPixel
  // add it.
  d->origin = {x, y};
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  if (!FindDc(dc)) return 0;
  // Reports a fixed 96 pixels per inch for both axes and 0 for any other capability.
  if (index == LOGPIXELSX || index == LOGPIXELSY) return 96;
  return 0;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* tm) {
  if (!FindDc(dc) || !tm) return FALSE;
  // The height of 13 is ascent 10 plus descent 3, the same cell and baseline that ShowText draws
  // with. Only these fields are written.
  tm->tmHeight = 13;
  tm->tmAscent = 10;
  tm->tmDescent = 3;
  tm->tmAveCharWidth = 6;  // the dialog font's, as the dialog base unit says
  tm->tmMaxCharWidth = velk::win::gdi::DialogTextWidth("W");
  return TRUE;
}

namespace velk::win::detail {

// The window's next WindowSurface call starts again from its class background.
void DropWindowPixels(HWND h) { WindowSurfaces().erase(reinterpret_cast<std::uintptr_t>(h)); }

}  // namespace velk::win::detail

HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
  velk::win::detail::WindowPtr w = velk::win::detail::Find(h);
  if (!w || !ps) return nullptr;
  // The whole client area is treated as invalid. Painting clears the pending flag and erases all
  // of rcPaint.
  w->needsPaint = false;
  HDC dc = GetDC(h);
  *ps = PAINTSTRUCT{};
  ps->hdc = dc;
  GetClientRect(h, &ps->rcPaint);
  COLORREF bg = ClassBackground(h);
  // The fill happens only when the class has a background and WM_ERASEBKGND returns nonzero. The
  // temporary brush is deleted straight after use.
  if (bg != CLR_INVALID && SendMessageW(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0)) {
    HBRUSH brush = CreateSolidBrush(bg);
    FillRect(dc, &ps->rcPaint, brush);
    DeleteObject(brush);
  }
  return dc;
}

// Fails for a null ps or a DC that was already released.
BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) { return ps && ReleaseDC(h, ps->hdc) ? TRUE : FALSE; }

namespace velk::win {

bool HasWindowPixels(HWND h) {
  // True only once a window DC has drawn on (or read from) the window and its pixels have not been
  // dropped.
  return IsWindow(h) && WindowSurfaces().count(reinterpret_cast<std::uintptr_t>(h)) > 0;
}

bool CopyWindowPixels(HWND h, HDC dc, int x, int y) {
  if (!HasWindowPixels(h)) return false;
  // A temporary window DC serves as the BitBlt source for the whole client area, placed at (x, y)
  // in dc.
  HDC window = GetDC(h);
  RECT r{};
  GetClientRect(h, &r);
  BitBlt(dc, x, y, r.right, r.bottom, window, 0, 0, SRCCOPY);
  ReleaseDC(h, window);
  return true;
}

PaintColors QueryControlColors(HWND control) {
  PaintColors pc;
  if (!IsWindow(control)) return pc;
  HWND parent = GetParent(control);
  std::wstring cls = WindowClassName(control);
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
  // The message follows the control's class and style. A read-only or disabled edit, and any
  // button that is not a push button, get WM_CTLCOLORSTATIC; an unknown class also gets
  // WM_CTLCOLORSTATIC.
  UINT msg = WM_CTLCOLORSTATIC;
  if (detail::EqualsNoCase(cls, WC_EDIT)) {
    bool editable = !(style & ES_READONLY) && IsWindowEnabled(control);
    msg = editable ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
  } else if (detail::EqualsNoCase(cls, WC_LISTBOX)) {
    msg = WM_CTLCOLORLISTBOX;
  } else if (detail::EqualsNoCase(cls, WC_BUTTON)) {
    DWORD type = style & BS_TYPEMASK;
    msg = (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC;
  } else if (detail::EqualsNoCase(cls, WC_DIALOG)) {
    msg = WM_CTLCOLORDLG;
  }
  // A fresh DC starts from default colours, so the values read back below are the defaults plus
  // whatever the handler set.
  HDC dc = GetDC(control);
  LRESULT r = parent ? SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc),
                                    reinterpret_cast<LPARAM>(control))
                     : reinterpret_cast<LRESULT>(detail::DefaultControlColors(msg, dc));
  // A parent that returns 0 (no brush) falls back to the default colours as well.
  if (!r) r = reinterpret_cast<LRESULT>(detail::DefaultControlColors(msg, dc));
  pc.text = GetTextColor(dc);
  pc.background = GetBkColor(dc);
  pc.bkMode = GetBkMode(dc);
  pc.brush = reinterpret_cast<HBRUSH>(r);
  pc.brushColor = BrushColor(pc.brush);
  ReleaseDC(control, dc);
  return pc;
}

}  // namespace velk::win

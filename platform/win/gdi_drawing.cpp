// Drawing on a DC's pixels: rectangles, ellipses, polygons, lines, pixels, text and the
// frames and edges of controls.
#include "platform/win/gdi.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/com/text.h"

#include "platform/win/gdi_internal.h"

using namespace velk::win::gdi;  // NOLINT(google-build-using-namespace)

namespace {

// A cairo context over the DC's bitmap, moved by the DC's origin, drawing without smoothing so
// that lines and fills land on whole pixels as the system's would.
struct Canvas {
  // Both stay null when the DC has no pixels; callers test the Canvas with operator bool before
  // drawing.
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  explicit Canvas(DeviceContext* d) {
    Pixels* px = SurfaceOf(d);
    if (!px || px->width <= 0 || px->height <= 0) return;
    // Wraps the Pixels vector in place with no copy, one 0x00RRGGBB word per pixel and a stride of
    // width*4, so cairo writes straight into the DC's pixels.
    surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px->data.data()),
                                                  CAIRO_FORMAT_RGB24, px->width, px->height,
                                                  px->width * 4);
    cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, d->origin.x, d->origin.y);
  }
  ~Canvas() {
    if (cr) cairo_destroy(cr);
    if (surface) {
      // The flush makes sure all of cairo's drawing has reached the pixel data before the surface
      // goes away.
      cairo_surface_flush(surface);
      cairo_surface_destroy(surface);
    }
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  explicit operator bool() const { return cr != nullptr; }
  // COLORREF holds red in the low byte and blue in bits 16–23.
  void Color(COLORREF c) {
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         ((c >> 16) & 0xFF) / 255.0);
  }
};

// Drawing and DialogTextWidth both use this face and size, so measured widths match drawn text.
void SelectDialogFont(cairo_t* cr) {
  cairo_select_font_face(cr, kDialogFontFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kDialogFontPixels);
}

// Gives null when no object of that kind is selected or its handle no longer resolves.
GdiObject* Selected(DeviceContext* d, Kind kind) {
  auto it = d->selected.find(kind);
  return it == d->selected.end() ? nullptr : FindObject(it->second);
}

// The DC's pen, or the default one-pixel black pen.
bool PenOf(DeviceContext* d, COLORREF* color, int* width, int* style) {
  GdiObject* p = Selected(d, Kind::Pen);
  *color = p ? p->color : RGB(0, 0, 0);
  *width = p ? std::max(1, p->penWidth) : 1;
  *style = p ? p->penStyle : PS_SOLID;
  // False for a PS_NULL pen, so no outline is drawn. A pen width of 0 is drawn as 1 pixel.
  return *style != PS_NULL;
}

void Stroke(Canvas& c, DeviceContext* d) {
  COLORREF color;
  int width, style;
  // Clears the path when there is no pen, so the next shape does not inherit this one's outline.
  if (!PenOf(d, &color, &width, &style)) {
    cairo_new_path(c.cr);
    return;
  }
  c.Color(color);
  cairo_set_line_width(c.cr, width);
  // Dashes are 6 on and 3 off; dots are 1 on and 1 off. Any other style strokes solid.
  if (style == PS_DASH) {
    double dash[] = {6.0, 3.0};
    cairo_set_dash(c.cr, dash, 2, 0);
  } else if (style == PS_DOT) {
    double dash[] = {1.0, 1.0};
    cairo_set_dash(c.cr, dash, 2, 0);
  }
  cairo_stroke(c.cr);
  // Resets the dash so later strokes on this canvas are solid.
  cairo_set_dash(c.cr, nullptr, 0, 0);
}

void FillAndStroke(Canvas& c, DeviceContext* d) {
  COLORREF brush = BrushOf(d);
  // A brush whose colour is CLR_INVALID fills nothing.
  if (brush != CLR_INVALID) {
    c.Color(brush);
    // Keeps the path after filling so Stroke can outline the same shape.
    cairo_fill_preserve(c.cr);
  }
  Stroke(c, d);
}

// The interior of a polygon (even-odd): on each pixel row y, the pixels from the first whole x
// at or right of where an edge crosses the row to the last whole x at or left of the next
// crossing; an edge counts for rows from its upper end up to, not including, its lower end.
void FillPolygon(HDC dc, DeviceContext* d, const POINT* points, int count) {
  COLORREF brush = BrushOf(d);
  if (brush == CLR_INVALID) return;
  // Example: the triangle (0,0),(4,4),(0,4) covers rows 0 to 3. The horizontal edge is skipped,
  // the slanted edge crosses row 2 at x=2, and the left edge crosses it at 0, so pixels 0..2 are
  // set. Row 4 is excluded.
  int top = points[0].y, bottom = points[0].y;
  for (int i = 1; i < count; ++i) {
    top = std::min<int>(top, points[i].y);
    bottom = std::max<int>(bottom, points[i].y);
  }
  for (int y = top; y < bottom; ++y) {
    std::vector<double> xs;
    for (int i = 0; i < count; ++i) {
      POINT a = points[i], b = points[(i + 1) % count];
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      if (y < a.y || y >= b.y) continue;
      xs.push_back(a.x + static_cast<double>(b.x - a.x) * (y - a.y) / (b.y - a.y));
    }
    std::sort(xs.begin(), xs.end());
    // Pixels go through SetPixel, so the DC origin and the bounds check apply to each one.
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2)
      for (int x = static_cast<int>(std::ceil(xs[k])); x <= static_cast<int>(std::floor(xs[k + 1]));
           ++x)
        SetPixel(dc, x, y, brush);
  }
}

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
  // Fills the inclusive box from (x0,y0) to (x1,y1). It needs x0<=x1 and y0<=y1, and Ring only
  // passes horizontal or vertical runs.
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) SetPixel(dc, x, y, c);
}

// One ring of an edge: top and left in the first colour, then bottom and right in the second,
// which so takes the three other corners.
void Ring(HDC dc, const RECT& r, UINT flags, int topLeft, int bottomRight) {
  // An empty rectangle draws no ring.
  if (r.right <= r.left || r.bottom <= r.top) return;
  COLORREF a = GetSysColor(topLeft), b = GetSysColor(bottomRight);
  if (flags & BF_TOP) Line(dc, r.left, r.top, r.right - 1, r.top, a);
  if (flags & BF_LEFT) Line(dc, r.left, r.top, r.left, r.bottom - 1, a);
  if (flags & BF_BOTTOM) Line(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, b);
  if (flags & BF_RIGHT) Line(dc, r.right - 1, r.top, r.right - 1, r.bottom - 1, b);
}

// Moves each flagged side in by one pixel, so the next ring lies just inside the previous one.
void Shrink(RECT& r, UINT flags) {
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_RIGHT) --r.right;
  if (flags & BF_BOTTOM) --r.bottom;
}

}  // namespace

namespace velk::win::gdi {

COLORREF BrushOf(DeviceContext* d) {
  GdiObject* b = Selected(d, Kind::Brush);
  // White is used when no brush is selected.
  return b ? b->color : RGB(255, 255, 255);
}

}  // namespace velk::win::gdi

// The colour comes from the brush handle, not the DC's selected brush. The result is 0 only for an
// unknown DC or null rect; with no pixels or an invalid colour nothing is drawn, but 1 is still
// returned.
int FillRect(HDC dc, const RECT* r, HBRUSH brush) {
  DeviceContext* d = FindDc(dc);
  COLORREF color = velk::win::BrushColor(brush);
  if (!d || !r) return 0;
  Canvas c(d);
  if (!c || color == CLR_INVALID) return 1;
  c.Color(color);
  // Without antialiasing, integer edges cover exactly columns left..right-1 and rows
  // top..bottom-1.
  cairo_rectangle(c.cr, r->left, r->top, r->right - r->left, r->bottom - r->top);
  cairo_fill(c.cr);
  return 1;
}

int FrameRect(HDC dc, const RECT* r, HBRUSH brush) {
  if (!r) return 0;
  // Four one-pixel strips on the inside of the rectangle; each corner pixel is painted twice.
  RECT sides[] = {{r->left, r->top, r->right, r->top + 1},
                  {r->left, r->bottom - 1, r->right, r->bottom},
                  {r->left, r->top, r->left + 1, r->bottom},
                  {r->right - 1, r->top, r->right, r->bottom}};
  for (const RECT& s : sides) FillRect(dc, &s, brush);
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  DeviceContext* d = FindDc(dc);
  if (!d) return FALSE;
  Canvas c(d);
  if (!c) return TRUE;
  // The half-pixel offset centres the one-pixel pen on pixel centres. Rectangle(0,0,10,5) strokes
  // from 0.5 to 9.5 and so covers columns 0..9, with the fill inside.
  cairo_rectangle(c.cr, left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
  FillAndStroke(c, d);
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  DeviceContext* d = FindDc(dc);
  if (!d) return FALSE;
  Canvas c(d);
  if (!c) return TRUE;
  // Uses the same inner box as Rectangle, at least 1 pixel each way.
  double w = std::max(1, right - left - 1), h = std::max(1, bottom - top - 1);
  // Scaling applies only while the unit circle is added; restoring before the stroke keeps the
  // line width unscaled.
  cairo_save(c.cr);
  cairo_translate(c.cr, left + 0.5 + w / 2, top + 0.5 + h / 2);
  cairo_scale(c.cr, w / 2, h / 2);
  cairo_arc(c.cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(c.cr);
  FillAndStroke(c, d);
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  DeviceContext* d = FindDc(dc);
  if (!d || !points || count < 2) return FALSE;
  // With pixels present the Canvas below has a context. The scanline fill runs first, and the
  // outline is stroked over it.
  if (!SurfaceOf(d)) return TRUE;
  FillPolygon(dc, d, points, count);
  Canvas c(d);
  for (int i = 0; i < count; ++i)
    (i ? cairo_line_to : cairo_move_to)(c.cr, points[i].x + 0.5, points[i].y + 0.5);
  // Joins the last point back to the first; Polyline below leaves its path open and never fills.
  cairo_close_path(c.cr);
  Stroke(c, d);
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count) {
  DeviceContext* d = FindDc(dc);
  if (!d || !points || count < 2) return FALSE;
  Canvas c(d);
  if (!c) return TRUE;
  for (int i = 0; i < count; ++i)
    (i ? cairo_line_to : cairo_move_to)(c.cr, points[i].x + 0.5, points[i].y + 0.5);
  Stroke(c, d);
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  DeviceContext* d = FindDc(dc);
  Pixels* px = SurfaceOf(d);
  if (!px) return CLR_INVALID;
  x += d->origin.x;
  y += d->origin.y;
  // Pixels outside the surface are ignored and give CLR_INVALID. An unknown DC gets CLR_INVALID as
  // well, since SurfaceOf(nullptr) is null.
  if (x < 0 || y < 0 || x >= px->width || y >= px->height) return CLR_INVALID;
  px->data[static_cast<std::size_t>(y) * px->width + x] = ToPixel(color);
  // Returns the colour set, with its top byte cleared.
  return color & 0x00FFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  DeviceContext* d = FindDc(dc);
  Pixels* px = SurfaceOf(d);
  if (!px) return CLR_INVALID;
  x += d->origin.x;
  y += d->origin.y;
  if (x < 0 || y < 0 || x >= px->width || y >= px->height) return CLR_INVALID;
  return FromPixel(px->data[static_cast<std::size_t>(y) * px->width + x]);
}

namespace {

// Draws the text with its cell's top-left corner at (x, y), within clip when one is given.
void ShowText(DeviceContext* d, int x, int y, const std::wstring& text, const RECT* clip) {
  Canvas c(d);
  if (!c || text.empty()) return;
  std::string utf8 = velk::ToUtf8(text);
  // The clip is set before the opaque background, so the background box is cut too.
  if (clip) {
    cairo_rectangle(c.cr, clip->left, clip->top, clip->right - clip->left,
                    clip->bottom - clip->top);
    cairo_clip(c.cr);
  }
  if (d->bkMode == OPAQUE) {
    c.Color(d->bk);
    // The background box spans the measured text width and the 13-pixel cell height.
    cairo_rectangle(c.cr, x, y, DialogTextWidth(utf8), 13);
    cairo_fill(c.cr);
  }
  // Text is smoothed; the baseline lies 10 pixels below the cell's top (13 high).
  cairo_set_antialias(c.cr, CAIRO_ANTIALIAS_GRAY);
  SelectDialogFont(c.cr);
  c.Color(d->text);
  // cairo places text by its baseline, so the cell's top-left at (x, y) puts the baseline at y +
  // 10.
  cairo_move_to(c.cr, x, y + 10);
  cairo_show_text(c.cr, utf8.c_str());
}

}  // namespace

namespace velk::win::gdi {

int DialogTextWidth(const std::string& utf8) {
  // One measuring context for the thread, laid out as every DC's drawing lays the text out.
  struct Measure {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    Measure() { SelectDialogFont(cr); }
    ~Measure() {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  };
  // Each thread builds its own context once and keeps it for the thread's lifetime.
  thread_local Measure m;
  cairo_text_extents_t e;
  cairo_text_extents(m.cr, utf8.c_str(), &e);
  // The advance is rounded up: an advance of 40.2 gives 41. An empty string gives 0.
  return static_cast<int>(std::ceil(e.x_advance));
}

}  // namespace velk::win::gdi

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  DeviceContext* d = FindDc(dc);
  if (!d || (!text && count > 0)) return FALSE;
  // A count of 0 or less draws nothing and still succeeds. The text need not end in a NUL, because
  // exactly count characters are used.
  if (count <= 0) return TRUE;
  ShowText(d, x, y, std::wstring(text, static_cast<std::size_t>(count)), nullptr);
  return TRUE;
}

// One line, placed in the rectangle as the format says and cut at its edges.
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* r, UINT format) {
  if (!text || !r) return 0;
  // A negative count means the text runs to its NUL.
  std::size_t n = count < 0 ? std::wcslen(text) : static_cast<std::size_t>(count);
  std::wstring shown;
  for (std::size_t i = 0; i < n; ++i) {  // '&' marks a mnemonic, "&&" is one '&'
    // For example, "&Save" shows "Save" and "a&&b" shows "a&b". A trailing '&' is kept as is.
    if (text[i] == L'&' && i + 1 < n) ++i;
    shown.push_back(text[i]);
  }
  SIZE e{};
  GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &e);
  int x = r->left, y = r->top;
  if (format & DT_CENTER) x = r->left + (r->right - r->left - e.cx) / 2;
  // DT_RIGHT is tested after DT_CENTER, so it wins when both are set. Centring 40 pixels of text
  // in a rectangle from 0 to 100 gives x = 30.
  if (format & DT_RIGHT) x = r->right - e.cx;
  if (format & DT_VCENTER) y = r->top + (r->bottom - r->top - e.cy) / 2;
  if (DeviceContext* d = FindDc(dc)) ShowText(d, x, y, shown, r);
  // Returns 13, the cell height, whenever text and r are given, even when the DC is unknown and
  // nothing is drawn.
  return e.cy;
}

BOOL DrawFrameControl(HDC dc, RECT* r, UINT type, UINT state) {
  // Only DFC_BUTTON is handled. Any state without DFCS_BUTTONPUSH is drawn as a check or radio
  // box.
  if (!r || type != DFC_BUTTON) return FALSE;
  RECT box = *r;
  if (state & DFCS_BUTTONPUSH) {
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    bool pushed = (state & DFCS_PUSHED) != 0;
    // A raised push button is lit top-left and dark bottom-right; pushing swaps the two colours.
    HBRUSH light = GetSysColorBrush(pushed ? COLOR_3DDKSHADOW : COLOR_3DHIGHLIGHT);
    HBRUSH dark = GetSysColorBrush(pushed ? COLOR_3DHIGHLIGHT : COLOR_3DDKSHADOW);
    RECT top{box.left, box.top, box.right, box.top + 1},
        left{box.left, box.top, box.left + 1, box.bottom};
    RECT bottom{box.left, box.bottom - 1, box.right, box.bottom},
        right{box.right - 1, box.top, box.right, box.bottom};
    FillRect(dc, &top, light);
    FillRect(dc, &left, light);
    FillRect(dc, &bottom, dark);
    FillRect(dc, &right, dark);
    return TRUE;
  }
  // Check and radio boxes: a white box, framed, with a mark when checked.
  FillRect(dc, &box, GetSysColorBrush((state & DFCS_INACTIVE) ? COLOR_BTNFACE : COLOR_WINDOW));
  FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
  if (state & DFCS_CHECKED) {
    // The mark is inset 3 pixels on each side, so a 13x13 box gets a 7x7 mark.
    RECT mark{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
    FillRect(dc, &mark, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
  return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT* r) {
  DeviceContext* d = FindDc(dc);
  if (!d || !r) return FALSE;
  // Sets every second pixel along each side, in black, starting at the corners.
  for (int x = r->left; x < r->right; x += 2) {
    SetPixel(dc, x, r->top, RGB(0, 0, 0));
    SetPixel(dc, x, r->bottom - 1, RGB(0, 0, 0));
  }
  for (int y = r->top; y < r->bottom; y += 2) {
    SetPixel(dc, r->left, y, RGB(0, 0, 0));
    SetPixel(dc, r->right - 1, y, RGB(0, 0, 0));
  }
  return TRUE;
}

BOOL DrawEdge(HDC dc, RECT* r, UINT edge, UINT flags) {
  if (!FindDc(dc) || !r) return FALSE;
  RECT box = *r;
  // Each pair of bits must name exactly one of raised or sunken. A pair with both bits set draws
  // no ring but still shrinks the box.
  UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
  UINT inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
  if (outer == BDR_RAISEDOUTER) Ring(dc, box, flags, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
  if (outer == BDR_SUNKENOUTER) Ring(dc, box, flags, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
  if (outer) Shrink(box, flags);
  if (inner == BDR_RAISEDINNER) Ring(dc, box, flags, COLOR_3DHIGHLIGHT, COLOR_3DSHADOW);
  if (inner == BDR_SUNKENINNER) Ring(dc, box, flags, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  if (inner) Shrink(box, flags);
  if (flags & BF_MIDDLE) FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
  // With both rings and all four sides flagged, a box from 0 to 20 comes back as 2 to 18.
  if (flags & BF_ADJUST) *r = box;
  return TRUE;
}

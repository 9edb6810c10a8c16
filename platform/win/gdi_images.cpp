// Bitmaps, icons and cursors from resource modules and files, the current cursor, and a
// bitmap written out as a PNG file.
#include "platform/win/gdi.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/cairo_new_file.h"
#include "platform/com/text.h"

#include "platform/win/gdi_internal.h"
#include "platform/win/thread.h"

using namespace velk::win::gdi;  // NOLINT(google-build-using-namespace)

namespace {

// Cursor handle recorded by SetCursor; this file only stores it and hands it back on the next
// SetCursor call.
HCURSOR g_cursor = nullptr;

// Key for looking up a module resource: an integer id becomes its decimal digits (id 101 gives
// "101"), and a string name becomes its UTF-8 text.
std::string ResourceName(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return std::to_string(reinterpret_cast<std::uintptr_t>(name));
  return velk::ToUtf8(name);
}

// Little-endian 32-bit read at byte offset at. A read past the end yields 0 instead of touching
// memory beyond the string, so a truncated file shows a zero header size or width and is refused
// by the checks that follow.
std::uint32_t Le32(const std::string& b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

// Width and height of a Windows bitmap file; false when the bytes are not one.
bool BitmapFileSize(const std::string& b, SIZE* size) {
  // 26 bytes covers the 14-byte file header plus the info-header fields read here: the header size
  // at 14 and the width and height at 18 to 25.
  if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return false;
  std::uint32_t header = Le32(b, 14);
  if (header == 12) {  // core header: 16-bit sizes
    size->cx = static_cast<unsigned char>(b[18]) | (static_cast<unsigned char>(b[19]) << 8);
    size->cy = static_cast<unsigned char>(b[20]) | (static_cast<unsigned char>(b[21]) << 8);
    return true;
  }
  // Besides the 12-byte core header, only headers of 40 bytes or more are understood.
  if (header < 40) return false;
  auto w = static_cast<std::int32_t>(Le32(b, 18));
  auto h = static_cast<std::int32_t>(Le32(b, 22));
  size->cx = w;
  // A negative height marks a top-down bitmap, so its magnitude is reported (-32 gives 32). A file
  // with a width of zero or below is refused.
  size->cy = h < 0 ? -h : h;
  return w > 0;
}

// Size of the first image of an icon or cursor file (0 in the directory means 256).
bool IconFileSize(const std::string& b, SIZE* size) {
  // Icon and cursor files start with a zero reserved word and a type of 1 (icon) or 2 (cursor).
  // Bytes 6 and 7 are the first directory entry's width and height.
  if (b.size() < 8 || b[0] != 0 || b[1] != 0 || (b[2] != 1 && b[2] != 2)) return false;
  int w = static_cast<unsigned char>(b[6]);
  int h = static_cast<unsigned char>(b[7]);
  size->cx = w ? w : 256;
  size->cy = h ? h : 256;
  return true;
}

std::uint16_t Le16(const std::string& b, std::size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}

// The pixels of a Windows bitmap file (uncompressed, 1, 4, 8, 24 or 32 bits); null for others.
std::shared_ptr<Pixels> DecodeBitmapFile(const std::string& b) {
  // Only info headers of 40 bytes or more are decoded. A core-header file passes BitmapFileSize
  // but yields null here, so LoadImageW refuses it.
  std::uint32_t header = Le32(b, 14);
  if (header < 40) return nullptr;
  auto w = static_cast<std::int32_t>(Le32(b, 18));
  auto h = static_cast<std::int32_t>(Le32(b, 22));
  int bits = Le16(b, 28);
  std::uint32_t compression = Le32(b, 30);
  std::uint32_t offset = Le32(b, 10);
  // Refuses compressed data and caps both sides at 16384, which bounds the allocation below.
  if (w <= 0 || h == 0 || compression != 0 || w > 16384 || std::abs(h) > 16384) return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;
  bool bottomUp = h > 0;
  int height = bottomUp ? h : -h;
  // Rows are padded to whole 4-byte words: 10 pixels at 24 bits is 30 bytes, and (240 + 31) / 32 *
  // 4 = 32.
  std::size_t stride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
  // The whole pixel array must lie inside the bytes read, so the loop below can index without
  // further checks.
  if (offset + stride * height > b.size()) return nullptr;
  std::vector<std::uint32_t> colors;
  if (bits <= 8) {
    // Palette length is the used-colour count at offset 46, or 2^bits when that is zero (256 for
    // 8-bit). The table follows the info header directly.
    std::uint32_t used = Le32(b, 46);
    std::size_t n = used ? used : (1u << bits);
    std::size_t table = 14 + header;
    if (table + 4 * n > b.size()) return nullptr;
    // Entries are stored blue, green, red, reserved, which read little-endian is already
    // 0x00RRGGBB once the reserved byte is masked off.
    for (std::size_t k = 0; k < n; ++k) colors.push_back(Le32(b, table + 4 * k) & kWhite);
  }
  auto px = NewPixels(w, height);
  for (int row = 0; row < height; ++row) {
    // Bottom-up files store the last row first, so output row 0 reads the final stored row.
    std::size_t at = offset + stride * (bottomUp ? height - 1 - row : row);
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = 0;
      auto byte = [&](std::size_t k) { return static_cast<unsigned char>(b[at + k]); };
      if (bits == 24 || bits == 32) {
        std::size_t k = static_cast<std::size_t>(x) * (bits / 8);
        // Stored byte order is blue, green, red; the shifts give 0x00RRGGBB. The fourth byte of a
        // 32-bit pixel is ignored.
        v = (static_cast<std::uint32_t>(byte(k + 2)) << 16) | (byte(k + 1) << 8) | byte(k);
      } else {
        std::size_t bit = static_cast<std::size_t>(x) * bits;
        // Sub-byte pixels are packed from the high bit. At 4 bits, x = 3 gives bit 12, so byte 1
        // is shifted by 8 - 4 - 4 = 0, taking the low nibble. An index past the palette becomes
        // black.
        unsigned index = (byte(bit / 8) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        v = index < colors.size() ? colors[index] : 0;
      }
      px->data[static_cast<std::size_t>(row) * w + x] = v;
    }
  }
  return px;
}

// Nearest-neighbour resize: each output pixel copies the source pixel at the proportional
// position. Halving a width of 32 to 16 takes source columns 0, 2, 4 and so on.
std::shared_ptr<Pixels> Scaled(const Pixels& p, int w, int h) {
  auto out = NewPixels(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out->data[static_cast<std::size_t>(y) * w + x] =
          p.data[static_cast<std::size_t>(y * p.height / h) * p.width + x * p.width / w];
  return out;
}

// A bitmap loaded to sit on the desktop's surfaces: with LR_LOADTRANSPARENT the colour of its
// first pixel becomes the window colour (the button face with LR_LOADMAP3DCOLORS too); with
// LR_LOADMAP3DCOLORS its dark grey, grey and light grey become the 3-D shadow, face and light.
void MapLoadColours(Pixels& px, UINT flags) {
  if (px.data.empty() || !(flags & (LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS))) return;
  // The reference colour is captured before the loop, because the loop may overwrite pixel 0.
  const std::uint32_t first = px.data[0] & kWhite;
  const bool map3d = (flags & LR_LOADMAP3DCOLORS) != 0;
  const std::uint32_t transparent =
      ToPixel(GetSysColor(map3d ? COLOR_3DFACE : COLOR_WINDOW) & 0x00FFFFFF);
  for (std::uint32_t& p : px.data) {
    const std::uint32_t v = p & kWhite;
    // Transparency is tested first, so a pixel matching the first pixel's colour becomes the
    // background even if it is one of the three greys.
    if ((flags & LR_LOADTRANSPARENT) && v == first)
      p = transparent;
    else if (map3d && v == 0x808080)
      p = ToPixel(GetSysColor(COLOR_3DSHADOW) & 0x00FFFFFF);
    else if (map3d && v == 0xC0C0C0)
      p = ToPixel(GetSysColor(COLOR_3DFACE) & 0x00FFFFFF);
    else if (map3d && v == 0xDFDFDF)
      p = ToPixel(GetSysColor(COLOR_3DLIGHT) & 0x00FFFFFF);
  }
}

// Handles for integer-id icons and cursors asked of no module. There is one permanent 32 by 32
// object without pixels for each kind and id pair; it is made on the first request and the same
// handle is returned afterwards.
HANDLE SystemCursor(LPCWSTR name, Kind kind) {
  static std::map<std::pair<int, std::uintptr_t>, std::uintptr_t> cache;
  auto key = std::make_pair(static_cast<int>(kind), reinterpret_cast<std::uintptr_t>(name));
  auto it = cache.find(key);
  if (it != cache.end()) return reinterpret_cast<HANDLE>(it->second);
  GdiObject o;
  o.kind = kind;
  o.permanent = true;
  o.size = {32, 32};
  std::uintptr_t h = NewObject(o);
  cache[key] = h;
  return reinterpret_cast<HANDLE>(h);
}

}  // namespace

// Reads bytes from a file or from the module's resource table and takes the image size from the
// header. It decodes pixels for bitmaps only, applies cx and cy, and registers a new object whose
// handle is returned. Each failure returns null, and most also set the last error.
HANDLE LoadImageW(HINSTANCE inst, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Any type other than bitmap or icon is handled as a cursor.
  Kind kind = type == IMAGE_BITMAP ? Kind::Bitmap : type == IMAGE_ICON ? Kind::Icon : Kind::Cursor;
  // An integer id with no module and no file flag names a built-in icon or cursor. A bitmap asked
  // for this way goes on and fails below for lack of a module.
  if (!inst && !(flags & LR_LOADFROMFILE) && IS_INTRESOURCE(name) && type != IMAGE_BITMAP)
    return SystemCursor(name, kind);
  std::string bytes;
  if (flags & LR_LOADFROMFILE) {
    // A file must be named by a string. An integer id returns null without setting an error.
    if (IS_INTRESOURCE(name)) return nullptr;
    std::ifstream in(velk::ToUtf8(name), std::ios::binary);
    if (!in) {
      SetLastError(2);  // file not found
      return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
  } else {
    if (!inst) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    const char* resType = type == IMAGE_BITMAP ? "BITMAPS"
                          : type == IMAGE_ICON ? "ICONS"
                                               : "CURSORS";
    // Resources are grouped under "BITMAPS", "ICONS" or "CURSORS" and keyed by ResourceName.
    const std::string* data = inst->Find(resType, ResourceName(name));
    if (!data) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    bytes = *data;
  }
  GdiObject o;
  o.kind = kind;
  // For icons and cursors only the size is read; they carry no pixels.
  bool ok = type == IMAGE_BITMAP ? BitmapFileSize(bytes, &o.size) : IconFileSize(bytes, &o.size);
  if (!ok) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (type == IMAGE_BITMAP) {
    // A bitmap whose pixels cannot be read is refused, not handed out as an empty picture.
    o.pixels = DecodeBitmapFile(bytes);
    if (!o.pixels) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    MapLoadColours(*o.pixels, flags);
  }
  // A positive cx or cy overrides the size read from the data; zero or a negative value keeps it.
  if (cx > 0) o.size.cx = cx;
  if (cy > 0) o.size.cy = cy;
  // Only decoded bitmaps are rescaled, and only when the requested size differs from the decoded
  // one.
  if (o.pixels && (o.pixels->width != o.size.cx || o.pixels->height != o.size.cy))
    o.pixels = Scaled(*o.pixels, o.size.cx, o.size.cy);
  // Recorded for ImageName; an integer id is stored as its decimal text.
  o.name = IS_INTRESOURCE(name) ? std::to_wstring(reinterpret_cast<std::uintptr_t>(name))
                                : std::wstring(name);
  return reinterpret_cast<HANDLE>(NewObject(o));
}

HBITMAP LoadBitmapW(HINSTANCE inst, LPCWSTR name) {
  return static_cast<HBITMAP>(LoadImageW(inst, name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}
HCURSOR LoadCursorW(HINSTANCE inst, LPCWSTR name) {
  return static_cast<HCURSOR>(LoadImageW(inst, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
}

// Swaps the stored handle and returns the previous one, which is null before the first call.
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_cursor;
  g_cursor = cursor;
  return old;
}

namespace velk::win {

// Wraps the bitmap's pixel vector in a cairo RGB24 surface without copying it, which works because
// Pixels keeps cairo's layout with a stride of width * 4. The surface only borrows the pixels, so
// it is destroyed before returning.
bool WriteBitmapPng(HBITMAP bitmap, const std::string& path) {
  GdiObject* o = FindObject(bitmap);
  if (!o || !o->pixels || o->pixels->width <= 0) return false;
  Pixels& px = *o->pixels;
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data.data()),
                                          CAIRO_FORMAT_RGB24, px.width, px.height, px.width * 4);
  // Written beside the target and renamed over it, so no half-written picture is left.
  NewFileBeside file(path);
  // Short-circuits: the PNG is streamed only after Open succeeds, and Commit runs only after a
  // successful write.
  const bool ok =
      file.Open() == 0 &&
      cairo_surface_write_to_png_stream(s, &WriteToNewFile, &file) == CAIRO_STATUS_SUCCESS &&
      file.Commit() == 0;
  cairo_surface_destroy(s);
  return ok;
}

// Returns the name LoadImageW recorded. It is empty for an unknown handle or an object made
// without a name.
std::wstring ImageName(HANDLE image) {
  GdiObject* o = FindObject(image);
  return o ? o->name : std::wstring();
}

}  // namespace velk::win

/*
 * Loads command bitmaps and tool cursors from a resource module's bytes, checks each file's header
 * and keeps a record of id, size and the whole file for every live handle. A bitmap handle comes
 * from LoadImageW, and its record sits in a map under that handle. A cursor handle is the address
 * of its own heap record, listed in a per-kind live set. One mutex guards the map and the sets,
 * and each handle stays described until its delete or destroy call.
 */
#include "corvane/framework/commands/command_images.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/win/gdi.h"

namespace velk::corvane {
namespace {

// Guards BitmapInfos and every LiveSet; records are deleted and DeleteObject runs only after the
// lock is released.
std::mutex g_lock;

// Live handles per kind, so a cursor is never taken for a bitmap.
template <class Info>
std::set<const void*>& LiveSet() {
  // There is one set per Info type, created on first use; callers must hold g_lock.
  static std::set<const void*> live;
  return live;
}

// Reads little-endian, so bytes 0x34, 0x12 at at give 0x1234; the caller must keep at + 1 inside
// b, which the size checks of ReadBmp and ReadCur do.
std::uint16_t U16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t U32(const std::string& b, std::size_t at) {
  return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

// BITMAPFILEHEADER (14 bytes) + BITMAPINFOHEADER (at least 40).
bool ReadBmp(const std::string& b, CommandBitmapInfo& out) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
  std::uint32_t offset = U32(b, 10);
  std::uint32_t headerSize = U32(b, 14);
  if (headerSize < 40 || offset > b.size()) return false;
  auto width = static_cast<std::int32_t>(U32(b, 18));
  auto height = static_cast<std::int32_t>(U32(b, 22));
  WORD bits = U16(b, 28);
  if (width <= 0 || height == 0 || bits == 0) return false;
  out.width = width;
  // A negative height marks a top-down BMP, so -32 is stored as 32.
  out.height = height < 0 ? -height : height;
  out.bitsPerPixel = bits;
  return true;
}

// ICONDIR (6 bytes, type 2) + the first ICONDIRENTRY (16 bytes).
bool ReadCur(const std::string& b, ToolCursorInfo& out) {
  if (b.size() < 22 || U16(b, 0) != 0 || U16(b, 2) != 2 || U16(b, 4) == 0) return false;
  auto w = static_cast<unsigned char>(b[6]);
  auto h = static_cast<unsigned char>(b[7]);
  // A size byte of 0 stands for 256 in the CUR format.
  out.width = w == 0 ? 256 : w;
  out.height = h == 0 ? 256 : h;
  out.hotSpotX = U16(b, 10);
  out.hotSpotY = U16(b, 12);
  std::uint32_t size = U32(b, 14);
  std::uint32_t offset = U32(b, 18);
  // The check is written as size > b.size() - offset so that offset + size cannot wrap, and since
  // offset <= b.size() is tested first, the subtraction cannot wrap either. For example, with 100
  // bytes, offset 90 and size 20, 20 > 10 and the file is rejected.
  if (offset > b.size() || size > b.size() - offset) return false;
  return true;
}

// The live command bitmaps with what each was made from.
std::map<HBITMAP, std::unique_ptr<CommandBitmapInfo>>& BitmapInfos() {
  // Allocated once and never freed, so it stays usable during static destruction.
  static auto* infos = new std::map<HBITMAP, std::unique_ptr<CommandBitmapInfo>>();
  return *infos;
}

template <class Info>
const Info* Live(const void* handle) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Returns the handle as its own record only while it is still listed; null and unknown handles
  // give null.
  return handle && LiveSet<Info>().count(handle) ? static_cast<const Info*>(handle) : nullptr;
}

template <class Info>
void Forget(const void* handle) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    // Erasing under the lock first means an unknown handle, or a second call, deletes nothing.
    if (!handle || !LiveSet<Info>().erase(handle)) return;
  }
  delete static_cast<const Info*>(handle);
}

template <class Info, class Reader>
const void* Load(HINSTANCE module, const char* type, UINT id, Reader read) {
  if (!module) return nullptr;
  const std::string* bytes = module->Find(type, static_cast<int>(id));
  if (!bytes) return nullptr;
  auto info = std::make_unique<Info>();
  if (!read(*bytes, *info)) return nullptr;
  info->id = id;
  info->bytes = *bytes;
  // The record's address becomes the handle, and the live set owns it until Forget.
  const void* handle = info.release();
  std::lock_guard<std::mutex> lock(g_lock);
  LiveSet<Info>().insert(handle);
  return handle;
}

}  // namespace

// A command bitmap is a bitmap of the platform's drawing layer, so that the host and the tool
// controls can select it into a device context and draw it; what it was made from is kept
// beside it under its handle.
HBITMAP LoadCommandBitmap(HINSTANCE module, UINT id) {
  if (!module) return nullptr;
  const std::string* bytes = module->Find("BITMAPS", static_cast<int>(id));
  if (!bytes) return nullptr;
  auto info = std::make_unique<CommandBitmapInfo>();
  // Checking the header before LoadImageW keeps a file the reader rejects from ever becoming an OS
  // bitmap.
  if (!ReadBmp(*bytes, *info)) return nullptr;
  auto bitmap = static_cast<HBITMAP>(
      LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (!bitmap) return nullptr;
  info->id = id;
  info->bytes = *bytes;
  std::lock_guard<std::mutex> lock(g_lock);
  BitmapInfos()[bitmap] = std::move(info);
  return bitmap;
}

void DeleteCommandBitmap(HBITMAP bitmap) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!bitmap || !BitmapInfos().erase(bitmap)) return;
  }
  // Only a handle that was in the map reaches DeleteObject.
  DeleteObject(bitmap);
}

const CommandBitmapInfo* DescribeCommandBitmap(HBITMAP bitmap) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = BitmapInfos().find(bitmap);
  // The pointer stays valid until DeleteCommandBitmap erases its record.
  return it == BitmapInfos().end() ? nullptr : it->second.get();
}

HCURSOR LoadToolCursor(HINSTANCE module, UINT id) {
  return static_cast<HCURSOR>(
      const_cast<void*>(Load<ToolCursorInfo>(module, "CURSORS", id, ReadCur)));
}

void DestroyToolCursor(HCURSOR cursor) { Forget<ToolCursorInfo>(cursor); }

const ToolCursorInfo* DescribeToolCursor(HCURSOR cursor) { return Live<ToolCursorInfo>(cursor); }

std::size_t LiveCommandImageCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return BitmapInfos().size() + LiveSet<ToolCursorInfo>().size();
}

}  // namespace velk::corvane

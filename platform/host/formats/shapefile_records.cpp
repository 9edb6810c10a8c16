/*
 * Reads shape records one at a time through plain file descriptors. Open checks the shapefile code
 * in both headers and notes the header's shape type, the record count the index size gives and
 * whether the headers' lengths match the files. Read then follows one index entry to its record,
 * checking every offset and length against the file sizes, and PointOfRecord decodes a point's
 * content. Each file is read through a 64 KiB window that serves reads in order from memory.
 */
#include "platform/host/formats/shapefile_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/formats/shapefile_bytes.h"

namespace velk::host {

namespace {

constexpr std::uint32_t kShapefileCode = 9994;
constexpr std::size_t kWindowBytes = 64 * 1024;


// pread may return fewer bytes than asked, so it loops; EINTR retries, and 0 (end of file) or an
// error fails.
bool ReadAt(int fd, std::uint64_t at, std::size_t n, unsigned char* out) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    at += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// The descriptor is stored even when fstat fails, so the destructor still closes it.
bool OpenFile(const std::string& path, int& fd, std::uint64_t& size) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

}  // namespace

bool ShapefileRecords::Window::Read(std::uint64_t at, std::size_t n, unsigned char* out) {
  // Written as n > size - at so that at + n cannot overflow.
  if (at > size || n > size - at) return false;
  if (at >= start && at + n <= start + bytes.size()) {
    std::memcpy(out, bytes.data() + (at - start), n);
    return true;
  }
  // A read wider than the window goes straight to the file and leaves the window as it was.
  if (n > kWindowBytes) return ReadAt(fd, at, n, out);
  // Otherwise the window is refilled from at: in a 100 000-byte file, a read at 90 000 loads the
  // last 10 000 bytes.
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, size - at));
  bytes.resize(take);
  if (!ReadAt(fd, at, take, bytes.data())) {
    bytes.clear();
    return false;
  }
  start = at;
  std::memcpy(out, bytes.data(), n);
  return true;
}

std::unique_ptr<ShapefileRecords> ShapefileRecords::Open(const std::string& shp,
                                                         const std::string& shx,
                                                         std::string& why) {
  std::unique_ptr<ShapefileRecords> r(new ShapefileRecords());
  if (!OpenFile(shp, r->shp_.fd, r->shp_.size) || !OpenFile(shx, r->shx_.fd, r->shx_.size)) {
    why = "the shapefile's files cannot be opened";
    return nullptr;
  }
  unsigned char head[100], index[100];
  if (!r->shp_.Read(0, sizeof head, head) || !r->shx_.Read(0, sizeof index, index) ||
      ShpBig32(head) != kShapefileCode || ShpBig32(index) != kShapefileCode) {
    why = "the files are not a shapefile";
    return nullptr;
  }
  r->headerType_ = ShpLittle<std::int32_t>(head + 32);
  // The header read above proves the index is at least 100 bytes; a 124-byte index gives 3
  // records.
  r->count_ = static_cast<std::int64_t>((r->shx_.size - 100) / 8);
  // The lengths (in 16-bit words) in the headers are the files': the index's 100 bytes and 8
  // a record.
  r->headersMatch_ = std::uint64_t{ShpBig32(head + 24)} * 2 == r->shp_.size &&
                     std::uint64_t{ShpBig32(index + 24)} * 2 == r->shx_.size &&
                     (r->shx_.size - 100) % 8 == 0;
  return r;
}

ShapefileRecords::~ShapefileRecords() {
  if (shp_.fd >= 0) ::close(shp_.fd);
  if (shx_.fd >= 0) ::close(shx_.fd);
}

ShapeRecordStatus ShapefileRecords::Read(std::int64_t index, std::vector<unsigned char>& content) {
  content.clear();
  if (index < 0 || index >= count_) return ShapeRecordStatus::kDamaged;
  unsigned char entry[8];
  if (!shx_.Read(100 + 8 * static_cast<std::uint64_t>(index), 8, entry))
    return ShapeRecordStatus::kDamaged;
  // Offsets and lengths are in 16-bit words: entry (50, 10) is 20 bytes of content for the record
  // at byte 100.
  const std::uint64_t at = std::uint64_t{ShpBig32(entry)} * 2;
  const std::uint64_t length = std::uint64_t{ShpBig32(entry + 4)} * 2;
  if (at == 0 || length == 0) return ShapeRecordStatus::kNull;
  // The record (8 bytes of number and length, then its content) lies after the header, inside
  // the file, and says the length its index entry says.
  if (at < 100 || length < 4 || at > shp_.size || length + 8 > shp_.size - at)
    return ShapeRecordStatus::kDamaged;
  unsigned char head[8];
  if (!shp_.Read(at, 8, head) || std::uint64_t{ShpBig32(head + 4)} * 2 != length)
    return ShapeRecordStatus::kDamaged;
  content.resize(static_cast<std::size_t>(length));
  if (!shp_.Read(at + 8, content.size(), content.data())) {
    content.clear();
    return ShapeRecordStatus::kDamaged;
  }
  return ShapeRecordStatus::kOk;
}

bool PointOfRecord(const std::vector<unsigned char>& content, double& x, double& y) {
  // 20 bytes are the 4-byte type and two 8-byte doubles, read in host order.
  if (content.size() < 20 || ShpLittle<std::int32_t>(content.data()) != kShpPoint) return false;
  x = ShpLittle<double>(content.data() + 4);
  y = ShpLittle<double>(content.data() + 12);
  return true;
}

}  // namespace velk::host

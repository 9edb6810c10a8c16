/*
 * Updates existing dBASE records in place, in batches. Open reads and checks the layout, and for a
 * shapefile opens .shp and .shx read-only and checks both headers. The caller fills Record(), and
 * Queue copies its bytes, minus the deletion flag, into pending_, with one slot per fid. Apply
 * sorts the fids and joins neighbouring ones into runs. For each run it reads, patches and writes
 * the records, then writes the update date. SameShape compares shape records byte for byte through
 * two BlockReaders, each keeping a 64 KiB window of its file.
 */
#include "platform/host/formats/dbase_row_updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/host/formats/dataset_files.h"
#include "platform/host/formats/shapefile_appender.h"
#include "platform/host/formats/shapefile_bytes.h"

namespace velk::host {

namespace {

constexpr std::size_t kBlockBytes = 1 << 16;
constexpr int kShpHeader = 100;
// The shapefile file code, version and point shape type, as the shapefile format defines them.
constexpr std::uint32_t kShpFileCode = 9994;
constexpr std::uint32_t kShpVersion = 1000;
constexpr std::uint32_t kShpPoint = 1;

long long FileSize(int fd) {
  struct stat st {};
  // -1 when fstat fails. Callers compare this size against the lengths they need, so a failure
  // reads as a file too short.
  return fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// v within [lo, hi], and on a bound only with the bound's own sign (the driver's min and max
// would otherwise put -0 for 0 into the header).
bool Inside(double v, double lo, double hi) {
  // A NaN fails here, because every comparison with it is false.
  if (!(lo <= v && v <= hi)) return false;
  // With xmin 0.0 and v -0.0, the values compare equal but the signs differ, so the point counts
  // as outside.
  if (v == lo && std::signbit(v) != std::signbit(lo)) return false;
  return !(v == hi && std::signbit(v) != std::signbit(hi));
}

// The header of a 2-D point shapefile's .shp or .shx as GDAL writes it again from what it read:
// file code, zeros, the length of the file in 16-bit words, version, type, the extent, and zero
// Z and M ranges (which a 2-D point leaves as they are).
bool CanonicalPointHeader(const unsigned char* h, long long fileSize) {
  // The length word at byte 24 is big-endian and counts 16-bit words: 50 words must mean a
  // 100-byte file. The extent at bytes 36 to 67 is not checked here. The caller compares it
  // between .shp and .shx instead.
  if (ShpBig32(h) != kShpFileCode || ShpLittle<std::uint32_t>(h + 28) != kShpVersion ||
      ShpLittle<std::uint32_t>(h + 32) != kShpPoint || static_cast<long long>(ShpBig32(h + 24)) * 2 != fileSize)
    return false;
  // Bytes 4 to 23 are unused and must be zero. Bytes 68 to 99 hold the Z and M ranges, which must
  // also be zero.
  return std::all_of(h + 4, h + 24, [](unsigned char c) { return c == 0; }) &&
         std::all_of(h + 68, h + kShpHeader, [](unsigned char c) { return c == 0; });
}

}  // namespace

bool DbaseRowUpdater::BlockReader::Read(std::int64_t at, std::size_t size, char* out) {
  // The block is reloaded from at when there is none yet, or when the range starts before it or
  // runs past its end. A short read near the end of the file keeps the short block but fails a
  // request it cannot cover. A read error also forgets the block.
  if (start < 0 || at < start || at + static_cast<std::int64_t>(size) >
                                     start + static_cast<std::int64_t>(block.size())) {
    block.resize(kBlockBytes);
    const ssize_t n = ::pread(fd, block.data(), block.size(), static_cast<off_t>(at));
    if (n < 0) {
      start = -1;
      return false;
    }
    block.resize(static_cast<std::size_t>(n));
    start = at;
    if (block.size() < size) return false;
  }
  std::memcpy(out, block.data() + (at - start), size);
  return true;
}

DbaseRowUpdater::DbaseRowUpdater(DbaseLayout layout, const Options& options)
    : options_(options), layout_(std::move(layout)), record_(layout_.fields, layout_.recordLength) {}

DbaseRowUpdater::~DbaseRowUpdater() {
  for (int fd : {dbf_, shp_, shx_})
    if (fd >= 0) ::close(fd);
}

std::unique_ptr<DbaseRowUpdater> DbaseRowUpdater::Open(const std::string& dbf,
                                                       const std::string& shp,
                                                       const std::string& shx, std::string& why,
                                                       const Options& options) {
  const int dbfFd = ::open(dbf.c_str(), O_RDWR | O_CLOEXEC);
  if (dbfFd < 0) {
    why = "the dBASE file cannot be opened";
    return nullptr;
  }
  DbaseLayout layout;
  // Only text, number and date fields are accepted, because DbaseRecord can encode no other type.
  if (!ReadDbaseLayout(dbfFd, layout, why)) {
    ::close(dbfFd);
    return nullptr;
  }
  std::unique_ptr<DbaseRowUpdater> u(new DbaseRowUpdater(std::move(layout), options));
  u->dbf_ = dbfFd;
  const DbaseLayout& l = u->layout_;
  // The driver reads the count without its top bit, and the records must all be there.
  if (l.records >= 0x80000000u ||
      FileSize(dbfFd) < l.headerLength + static_cast<long long>(l.records) * l.recordLength) {
    why = "the dBASE file is shorter than its header says";
    return nullptr;
  }
  u->records_ = l.records;
  if (shp.empty()) return u;

  u->shp_ = ::open(shp.c_str(), O_RDONLY | O_CLOEXEC);
  u->shx_ = ::open(shx.c_str(), O_RDONLY | O_CLOEXEC);
  unsigned char sh[kShpHeader], xh[kShpHeader];
  const long long shpSize = u->shp_ >= 0 ? FileSize(u->shp_) : -1;
  const long long shxSize = u->shx_ >= 0 ? FileSize(u->shx_) : -1;
  // A file that failed to open has size -1 and fails here. The memcmp requires the version, type,
  // extent and Z and M ranges to be equal in both files. Index entries are 8 bytes each.
  if (shpSize < kShpHeader || shxSize < kShpHeader || !ReadFileAt(u->shp_, sh, sizeof sh, 0) ||
      !ReadFileAt(u->shx_, xh, sizeof xh, 0) || !CanonicalPointHeader(sh, shpSize) ||
      !CanonicalPointHeader(xh, shxSize) || std::memcmp(sh + 28, xh + 28, 72) != 0 ||
      (shxSize - kShpHeader) % 8 != 0) {
    why = "the shapes are not a point shapefile as GDAL writes one";
    return nullptr;
  }
  for (int i = 0; i < 4; ++i) u->bounds_[i] = ShpLittle<double>(sh + 36 + 8 * i);
  // Only rows present in both the dBASE file and the index count: 10 records and 8 index entries
  // give 8.
  u->records_ = std::min<std::int64_t>(u->records_, (shxSize - kShpHeader) / 8);
  u->shpReader_.fd = u->shp_;
  u->shxReader_.fd = u->shx_;
  return u;
}

bool DbaseRowUpdater::SameShape(std::int64_t fid, const double* xy) {
  if (!HasShapes()) return xy == nullptr;
  if (!Holds(fid)) return false;
  unsigned char index[8];
  // Each index entry holds the record's offset and content length, both big-endian and in 16-bit
  // words.
  if (!shxReader_.Read(kShpHeader + fid * 8, sizeof index, reinterpret_cast<char*>(index)))
    return false;
  const std::int64_t offset = std::int64_t{ShpBig32(index)} * 2;
  const std::uint32_t words = ShpBig32(index + 4);
  char want[kShpPointRecordBytes];
  // The expected record carries the 1-based record number fid+1, as written on file.
  const std::size_t size = ShpPointRecord(static_cast<std::uint32_t>(fid + 1), xy, want);
  // The content length in words plus the 8-byte record header must equal the expected record's
  // size.
  if (offset < kShpHeader || words * 2 + 8 != size) return false;
  // A point outside the header's extent is refused, because rewriting it would change the extent
  // in the header.
  if (xy && !(Inside(xy[0], bounds_[0], bounds_[2]) && Inside(xy[1], bounds_[1], bounds_[3])))
    return false;
  char have[kShpPointRecordBytes];
  return shpReader_.Read(offset, size, have) && std::memcmp(have, want, size) == 0;
}

void DbaseRowUpdater::Queue(std::int64_t fid) {
  const std::size_t fields = static_cast<std::size_t>(layout_.recordLength - 1);
  const char* bytes = record_.Bytes().data() + 1;
  // Room for all that is queued before Apply, taken once.
  if (pending_.capacity() == 0)
    pending_.reserve(std::min(options_.pendingBytes, static_cast<std::size_t>(records_) * fields) +
                     fields);
  // A new fid is appended at the end of pending_. A fid queued again overwrites its bytes in
  // place, so repeats do not grow the buffer.
  auto [slot, added] = slots_.try_emplace(fid, pending_.size());
  if (added)
    pending_.append(bytes, fields);
  else
    std::memcpy(pending_.data() + slot->second, bytes, fields);
}

bool DbaseRowUpdater::Apply() {
  if (slots_.empty()) return true;
  std::vector<std::pair<std::int64_t, std::size_t>> order(slots_.begin(), slots_.end());
  // fids are unique keys, so sorting the pairs orders them by fid.
  std::sort(order.begin(), order.end());
  const std::size_t length = static_cast<std::size_t>(layout_.recordLength);
  std::string run;
  bool ok = true;
  for (std::size_t i = 0; ok && i < order.size();) {
    // Neighbouring records are read and written in one piece, each keeping its deletion flag.
    std::size_t end = i + 1;
    while (end < order.size() && order[end].first == order[end - 1].first + 1) ++end;
    const std::int64_t at = layout_.headerLength + order[i].first * static_cast<std::int64_t>(length);
    run.resize((end - i) * length);
    // The run is read first so that each record's deletion flag at byte 0 is kept as it is on
    // file.
    ok = ReadFileAt(dbf_, run.data(), run.size(), at);
    for (std::size_t k = i; ok && k < end; ++k)
      std::memcpy(run.data() + (k - i) * length + 1, pending_.data() + order[k].second,
                  length - 1);
    ok = ok && WriteFileAt(dbf_, run.data(), run.size(), at);
    i = end;
  }
  // The date is written only when every run succeeded. A failure stops the loop at its run.
  ok = ok && WriteDbaseUpdateDate(dbf_);
  // The queue is emptied whether or not the writes succeeded.
  slots_.clear();
  pending_.clear();
  return ok;
}

}  // namespace velk::host

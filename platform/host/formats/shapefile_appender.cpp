/*
 * Writes records straight into the files of an empty dBASE table and, when shp is given, an empty
 * point shapefile. Open checks that each file holds only its header and places each stream after
 * it. Each record is then BeginRecord, values through Record, an optional SetPoint and EndRecord,
 * which appends the .shp record, its .shx entry and the dBASE row while counting records, 16-bit
 * words and the extent. Finish comes last: it writes the count, lengths and extent into the
 * headers and closes the files. After one failed write, every later write and Finish fail.
 */
#include "platform/host/formats/shapefile_appender.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "platform/host/formats/shapefile_bytes.h"

namespace velk::host {

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;
constexpr int kShapeNull = 0;
constexpr int kShapePoint = 1;
constexpr int kShpHeader = 100;

void PutBig32(char* p, std::uint32_t v) {
  PutShpBig32(reinterpret_cast<unsigned char*>(p), v);
}

void PutLittle32(char* p, std::uint32_t v) {
  p[0] = static_cast<char>(v);
  p[1] = static_cast<char>(v >> 8);
  p[2] = static_cast<char>(v >> 16);
  p[3] = static_cast<char>(v >> 24);
}

void PutDouble(char* p, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(bits >> (8 * i));
}

// p[3] is widened to 32 bits before its shift, so its high bit never goes through a signed int.
std::uint32_t Little32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

long long SizeOf(std::FILE* f) {
  struct stat st {};
  return fstat(fileno(f), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::FILE* OpenForUpdate(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r+be");
  // Each stream gets a 1 MiB buffer, so appending records of tens of bytes costs a system call
  // only now and then.
  if (f) std::setvbuf(f, nullptr, _IOFBF, kBufferBytes);
  return f;
}

}  // namespace

std::size_t ShpPointRecord(std::uint32_t number, const double* xy, char* out) {
  PutBig32(out, number);
  // Content length in words, without the 8-byte record header: a point is 4 + 16 bytes = 10 words,
  // a null shape its 4-byte type = 2 words.
  PutBig32(out + 4, xy ? 10 : 2);
  PutLittle32(out + 8, xy ? kShapePoint : kShapeNull);
  if (!xy) return 12;
  PutDouble(out + 12, xy[0]);
  PutDouble(out + 20, xy[1]);
  return kShpPointRecordBytes;
}

std::unique_ptr<ShapefileAppender> ShapefileAppender::Open(const std::string& dbf,
                                                           const std::string& shp,
                                                           const std::string& shx,
                                                           std::string& why) {
  std::unique_ptr<ShapefileAppender> a(new ShapefileAppender());
  a->dbf_ = OpenForUpdate(dbf);
  if (!a->dbf_) {
    why = "the dBASE file cannot be opened";
    return nullptr;
  }
  DbaseLayout layout;
  if (!ReadDbaseLayout(fileno(a->dbf_), layout, why)) return nullptr;
  const long long dbfSize = SizeOf(a->dbf_);
  // An empty table is its header alone or its header plus one byte; a size of -1 from a failed
  // fstat fails here too.
  if (layout.records != 0 ||
      (dbfSize != layout.headerLength && dbfSize != layout.headerLength + 1)) {
    why = "the dBASE file is not an empty table";
    return nullptr;
  }
  a->record_.emplace(layout.fields, layout.recordLength);

  if (!shp.empty()) {
    a->shp_ = OpenForUpdate(shp);
    a->shx_ = OpenForUpdate(shx);
    unsigned char sh[kShpHeader];
    if (!a->shp_ || !a->shx_ || std::fread(sh, 1, sizeof sh, a->shp_) != sizeof sh ||
        SizeOf(a->shp_) != kShpHeader || SizeOf(a->shx_) != kShpHeader ||
        Little32(sh + 32) != kShapePoint) {
      why = "the shapes are not an empty point shapefile";
      return nullptr;
    }
    // The seek also lets the update stream write after the header read above, since C requires a
    // positioning call between a read and a write.
    std::fseek(a->shp_, kShpHeader, SEEK_SET);
    std::fseek(a->shx_, kShpHeader, SEEK_SET);
  }
  // The first record goes right after the header, over any byte that followed it; Finish writes
  // the end mark after the last record.
  std::fseek(a->dbf_, layout.headerLength, SEEK_SET);
  return a;
}

ShapefileAppender::~ShapefileAppender() {
  for (std::FILE* f : {dbf_, shp_, shx_})
    if (f) std::fclose(f);
}

void ShapefileAppender::BeginRecord() {
  record_->Clear();
  hasPoint_ = false;
}

void ShapefileAppender::SetPoint(double x, double y) {
  hasPoint_ = true;
  x_ = x;
  y_ = y;
}

bool ShapefileAppender::Write(std::FILE* f, const char* data, std::size_t size) {
  if (failed_) return false;
  if (std::fwrite(data, 1, size, f) != size) failed_ = true;
  return !failed_;
}

bool ShapefileAppender::EndRecord() {
  if (failed_) return false;
  if (shp_) {
    // The record (number, content length in 16-bit words, shape type, coordinates) and its
    // index entry (offset and content length in words).
    char rec[kShpPointRecordBytes];
    const bool point = hasPoint_;
    const double xy[2] = {x_, y_};
    const std::size_t size =
        ShpPointRecord(static_cast<std::uint32_t>(records_ + 1), point ? xy : nullptr, rec);
    // A 28-byte point record gives 28 / 2 - 4 = 10 words; a 12-byte null record gives 2.
    const auto contentWords = static_cast<std::uint32_t>(size / 2 - 4);
    char index[8];
    // The record's offset in words is the file's length so far: 50 for the first record, at byte
    // 100; after it the file is 50 + 4 + 10 = 64 words.
    PutBig32(index, static_cast<std::uint32_t>(shpWords_));
    PutBig32(index + 4, contentWords);
    if (!Write(shp_, rec, size) || !Write(shx_, index, sizeof index)) return false;
    shpWords_ += 4 + contentWords;
    // The file's extent starts at the first record (at zero when it has no shape).
    if (records_ == 0 && point) {
      bounds_[0] = bounds_[2] = x_;
      bounds_[1] = bounds_[3] = y_;
    } else if (point) {
      bounds_[0] = std::min(bounds_[0], x_);
      bounds_[1] = std::min(bounds_[1], y_);
      bounds_[2] = std::max(bounds_[2], x_);
      bounds_[3] = std::max(bounds_[3], y_);
    }
  }
  const std::string& bytes = record_->Bytes();
  if (!Write(dbf_, bytes.data(), bytes.size())) return false;
  ++records_;
  return true;
}

bool ShapefileAppender::Finish() {
  bool ok = !failed_;
  if (ok) {
    const char mark = 0x1A;
    ok = std::fwrite(&mark, 1, 1, dbf_) == 1;
    char count[4];
    PutLittle32(count, static_cast<std::uint32_t>(records_));
    ok = ok && std::fseek(dbf_, 4, SEEK_SET) == 0 && std::fwrite(count, 1, 4, dbf_) == 4;
  }
  if (ok && shp_) {
    // Both headers: the length in words, then xmin, ymin, xmax, ymax (Z and M ranges stay 0).
    char header[kShpHeader];
    // The header is read back so that the bytes GDAL wrote stay; only the length, the extent and
    // the Z and M ranges are rewritten.
    ok = std::fseek(shp_, 0, SEEK_SET) == 0 && std::fread(header, 1, sizeof header, shp_) == sizeof header;
    PutDouble(header + 36, bounds_[0]);
    PutDouble(header + 44, bounds_[1]);
    PutDouble(header + 52, bounds_[2]);
    PutDouble(header + 60, bounds_[3]);
    for (int i = 68; i < kShpHeader; ++i) header[i] = 0;
    PutBig32(header + 24, static_cast<std::uint32_t>(shpWords_));
    ok = ok && std::fseek(shp_, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, shp_) == sizeof header;
    // The index gets the same header with its own length: with 3 records, (100 + 24) / 2 = 62
    // words.
    PutBig32(header + 24, static_cast<std::uint32_t>((kShpHeader + 8 * records_) / 2));
    ok = ok && std::fseek(shx_, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, shx_) == sizeof header;
  }
  // Closing flushes what is still buffered, so a failed close counts as a failed write; the
  // pointers are cleared so the destructor closes nothing twice.
  for (std::FILE** f : {&dbf_, &shp_, &shx_}) {
    if (*f && std::fclose(*f) != 0) ok = false;
    *f = nullptr;
  }
  return ok;
}

}  // namespace velk::host

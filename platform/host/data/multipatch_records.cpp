/*
 * Reads and replaces single multipatch records of a shapefile by working on the .shp and .shx
 * bytes directly. WriteMultipatchRecord reads both files whole and encodes the patch with
 * RecordContent. It places the record over the last one or at the end, points the index entry at
 * it, and recomputes the file length and the header extents through RewriteExtents before writing
 * both files back. ReadMultipatchRecord fetches one record's content through ShapefileRecords and
 * decodes the same layout RecordContent writes: box, counts, part starts and kinds, x/y pairs, z
 * range and values, then m range and values.
 */
#include "platform/host/data/multipatch_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "platform/host/formats/shapefile_bytes.h"
#include "platform/host/formats/shapefile_records.h"
#include "platform/host/geometry/multipatch.h"

namespace velk::host {

namespace {

// Measures below this are "no value" in shapefiles.
constexpr double kNoMeasure = -1e38;

// Appends v's bytes in the machine's own byte order.
template <typename T>
void PutLittle(std::string& out, T v) {
  char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out.append(b, sizeof v);
}

// Loads the whole file into memory; false only when it cannot be opened.
bool ReadAll(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteAll(const std::string& path, const std::vector<unsigned char>& bytes) {
  // Truncation leaves nothing of a longer old file behind; the result reflects the stream's state
  // after the write and the flush.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.flush();
  return static_cast<bool>(out);
}

// Starts empty, with lo above hi, so the first Add sets both ends; Empty stays true until then.
struct Range {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void Add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  bool Empty() const { return lo > hi; }
};

// The record's content: type, box, parts, kinds, points, z and m.
std::string RecordContent(const GeomData& d) {
  std::int32_t points = 0;
  for (const auto& p : d.parts) points += static_cast<std::int32_t>(p.size());
  Range x, y, z, m;
  for (const auto& p : d.parts)
    for (const Vertex& v : p) {
      x.Add(v.x);
      y.Add(v.y);
      z.Add(v.z);
      // Non-finite measures count as missing and stay out of the m range.
      if (std::isfinite(v.m)) m.Add(v.m);
    }
  std::string out;
  PutLittle<std::int32_t>(out, kShpMultiPatch);
  for (double v : {x.lo, y.lo, x.hi, y.hi}) PutLittle(out, v);
  PutLittle<std::int32_t>(out, static_cast<std::int32_t>(d.parts.size()));
  PutLittle<std::int32_t>(out, points);
  // Part starts are running counts: parts of 3 and 4 points start at 0 and 3, which is 7 points in
  // all.
  std::int32_t start = 0;
  for (const auto& p : d.parts) {
    PutLittle(out, start);
    start += static_cast<std::int32_t>(p.size());
  }
  for (std::size_t i = 0; i < d.parts.size(); ++i)
    PutLittle<std::int32_t>(out, i < d.partKinds.size() ? d.partKinds[i] : kPatchTriangleStrip);
  for (const auto& p : d.parts)
    for (const Vertex& v : p) {
      PutLittle(out, v.x);
      PutLittle(out, v.y);
    }
  PutLittle(out, z.lo);
  PutLittle(out, z.hi);
  for (const auto& p : d.parts)
    for (const Vertex& v : p) PutLittle(out, v.z);
  // kNoMeasure * 10 is -1e39, below kNoMeasure, so it reads back as no measure. When no vertex has
  // a measure, both ends of the range take that value.
  PutLittle(out, m.Empty() ? kNoMeasure * 10 : m.lo);
  PutLittle(out, m.Empty() ? kNoMeasure * 10 : m.hi);
  for (const auto& p : d.parts)
    for (const Vertex& v : p) PutLittle(out, std::isfinite(v.m) ? v.m : kNoMeasure * 10);
  // Example size: one part of 3 points gives 44 + 8 + 48 + 16 + 24 + 16 + 24 = 180 bytes.
  return out;
}

// Rewrites the extents of a header (100 bytes) from every record the index lists.
void RewriteExtents(const std::vector<unsigned char>& shp, const std::vector<unsigned char>& shx,
                    unsigned char* header) {
  Range x, y, z, m;
  // The index has 100 header bytes, then 8 bytes per record: a big-endian offset and content
  // length, both counted in 16-bit words, hence the doubling.
  const std::size_t records = (shx.size() - 100) / 8;
  for (std::size_t i = 0; i < records; ++i) {
    const std::size_t at = std::size_t{ShpBig32(&shx[100 + 8 * i])} * 2;
    const std::size_t length = std::size_t{ShpBig32(&shx[104 + 8 * i])} * 2;
    // Entries that point past the file, or are too short for their type, are skipped rather than
    // counted.
    if (at + 8 + length > shp.size() || length < 4) continue;
    const unsigned char* c = &shp[at + 8];
    const auto type = ShpLittle<std::int32_t>(c);
    if (type == 0) continue;
    // Point, PointZ and PointM records hold one x and y at offsets 4 and 12; only PointZ adds z at
    // 20.
    if (type == 1 || type == 11 || type == 21) {
      if (length < 20) continue;
      x.Add(ShpLittle<double>(c + 4));
      y.Add(ShpLittle<double>(c + 12));
      if (type == 11 && length >= 28) z.Add(ShpLittle<double>(c + 20));
      continue;
    }
    // Every other type starts with its box (xmin, ymin, xmax, ymax) from offset 4 to 36.
    if (length < 44) continue;
    x.Add(ShpLittle<double>(c + 4));
    y.Add(ShpLittle<double>(c + 12));
    x.Add(ShpLittle<double>(c + 20));
    y.Add(ShpLittle<double>(c + 28));
    if (type == kShpMultiPatch) {
      const auto parts = static_cast<std::size_t>(ShpLittle<std::int32_t>(c + 36));
      const auto points = static_cast<std::size_t>(ShpLittle<std::int32_t>(c + 40));
      // zmin and zmax come after the part starts and kinds (8 bytes per part) and the x/y pairs
      // (16 bytes per point).
      const std::size_t zAt = 44 + 8 * parts + 16 * points;
      if (zAt + 16 <= length) {
        z.Add(ShpLittle<double>(c + zAt));
        z.Add(ShpLittle<double>(c + zAt + 8));
      }
      const std::size_t mAt = zAt + 16 + 8 * points;
      // An m range is counted only when it is present and its minimum is above kNoMeasure.
      if (mAt + 16 <= length && ShpLittle<double>(c + mAt) > kNoMeasure) {
        m.Add(ShpLittle<double>(c + mAt));
        m.Add(ShpLittle<double>(c + mAt + 8));
      }
    }
  }
  // These are the main header's box fields: x and y from 36 to 60, z at 68 and 76, m at 84 and 92.
  // An empty range is written as 0.
  auto put = [&](std::size_t at, double v) { std::memcpy(header + at, &v, sizeof v); };
  put(36, x.Empty() ? 0.0 : x.lo);
  put(44, y.Empty() ? 0.0 : y.lo);
  put(52, x.Empty() ? 0.0 : x.hi);
  put(60, y.Empty() ? 0.0 : y.hi);
  put(68, z.Empty() ? 0.0 : z.lo);
  put(76, z.Empty() ? 0.0 : z.hi);
  put(84, m.Empty() ? 0.0 : m.lo);
  put(92, m.Empty() ? 0.0 : m.hi);
}

}  // namespace

int ShapefileHeaderType(const std::string& shp) {
  std::ifstream in(shp, std::ios::binary);
  unsigned char header[36];
  // Returns -1 for a file shorter than 36 bytes or without the shapefile code, and otherwise the
  // shape type at offset 32.
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return -1;
  if (ShpBig32(header) != 9994) return -1;
  return ShpLittle<std::int32_t>(header + 32);
}

bool WriteMultipatchRecord(const std::string& shpPath, const std::string& shxPath, long index,
                           const GeomData& patch, std::string& why) {
  std::vector<unsigned char> shp, shx;
  if (!ReadAll(shpPath, shp) || !ReadAll(shxPath, shx) || shp.size() < 100 || shx.size() < 100) {
    why = "the shapefile cannot be read";
    return false;
  }
  // Both the file code and the header's shape type are checked, so only multipatch shapefiles are
  // written here.
  if (ShpBig32(shp.data()) != 9994 || ShpLittle<std::int32_t>(&shp[32]) != kShpMultiPatch) {
    why = "the shapefile holds no multipatches";
    return false;
  }
  const std::size_t records = (shx.size() - 100) / 8;
  if (index < 0 || static_cast<std::size_t>(index) >= records) {
    why = "the shapefile has no such record";
    return false;
  }
  const std::size_t entry = 100 + 8 * static_cast<std::size_t>(index);
  const std::size_t at = std::size_t{ShpBig32(&shx[entry])} * 2;
  const std::size_t oldLength = std::size_t{ShpBig32(&shx[entry + 4])} * 2;
  // An offset inside the 100-byte header, or a record running past the file's end, means the index
  // and the records disagree.
  if (at < 100 || at + 8 + oldLength > shp.size()) {
    why = "the shapefile's index does not match its records";
    return false;
  }
  const std::string content = RecordContent(patch);
  // The file length field is a 32-bit count of 16-bit words. Example: a 1000-byte file (500 words)
  // taking a 180-byte record (90 words) stays far below 0x7fffffff.
  if (content.size() / 2 > 0x7fffffffu - shp.size() / 2) {
    why = "the shapefile would grow past its size limit";
    return false;
  }
  // In place when the record is the last one, else at the end.
  const std::size_t start = at + 8 + oldLength == shp.size() ? at : shp.size();
  // When writing in place this cuts off the old last record; when appending it changes nothing.
  shp.resize(start);
  unsigned char head[8];
  // Record numbers are 1-based, and the content length is counted in 16-bit words.
  PutShpBig32(head, static_cast<std::uint32_t>(index + 1));
  PutShpBig32(head + 4, static_cast<std::uint32_t>(content.size() / 2));
  shp.insert(shp.end(), head, head + 8);
  shp.insert(shp.end(), content.begin(), content.end());
  // The index entry takes the new offset and length, both in words.
  PutShpBig32(&shx[entry], static_cast<std::uint32_t>(start / 2));
  PutShpBig32(&shx[entry + 4], static_cast<std::uint32_t>(content.size() / 2));
  // The file length in words, at offset 24 of the header.
  PutShpBig32(&shp[24], static_cast<std::uint32_t>(shp.size() / 2));
  // Called after the index entry has changed, so the extents cover the new record and not the
  // bytes it replaced.
  RewriteExtents(shp, shx, shp.data());
  // The index header gets the same 64 bytes of extents (offsets 36 to 99) as the main file.
  std::memcpy(&shx[36], &shp[36], 64);
  if (!WriteAll(shpPath, shp) || !WriteAll(shxPath, shx)) {
    why = "the shapefile cannot be written";
    return false;
  }
  return true;
}

bool ReadMultipatchRecord(const std::string& shpPath, const std::string& shxPath, long index,
                          GeomData& out) {
  std::string why;
  auto records = ShapefileRecords::Open(shpPath, shxPath, why);
  std::vector<unsigned char> c;
  // Files ShapefileRecords cannot open, or any status but kOk, give false; why is not passed on.
  if (!records || records->Read(index, c) != ShapeRecordStatus::kOk) return false;
  const std::size_t length = c.size();
  if (length < 44) return false;
  if (ShpLittle<std::int32_t>(c.data()) != kShpMultiPatch) return false;
  const auto parts = ShpLittle<std::int32_t>(&c[36]);
  const auto points = ShpLittle<std::int32_t>(&c[40]);
  if (parts < 0 || points < 0) return false;
  const std::size_t np = static_cast<std::size_t>(parts), n = static_cast<std::size_t>(points);
  // xyAt follows the part starts and kinds; zAt skips the x/y pairs and the 16-byte z range; mAt
  // skips the z values and the m range. Example: 1 part of 3 points gives xyAt 52, zAt 116, mAt
  // 156.
  const std::size_t xyAt = 44 + 8 * np, zAt = xyAt + 16 * n + 16, mAt = zAt + 8 * n + 16;
  if (zAt + 8 * n > length) return false;
  // The m section is optional; without it every measure is NaN.
  const bool hasM = mAt + 8 * n <= length;
  GeomData d = GeomData::Empty(kGeometryMultiPatch);
  d.zAware = d.mAware = true;
  for (std::size_t k = 0; k < np; ++k) {
    const auto first = ShpLittle<std::int32_t>(&c[44 + 4 * k]);
    // A part runs to the next part's start, and the last part runs to the point count.
    const auto last = k + 1 < np ? ShpLittle<std::int32_t>(&c[44 + 4 * (k + 1)]) : points;
    if (first < 0 || last < first || last > points) return false;
    std::vector<Vertex> part;
    for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i) {
      Vertex v;
      v.x = ShpLittle<double>(&c[xyAt + 16 * i]);
      v.y = ShpLittle<double>(&c[xyAt + 16 * i + 8]);
      v.z = ShpLittle<double>(&c[zAt + 8 * i]);
      const double m = hasM ? ShpLittle<double>(&c[mAt + 8 * i]) : kNaN;
      // Measures at or below kNoMeasure read as NaN, the same rule RecordContent follows when it
      // writes missing ones.
      v.m = m > kNoMeasure ? m : kNaN;
      part.push_back(v);
    }
    d.parts.push_back(std::move(part));
    d.partKinds.push_back(ShpLittle<std::int32_t>(&c[44 + 4 * np + 4 * k]));
  }
  out = std::move(d);
  return true;
}

}  // namespace velk::host

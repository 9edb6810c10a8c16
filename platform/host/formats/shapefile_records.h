// One shape record of a shapefile at a time, read by the host itself: the index entry (8 bytes
// of the .shx at 100 + 8 * record), then the record it names in the .shp, with every offset
// and length checked against the files' sizes. Nothing is read whole, so a reader over
// millions of records stays a few kilobytes. Platform-internal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velk::host {

// Shape types of shapefile records read here.
inline constexpr int kShpNull = 0;
inline constexpr int kShpPoint = 1;

enum class ShapeRecordStatus {
  kOk,       // content holds the record (shape type first)
  kNull,     // the index lists no record there (offset or length 0)
  kDamaged,  // the index or the record does not fit the files, or the files cannot be read
};

class ShapefileRecords {
 public:
  // Null, with why, when the files cannot be opened or their headers are not a shapefile's
  // (.shp) and its index's (.shx).
  static std::unique_ptr<ShapefileRecords> Open(const std::string& shp, const std::string& shx,
                                                std::string& why);
  ~ShapefileRecords();
  ShapefileRecords(const ShapefileRecords&) = delete;
  ShapefileRecords& operator=(const ShapefileRecords&) = delete;

  // The shape type of the .shp header.
  int HeaderType() const { return headerType_; }
  // The number of records the index lists.
  std::int64_t Count() const { return count_; }
  // Whether both headers give their files' lengths (the index's: 100 bytes and 8 a record).
  bool HeadersMatchFiles() const { return headersMatch_; }
  // The content of record index (from 0): its shape type, then its shape. kDamaged for an
  // index outside the index file, too.
  ShapeRecordStatus Read(std::int64_t index, std::vector<unsigned char>& content);

 private:
  // A file read through a window of its bytes, so that records read in order cost one system
  // call per window, not per record.
  struct Window {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t start = 0;
    std::vector<unsigned char> bytes;
    bool Read(std::uint64_t at, std::size_t n, unsigned char* out);
  };
  ShapefileRecords() = default;

  Window shp_, shx_;
  int headerType_ = 0;
  std::int64_t count_ = 0;
  bool headersMatch_ = false;
};

// A point record's coordinates (content from ShapefileRecords::Read): true for a shape of
// type 1 with its x and y; false for any other content.
bool PointOfRecord(const std::vector<unsigned char>& content, double& x, double& y);

}  // namespace velk::host

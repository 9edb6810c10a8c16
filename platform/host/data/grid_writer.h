// Writing a one-band GeoTIFF block by block, put in place whole or not at all.
#pragma once

#include <string>

#include <gdal_priv.h>

#include "platform/com/object.h"
#include "platform/host/analysis/cell_statistics.h"
#include "platform/host/data/grid_window.h"

namespace velk::host {

// Writes a one-band GeoTIFF of the placement's size, type and place block by block, under a
// working name that Commit puts in place: the file appears complete or not at all, and a writer
// destroyed before its Commit removes what it wrote. E_DATA_WRITE_FAILED when it cannot write.
class GridWriter {
 public:
  GridWriter() = default;
  GridWriter(const GridWriter&) = delete;
  GridWriter& operator=(const GridWriter&) = delete;
  ~GridWriter();
  // voids: whether cells without a value may come. They are written as the placement's no-data
  // value, else NaN for a floating type, else the type's lowest value.
  HRESULT Create(const std::string& path, const WindowGrid& placement, bool voids = true);
  // The no-data value written for cells without one; NaN when there is none.
  double NoData() const { return noData_; }
  // Rows first .. first + rows - 1 in the placement's own type, cells without a value as
  // NoData() (FromNumbers makes them).
  HRESULT WriteNative(int first, int rows, const void* values);
  // Band statistics stored with the file, so that asking for them reads no cell; written in
  // full, so that they read back as the same numbers (an extreme is compared with cells).
  // Nothing when no cell has a value.
  void SetStatistics(const CellStatistics& statistics);
  HRESULT Commit();

 private:
  GDALDatasetUniquePtr dst_;
  std::string path_, temp_;
  double noData_ = 0;
  int columns_ = 0;
  int type_ = 0;
};

}  // namespace velk::host

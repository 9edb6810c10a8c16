// Statistics of a grid's cells, gathered block by block.
#pragma once

#include <cstddef>
#include <optional>

class GDALRasterBand;

namespace velk::host {

// Minimum, maximum, mean and standard deviation of the cells with a value, gathered block by
// block.
struct CellStatistics {
  long long count = 0;
  double minimum = 0, maximum = 0, sum = 0, squares = 0;
  // Cells of a GDAL type; those equal to noData (when given) or NaN have no value.
  void Add(const void* values, int gdalType, std::size_t n, std::optional<double> noData);
  void Merge(const CellStatistics& other);
  double Mean() const;       // of the cells with a value; 0 without one
  double Deviation() const;  // their standard deviation
  // Into a band open for update, in full (17 digits) so that they read back as the same
  // numbers; nothing when no cell has a value.
  void StoreIn(GDALRasterBand* band) const;
};

}  // namespace velk::host

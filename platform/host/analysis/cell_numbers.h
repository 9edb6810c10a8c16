// Cells of a GDAL type to numbers and back, no-data cells as NaN.
#pragma once

#include <cstddef>
#include <optional>

namespace velk::host {

// Cells first .. first + n - 1 of a block of a GDAL type as numbers into to (to[0] for the cell
// first), NaN for those equal to noData (when given).
void ToNumbers(const void* from, int gdalType, std::size_t first, std::size_t n,
               std::optional<double> noData, double* to);
// Numbers (NaN: no value) into cells first .. first + n - 1 of a block of a GDAL type, NaN as
// noData. False when a number does not fit a whole-number type (out of range, a fraction, or
// equal to noData); the cells are then left unfinished.
bool FromNumbers(const double* from, std::size_t n, int gdalType, double noData, void* to,
                 std::size_t first);

}  // namespace velk::host

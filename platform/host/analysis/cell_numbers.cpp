/*
 * Converts between GDAL-typed cell blocks and doubles. ByType picks the C++ type from the GDAL
 * type, and then ToNumbersTyped or FromNumbersTyped copies the range of cells, with NaN standing
 * for no-data in the doubles.
 */
#include "platform/host/analysis/cell_numbers.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <gdal.h>

namespace velk::host {

namespace {

template <typename T>
void ToNumbersTyped(const T* from, std::size_t n, std::optional<double> noData, double* to) {
  if (!noData) {
    for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<double>(from[i]);
    return;
  }
  const double nd = *noData;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = static_cast<double>(from[i]);
    // A NaN noData matches nothing here, so NaN cells simply stay NaN.
    to[i] = v == nd ? NAN : v;
  }
}

template <typename T>
bool FromNumbersTyped(const double* from, std::size_t n, double noData, T* to) {
  if constexpr (std::is_floating_point_v<T>) {
    for (std::size_t i = 0; i < n; ++i)
      to[i] = static_cast<T>(std::isnan(from[i]) ? noData : from[i]);
    return true;
  } else {
    const double lo = double(std::numeric_limits<T>::lowest());
    const double hi = double(std::numeric_limits<T>::max());
    const T nd = static_cast<T>(noData);
    bool fits = true;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = from[i];
      const bool inRange = v >= lo && v <= hi;  // false for NaN
      // An out-of-range number, or NaN, is written as noData so that every cell still gets a
      // value.
      const T t = inRange ? static_cast<T>(v) : nd;
      // A cell fits only if it round-trips and does not look like noData: 3.5 into Int16 writes 3
      // and fails, and a number equal to noData would read back as no value.
      fits &= std::isnan(v) || (inRange && static_cast<double>(t) == v && v != noData);
      to[i] = t;
    }
    return fits;
  }
}

template <typename F>
bool ByType(int gdalType, F f) {
  switch (static_cast<GDALDataType>(gdalType)) {
    case GDT_Byte: return f(std::uint8_t());
    case GDT_Int16: return f(std::int16_t());
    case GDT_UInt16: return f(std::uint16_t());
    case GDT_Int32: return f(std::int32_t());
    case GDT_UInt32: return f(std::uint32_t());
    case GDT_Float32: return f(float());
    // Any type not listed, including 64-bit and complex ones, is handled as double.
    default: return f(double());
  }
}

}  // namespace

void ToNumbers(const void* from, int gdalType, std::size_t first, std::size_t n,
               std::optional<double> noData, double* to) {
  ByType(gdalType, [&](auto t) {
    using T = decltype(t);
    ToNumbersTyped(static_cast<const T*>(from) + first, n, noData, to);
    return true;
  });
}

bool FromNumbers(const double* from, std::size_t n, int gdalType, double noData, void* to,
                 std::size_t first) {
  return ByType(gdalType, [&](auto t) {
    using T = decltype(t);
    return FromNumbersTyped(from, n, noData, static_cast<T*>(to) + first);
  });
}

}  // namespace velk::host

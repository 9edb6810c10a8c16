/*
 * Accumulates count, extremes, sum and sum of squares over blocks of cells. Add picks the C++ type
 * from the GDAL type, and GatherTyped chooses how to test for no value. Blocks of 8 or 16 bits
 * that hold at least as many cells as there are possible values are tallied per value; all others
 * go through a branch-free loop. Both paths leave the struct untouched by an all-void block. Mean
 * and Deviation come from the totals, and StoreIn writes them into a band's metadata.
 */
#include "platform/host/analysis/cell_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include <gdal_priv.h>

namespace velk::host {

namespace {

// GDAL's own statistics keep 14 digits, which can move an extreme past the cell that holds it:
// 17 read back as the same double.
void WriteStatistics(GDALRasterBand* band, double minimum, double maximum, double mean,
                     double deviation) {
  const std::pair<const char*, double> items[] = {{"STATISTICS_MINIMUM", minimum},
                                                  {"STATISTICS_MAXIMUM", maximum},
                                                  {"STATISTICS_MEAN", mean},
                                                  {"STATISTICS_STDDEV", deviation}};
  for (const auto& [name, value] : items)
    band->SetMetadataItem(name, CPLSPrintf("%.17g", value));
}

// Gathers the cells without a branch per cell; has(v) tells whether a cell has a value.
template <typename T, typename Has>
void Gather(const T* values, std::size_t n, Has has, CellStatistics& s) {
  // Accumulates into locals and merges only when a cell had a value, since minimum and maximum
  // mean nothing while count is 0.
  long long count = 0;
  double lo = INFINITY, hi = -INFINITY, sum = 0, squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = static_cast<double>(values[i]);
    const bool ok = has(values[i]);
    count += ok;
    lo = ok && v < lo ? v : lo;
    hi = ok && v > hi ? v : hi;
    sum += ok ? v : 0.0;
    squares += ok ? v * v : 0.0;
  }
  if (count == 0) return;
  s.minimum = s.count ? std::min(s.minimum, lo) : lo;
  s.maximum = s.count ? std::max(s.maximum, hi) : hi;
  s.count += count;
  s.sum += sum;
  s.squares += squares;
}

// Cells of 8 or 16 bits counted by value, then summed once a value: the same sums as cell by
// cell (exact while they fit a double's 53 bits), for a fraction of the work. Worth it where the
// cells outnumber the values.
template <typename T>
bool CountByValue(const T* values, std::size_t n, std::optional<T> noData, CellStatistics& s) {
  // 256 values for 8 bits, 65536 for 16.
  constexpr std::size_t kValues = std::size_t{1} << (8 * sizeof(T));
  if constexpr (sizeof(T) > 2) {
    return false;
  } else {
    // A block smaller than the value table, such as 10000 Int16 cells, costs less cell by cell.
    if (n < kValues) return false;
    using Unsigned = std::make_unsigned_t<T>;
    // Flips the sign bit so that table order is value order: Int16 -32768 lands at 0 and 32767 at
    // 65535. The first nonzero count is thus the minimum and the last the maximum.
    constexpr Unsigned kFlip = std::is_signed_v<T> ? Unsigned(Unsigned(1) << (8 * sizeof(T) - 1)) : 0;
    std::vector<std::uint32_t> counts(kValues);
    // At most 2^31 cells per piece, so no uint32 count can reach 2^32.
    constexpr std::size_t kPiece = std::size_t{1} << 31;  // a count never wraps
    for (std::size_t at = 0; at < n; at += kPiece) {
      const std::size_t end = std::min(n, at + kPiece);
      CellStatistics piece;
      std::fill(counts.begin(), counts.end(), 0);
      for (std::size_t i = at; i < end; ++i)
        ++counts[static_cast<Unsigned>(static_cast<Unsigned>(values[i]) ^ kFlip)];
      // Cells equal to noData are dropped by zeroing their tally.
      if (noData) counts[static_cast<Unsigned>(static_cast<Unsigned>(*noData) ^ kFlip)] = 0;
      for (std::size_t k = 0; k < kValues; ++k) {
        if (counts[k] == 0) continue;
        const double v = static_cast<double>(static_cast<T>(static_cast<Unsigned>(k ^ kFlip)));
        const double c = static_cast<double>(counts[k]);
        if (piece.count == 0) piece.minimum = v;
        piece.maximum = v;
        piece.count += counts[k];
        piece.sum += v * c;
        piece.squares += v * v * c;
      }
      s.Merge(piece);
    }
    return true;
  }
}

template <typename T>
void GatherTyped(const void* values, std::size_t n, std::optional<double> noData,
                 CellStatistics& s) {
  const T* v = static_cast<const T*>(values);
  if constexpr (std::is_floating_point_v<T>) {
    if (noData && !std::isnan(*noData)) {
      const T nd = static_cast<T>(*noData);
      // x == x is false only for NaN, so NaN cells are skipped as well as noData.
      Gather(v, n, [nd](T x) { return x == x && x != nd; }, s);
    } else {
      Gather(v, n, [](T x) { return x == x; }, s);
    }
  } else {
    // A no-data value outside the type's range marks no cell.
    const double nd = noData ? *noData : 0.5;
    // A fractional noData or one outside the type's range can equal no cell, so then every cell
    // counts.
    if (noData && nd == std::nearbyint(nd) && nd >= double(std::numeric_limits<T>::lowest()) &&
        nd <= double(std::numeric_limits<T>::max())) {
      const T t = static_cast<T>(nd);
      if (!CountByValue<T>(v, n, t, s)) Gather(v, n, [t](T x) { return x != t; }, s);
    } else if (!CountByValue<T>(v, n, std::nullopt, s)) {
      Gather(v, n, [](T) { return true; }, s);
    }
  }
}

}  // namespace

void CellStatistics::Add(const void* values, int gdalType, std::size_t n,
                         std::optional<double> noData) {
  switch (static_cast<GDALDataType>(gdalType)) {
    case GDT_Byte: GatherTyped<std::uint8_t>(values, n, noData, *this); break;
    case GDT_Int16: GatherTyped<std::int16_t>(values, n, noData, *this); break;
    case GDT_UInt16: GatherTyped<std::uint16_t>(values, n, noData, *this); break;
    case GDT_Int32: GatherTyped<std::int32_t>(values, n, noData, *this); break;
    case GDT_UInt32: GatherTyped<std::uint32_t>(values, n, noData, *this); break;
    case GDT_Float32: GatherTyped<float>(values, n, noData, *this); break;
    default: GatherTyped<double>(values, n, noData, *this); break;
  }
}

void CellStatistics::Merge(const CellStatistics& o) {
  // Merging an empty set changes nothing; into an empty one, the other's extremes are taken as
  // they are.
  if (o.count == 0) return;
  minimum = count ? std::min(minimum, o.minimum) : o.minimum;
  maximum = count ? std::max(maximum, o.maximum) : o.maximum;
  count += o.count;
  sum += o.sum;
  squares += o.squares;
}

double CellStatistics::Mean() const { return count ? sum / double(count) : 0.0; }

double CellStatistics::Deviation() const {
  if (count == 0) return 0.0;
  const double mean = Mean();
  // Population deviation from E[v^2] - mean^2; rounding can make that slightly negative, so it is
  // clamped to 0 before the root.
  return std::sqrt(std::max(0.0, squares / double(count) - mean * mean));
}

void CellStatistics::StoreIn(GDALRasterBand* band) const {
  if (count > 0 && band) WriteStatistics(band, minimum, maximum, Mean(), Deviation());
}

}  // namespace velk::host

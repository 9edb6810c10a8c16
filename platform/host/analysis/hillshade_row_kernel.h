// The plain shaded relief of rows of a grid: Horn's window sums shared between neighbouring
// cells and vectorised, the grey levels estimated in single precision where that is exact and
// in double precision elsewhere, edges and the rims of voids shaded one cell at a time. The run
// shades whole grids with it; the shadow sweeps shade the rows they carry horizons over.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/host/analysis/grid_view.h"
#include "platform/host/analysis/hillshade.h"
#include "platform/host/analysis/scratch_shelf.h"
#include "platform/host/analysis/shared_progress.h"

// The row kernels and the sweeps' row steps marked with this are built for x86-64-v4 (AVX-512
// with its masks on vectors of every width), AVX2 and plain x86-64 by the compiler's vectoriser,
// and the best the processor has is chosen when the library loads. None fuses multiply-adds, so
// all give the same bits as the cell-by-cell shading.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VELK_HILLSHADE_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VELK_HILLSHADE_CLONES
#endif

namespace velk::host::analysis::relief {

// Rows worked between two progress reports of a thread.
constexpr int kRowsPerReport = 64;

constexpr double kDegToRad = 0.017453292519943295;

// The grey level of a cell from its window's sums ex (east) and ny (north), in the per-run
// constants below; NaN sums give 0.
inline std::uint8_t ShadeFromSums(double sinAlt, double kx, double ky, double px, double qy,
                                  double ex, double ny) {
  const double p = ex * px;
  const double q = ny * qy;
  const double cang = (sinAlt - ex * kx - ny * ky) / std::sqrt(1.0 + p * p + q * q);
  double v = 1.5 + 254.0 * cang;
  v = cang <= 0.0 ? 1.0 : v;
  v = v > 255.0 ? 255.0 : v;
  v = cang == cang ? v : 0.0;
  return static_cast<std::uint8_t>(static_cast<int>(v));
}

// Per-run constants of the shading formula: with p = dz/dx east and q = dz/dy north (both
// already times the z factor), the cosine of the angle between the surface normal
// (-p, -q, 1) / |..| and the sun direction is
//   (sin(alt) - p sin(az) cos(alt) - q cos(az) cos(alt)) / sqrt(1 + p^2 + q^2).
struct Shading {
  double sinAlt;
  double kx;  // sin(az) cos(alt) z / (8 cellX)
  double ky;  // cos(az) cos(alt) z / (8 cellY)
  double px;  // z / (8 cellX)
  double qy;  // z / (8 cellY)

  Shading(double cellX, double cellY, const HillshadeOptions& o) {
    const double az = o.azimuth * kDegToRad;
    const double alt = o.altitude * kDegToRad;
    sinAlt = std::sin(alt);
    px = o.zFactor / (8.0 * cellX);
    qy = o.zFactor / (8.0 * cellY);
    kx = std::sin(az) * std::cos(alt) * px;
    ky = std::cos(az) * std::cos(alt) * qy;
  }

  // Horn's window, a b c / d e f / g h i, row a b c to the north.
  std::uint8_t Shade(float a, float b, float c, float d, float f, float g, float h, float i) const {
    const double ex = (double(c) + 2.0 * f + i) - (double(a) + 2.0 * d + g);
    const double ny = (double(a) + 2.0 * b + c) - (double(g) + 2.0 * h + i);
    return ShadeFromSums(sinAlt, kx, ky, px, qy, ex, ny);
  }
};

inline float Or(float v, float centre) { return std::isnan(v) ? centre : v; }

// Cells from .. to - 1 of a row into dst[from] .. dst[to - 1] as floats, voids NaN.
template <typename T>
void CellsAsFloats(const T* __restrict src, int from, int to, float* __restrict dst, bool hasNoData,
                   T noData);

// CellsAsFloats, giving the lowest of the cells that are no voids, as a float; where every cell
// is a void, a bound no cell lies above (32767 for a 16-bit grid, infinity for floats).
template <typename T>
float CellsAsFloatsLowest(const T* __restrict src, int from, int to, float* __restrict dst,
                          bool hasNoData, T noData);

// Reads cells of the grid as floats, voids as NaN.
template <typename T>
struct CellReader {
  const T* values;
  std::ptrdiff_t stride;
  int columns, rows;
  bool hasNoData;
  T noData;

  explicit CellReader(const GridView<T>& g)
      : values(g.values),
        stride(g.RowStride()),
        columns(g.columns),
        rows(g.rows),
        // A no-data value a whole-number type cannot hold marks no cell.
        hasNoData(g.noData.has_value() &&
                  (std::is_floating_point_v<T> || double(static_cast<T>(*g.noData)) == *g.noData)),
        noData(hasNoData ? static_cast<T>(*g.noData) : T()) {}
  const T* At(int c, int r) const { return values + r * stride + c; }
  // Columns from .. to - 1 of row r into dst[from] .. dst[to - 1].
  void Span(int r, int from, int to, float* dst) const {
    CellsAsFloats(At(0, r), from, to, dst, hasNoData, noData);
  }
  // Span, giving a bound below every cell of them that is no void.
  float SpanLowest(int r, int from, int to, float* dst) const {
    return CellsAsFloatsLowest(At(0, r), from, to, dst, hasNoData, noData);
  }
};

// Horn's window sums, shared between neighbouring cells: a row's horizontal sums
// row[c - 1] + 2 row[c] + row[c + 1] serve the rows above and below it, a row's vertical sums
// up[c] + 2 cur[c] + dn[c] the cells left and right of c. They are added in the order the
// cell-by-cell shading adds them, so the cells come out the same. Sums of a 16-bit grid are
// whole numbers a float holds exactly; those of a float grid are doubles.
template <typename Sum>
void HorizontalSums(const float* __restrict row, int c0, int c1, Sum* __restrict hs);

// The sums of a 16-bit grid fit a float exactly; a float grid's need doubles.
template <typename T>
using SumOf = std::conditional_t<std::is_integral_v<T>, float, double>;

// Columns c0 .. c1 - 1 of a row of the shaded relief, from the float rows above, at and below
// it (null outside the grid; each read at columns c0 - 1 .. c1 inside the grid) and, for an
// inner row, the horizontal sums of the rows above and below at columns c0 .. c1 - 1 inside
// 1 .. w - 2. out is the row's start, vs scratch for columns c0 - 1 .. c1. The row's inner
// cells go through the row kernel; the edges and the cells beside voids one by one.
template <typename Sum>
void ShadeRow(const Shading& s, int w, const Sum* hsUp, const Sum* hsDn, const float* up,
              const float* cur, const float* dn, int c0, int c1, Sum* vs, std::uint8_t* out);

// A thread's rows for the row kernel: three converted rows, their horizontal sums and scratch,
// borrowed from the shelf for the run.
template <typename T>
struct RowBuffers {
  using Sum = SumOf<T>;
  Scratch<float> values;
  Scratch<Sum> sums, scratch;
  explicit RowBuffers(int w) {
    values->resize(3 * static_cast<size_t>(w));
    sums->resize(3 * static_cast<size_t>(w));
    scratch->resize(static_cast<size_t>(w));
  }
};

// Rows first .. last - 1 (columns c0 .. c1 - 1 of them, the whole rows unless given), keeping
// three converted rows and their horizontal sums in turn; the rows done told to progress when
// given. Row r goes to out + (r - outFirst) * columns.
template <typename T>
void ShadeRows(const CellReader<T>& read, const Shading& s, int first, int last, std::uint8_t* out,
               RowBuffers<T>& buffers, SharedProgress* progress, int c0 = 0, int c1 = -1,
               int outFirst = 0);

// The row kernel over rows first .. last - 1 of the grid (all of them unless given) on the
// run's threads: bands of rows taken in turn, several a thread, so that a core slowed by other
// work holds up only its own band. out holds row first.
template <typename T>
void ShadeBands(const CellReader<T>& read, const Shading& s, unsigned requested, std::uint8_t* out,
                SharedProgress& progress, int first = 0, int last = -1);

}  // namespace velk::host::analysis::relief

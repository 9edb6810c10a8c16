#include "platform/host/analysis/hillshade_sweeps.h"

// The row kernels are built for x86-64-v4 (AVX-512 with its masks on vectors of every width),
// AVX2 and plain x86-64 by the compiler's vectoriser, and the best the processor has is chosen
// when the library loads. None fuses multiply-adds, so all give the same bits as the
// cell-by-cell shading.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VELK_HILLSHADE_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VELK_HILLSHADE_CLONES
#endif

namespace velk::host::analysis::relief {

SweepView MakeSweepView(int columns, int rows, double cellX, double cellY, double azimuthDeg) {
  const double az = azimuthDeg * kDegToRad;
  // Away from the sun, in cells per horizontal unit (rows grow southwards).
  double dcol = -std::sin(az) / cellX;
  double drow = std::cos(az) / cellY;
  if (std::fabs(dcol) < 1e-15) dcol = 0.0;
  if (std::fabs(drow) < 1e-15) drow = 0.0;
  SweepView v;
  v.gridColumns = columns;
  v.gridRows = rows;
  // A sun on a diagonal (to rounding) sweeps along rows: the lines are the same diagonals
  // either way, and rows are read whole.
  if (std::fabs(drow) >= std::fabs(dcol) * (1.0 - 1e-12)) {
    v.rows = rows;
    v.cols = columns;
    v.flipped = drow < 0;
    v.step = 1.0 / std::fabs(drow);
    v.shift = std::clamp(dcol * v.step, -1.0, 1.0);
  } else {
    v.alongRows = false;
    v.rows = columns;
    v.cols = rows;
    v.flipped = dcol < 0;
    v.step = 1.0 / std::fabs(dcol);
    v.shift = drow * v.step;
  }
  return v;
}

namespace {

// The horizons of a stretch of n lines carried over one cell each (elevations e times z, NaN for
// a void, which casts nothing); with kMark, out[i] becomes mark where the cell lies in shadow.
// True when a cell was marked. A z of 1 leaves the cells as they are, with one operation less.
template <bool kScaled, bool kMark>
inline bool CarryRow(const float* __restrict e, int n, double* __restrict hz, double drop, double z,
                     std::uint8_t* __restrict out, std::uint8_t mark) {
  // A ray that only grazes the cell (to rounding) leaves it lit.
  const double slack = 1e-9 * (drop + 1.0);
  int any = 0;
  for (int i = 0; i < n; ++i) {
    const double in = hz[i] - drop;
    const double h = kScaled ? double(e[i]) * z : double(e[i]);
    if constexpr (kMark) {
      const bool shadowed = in - h > 1e-9 * std::fabs(h) + slack;
      out[i] = shadowed ? mark : out[i];
      any |= shadowed;
    }
    hz[i] = Carried(in, h);
  }
  return any != 0;
}

}  // namespace

VELK_HILLSHADE_CLONES
bool CarryHorizons(const float* __restrict e, int n, double* __restrict hz, double drop, double z,
                   std::uint8_t* __restrict out, std::uint8_t mark) {
  return z == 1.0 ? CarryRow<false, true>(e, n, hz, drop, z, out, mark)
                  : CarryRow<true, true>(e, n, hz, drop, z, out, mark);
}

VELK_HILLSHADE_CLONES
void CarryOnly(const float* __restrict e, int n, double* __restrict hz, double drop, double z) {
  if (z == 1.0)
    CarryRow<false, false>(e, n, hz, drop, z, nullptr, 0);
  else
    CarryRow<true, false>(e, n, hz, drop, z, nullptr, 0);
}

VELK_HILLSHADE_CLONES void MarkLane(const std::uint32_t* __restrict bits, int lane, int n,
                                    std::uint8_t* __restrict out, std::uint8_t mark) {
  for (int i = 0; i < n; ++i) out[i] = (bits[i] >> lane) & 1 ? mark : out[i];
}

}  // namespace velk::host::analysis::relief

#include "platform/host/analysis/hillshade_sweeps.h"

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

// Rays crossing the row between cells (weight a towards the cells e + side): the cells judged
// by the horizons coming in, each between its own ray's (hz) and the other ray's beside it
// (other), out[i] becoming mark where in shadow. True when a cell was marked.
template <bool kScaled>
inline bool MarkBetween(const float* __restrict e, int n, const double* __restrict hz,
                        const double* __restrict other, double a, double drop, double z,
                        std::uint8_t* __restrict out, std::uint8_t mark) {
  const double slack = 1e-9 * (drop + 1.0);
  const double b = 1.0 - a;
  int any = 0;
  for (int i = 0; i < n; ++i) {
    const double in = b * (hz[i] - drop) + a * (other[i] - drop);
    const double h = kScaled ? double(e[i]) * z : double(e[i]);
    const bool shadowed = in - h > 1e-9 * std::fabs(h) + slack;
    out[i] = shadowed ? mark : out[i];
    any |= shadowed;
  }
  return any != 0;
}

// Then each ray carried over the ground where it crosses: its line's cell e[i] and the cell
// beside[i], weighted 1 - a and a (a void among them casts nothing).
template <bool kScaled>
inline void CarryBetween(const float* __restrict e, const float* __restrict beside, int n,
                         double* __restrict hz, double a, double drop, double z) {
  const double b = 1.0 - a;
  for (int i = 0; i < n; ++i) {
    const double in = hz[i] - drop;
    const double h0 = kScaled ? double(e[i]) * z : double(e[i]);
    const double h1 = kScaled ? double(beside[i]) * z : double(beside[i]);
    hz[i] = Carried(in, b * h0 + a * h1);
  }
}

VELK_HILLSHADE_CLONES
bool CarryHorizons(const float* __restrict e, int n, double* __restrict hz, double drop, double z,
                   std::uint8_t* __restrict out, std::uint8_t mark) {
  return z == 1.0 ? CarryRow<false, true>(e, n, hz, drop, z, out, mark)
                  : CarryRow<true, true>(e, n, hz, drop, z, out, mark);
}

// CarryHorizons' horizons alone, marking nothing.
VELK_HILLSHADE_CLONES
void CarryOnly(const float* __restrict e, int n, double* __restrict hz, double drop, double z) {
  if (z == 1.0)
    CarryRow<false, false>(e, n, hz, drop, z, nullptr, 0);
  else
    CarryRow<true, false>(e, n, hz, drop, z, nullptr, 0);
}

VELK_HILLSHADE_CLONES
bool MarkCells(const float* __restrict e, int n, const double* __restrict hz,
               const double* __restrict other, double a, double drop, double z,
               std::uint8_t* __restrict out, std::uint8_t mark) {
  return z == 1.0 ? MarkBetween<false>(e, n, hz, other, a, drop, z, out, mark)
                  : MarkBetween<true>(e, n, hz, other, a, drop, z, out, mark);
}

VELK_HILLSHADE_CLONES
void CarryRays(const float* __restrict e, const float* __restrict beside, int n,
               double* __restrict hz, double a, double drop, double z) {
  if (z == 1.0)
    CarryBetween<false>(e, beside, n, hz, a, drop, z);
  else
    CarryBetween<true>(e, beside, n, hz, a, drop, z);
}

}  // namespace

bool CarryViewRow(const float* row, const SweepLines& lines, int vr, long long k0, long long k1,
                  double* hz, double drop, double z, std::uint8_t* outRow, std::uint8_t mark) {
  const long long cols = lines.v.cols;
  const long long off = lines.Offset(vr);
  // The lines' cells in the grid, [c0, c1), and the cells of the lines carried, [lo, hi): those
  // beside them too, as far as the grid and a cell beyond it on either side.
  const int c0 = static_cast<int>(std::clamp<long long>(k0 + off, 0, cols));
  const int c1 = static_cast<int>(std::clamp<long long>(k1 + off, 0, cols));
  const int lo = static_cast<int>(std::clamp<long long>(k0 - 1 + off, -1, cols + 1));
  const int hi = static_cast<int>(std::clamp<long long>(k1 + 1 + off, -1, cols + 1));
  if (lo >= hi) return false;
  // at[c]: the horizon of the ray whose line holds view column c, from lo to hi - 1.
  double* const at = hz - (k0 + off);
  const RayCrossing x = lines.Crossing(vr);
  bool any = false;
  if (x.weight == 0.0) {
    // Each ray crosses on its line's cell: the lines' cells marked and carried in one pass.
    if (c0 < c1) {
      if (outRow)
        any = CarryHorizons(row + c0, c1 - c0, at + c0, drop, z, outRow + c0, mark);
      else
        CarryOnly(row + c0, c1 - c0, at + c0, drop, z);
    }
    const int m0 = c0 < c1 ? c0 : hi, m1 = c0 < c1 ? c1 : hi;
    if (lo < m0) CarryOnly(row + lo, m0 - lo, at + lo, drop, z);
    if (m1 < hi) CarryOnly(row + m1, hi - m1, at + m1, drop, z);
    return any;
  }
  if (outRow && c0 < c1)
    any = MarkCells(row + c0, c1 - c0, at + c0, at + c0 - x.side, x.weight, drop, z, outRow + c0,
                    mark);
  CarryRays(row + lo, row + lo + x.side, hi - lo, at + lo, x.weight, drop, z);
  return any;
}

VELK_HILLSHADE_CLONES void MarkLane(const std::uint32_t* __restrict bits, int lane, int n,
                                    std::uint8_t* __restrict out, std::uint8_t mark) {
  for (int i = 0; i < n; ++i) out[i] = (bits[i] >> lane) & 1 ? mark : out[i];
}

}  // namespace velk::host::analysis::relief

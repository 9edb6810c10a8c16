// The inner step of the cast-shadow sweep when the sun stands nearer east or west than north or
// south: a band of 32 grid rows walked column by column away from the sun, each lane
// carrying the horizon of the sun's ray whose line crosses its row there. The rays drift across
// the rows as the band is walked: when their lines move on by a lane, the first lane takes the
// line coming in from the band before. A ray crosses a column between the cells of two lanes,
// and a cell is judged by the two rays beside it, so the band also carries the rays of the lanes
// just outside it (the band before's last and the band beyond's first), as those bands do.
// Plain data in, the lanes' horizons and the shadowed cells out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace velk::host::analysis {

constexpr int kShadowLanes = 32;

// The lanes' horizons between calls over one band, lane 0 first: minus infinity as a band
// starts (no line is in the grid before its first column).
struct ShadowLanes {
  double horizon[kShadowLanes];
  // The lanes just outside the band: before lane 0 and after the last.
  double beside[2] = {-std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()};
  // Lowered to the least cell read that is no void (of every lane: those outside the grid are
  // to read cells no lower than the grid's).
  float lowest = std::numeric_limits<float>::infinity();
};

template <typename T>
struct ShadowBandStep {
  // Lane l's cells by grid column; lanes outside the grid point at cells no lower than the
  // grid's, whose marks are not kept. Cells equal to noData (when hasNoData) and NaN are voids.
  const T* rows[kShadowLanes] = {};
  // Bit l set where lane l's row lies in the grid; the others are read as voids.
  std::uint32_t inGrid = ~0u;
  // The cells of lanes -2 and -1 and of lanes kShadowLanes and kShadowLanes + 1, by grid
  // column; null outside the grid.
  const T* before[2] = {};
  const T* after[2] = {};
  bool hasNoData = false;
  T noData = T();
  int columns = 0;       // grid columns; view row vr is grid column vr, or columns - 1 - vr
  bool flipped = false;  // when the sun is in the east
  // By view row: how many lanes the lines have moved on since view row 0 (0 there, then steps
  // of 0 or 1).
  const int* offsets = nullptr;
  // By view row: where the rays cross it, `weights` of a cell from their lines' cells (below
  // 1/2, 0 on every row for a sun due east or west) towards the lane `sides` (+1 or -1). Null:
  // every ray on its line's cell.
  const double* weights = nullptr;
  const signed char* sides = nullptr;
  // The lines' horizons: lane l at view row vr holds line lines[base + l - offsets[vr]]. The
  // band keeps there those of the line in its lane kShadowLanes - 2 (which the band beyond
  // carries beside itself once the lines move on) and takes from there the line coming in beside
  // its lane 0.
  double* lines = nullptr;
  std::ptrdiff_t base = 0;
  double drop = 0.0;  // the horizon's fall per view row
  double z = 1.0;     // elevations to horizontal units
  // By grid column, bit l set where lane l's cell lies in cast shadow (the others cleared); null
  // to carry the horizons only.
  std::uint32_t* shadowed = nullptr;
};

// Carries the lanes over view rows from .. to - 1, the horizon's update at each column being
// "the larger of the ground where the ray crosses and the horizon less the drop" (a void leaves
// the horizon falling), a cell in cast shadow when the horizon of its own ray, between the two
// rays beside it, stands above it by more than rounding. On entry, lanes hold the horizons after
// view row from - 1 (from > 0), or minus infinity. Gives the lanes in which a cell was marked,
// bit l for lane l.
// For 16-bit and float grids.
template <typename T>
unsigned CarryShadowBand(const ShadowBandStep<T>& step, int from, int to, ShadowLanes& lanes);

// The same on the plain path, whatever the processor; for tests that hold the two alike.
template <typename T>
unsigned CarryShadowBandPlain(const ShadowBandStep<T>& step, int from, int to, ShadowLanes& lanes);

}  // namespace velk::host::analysis

// The inner step of the cast-shadow sweep when the sun stands nearer east or west than north or
// south: a band of 32 grid rows walked column by column away from the sun, each lane
// carrying the horizon of the sun's line that crosses its row there. The lines drift across the
// rows as the band is walked: when they move on by a lane, the line leaving the last lane is
// handed on to the band beyond and the first lane takes the line coming in from the band before.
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
  // Lowered to the least cell read that is no void (of every lane: those outside the grid are
  // to read cells no lower than the grid's).
  float lowest = std::numeric_limits<float>::infinity();
};

template <typename T>
struct ShadowBandStep {
  // Lane l's cells by grid column; lanes outside the grid point at cells no lower than the
  // grid's, whose marks are not kept. Cells equal to noData (when hasNoData) and NaN are voids.
  const T* rows[kShadowLanes] = {};
  bool hasNoData = false;
  T noData = T();
  int columns = 0;       // grid columns; view row vr is grid column vr, or columns - 1 - vr
  bool flipped = false;  // when the sun is in the east
  // By view row: how many lanes the lines have moved on since view row 0 (0 there, then steps
  // of 0 or 1).
  const int* offsets = nullptr;
  // The lines' horizons: lane l at view row vr holds line lines[base + l - offsets[vr]].
  double* lines = nullptr;
  std::ptrdiff_t base = 0;
  double drop = 0.0;  // the horizon's fall per view row
  double z = 1.0;     // elevations to horizontal units
  // By grid column, bit l set where lane l's cell lies in cast shadow (the others cleared); null
  // to carry the horizons only.
  std::uint32_t* shadowed = nullptr;
};

// Carries the lanes over view rows from .. to - 1, the horizon's update at each cell being
// "the larger of the cell and the horizon less the drop" (a void leaves the horizon falling), a
// cell in cast shadow when that horizon stands above it by more than rounding. On entry, lanes
// hold the horizons after view row from - 1 (from > 0), or minus infinity. Gives the lanes in
// which a cell was marked, bit l for lane l.
// For 16-bit and float grids.
template <typename T>
unsigned CarryShadowBand(const ShadowBandStep<T>& step, int from, int to, ShadowLanes& lanes);

// The same on the plain path, whatever the processor; for tests that hold the two alike.
template <typename T>
unsigned CarryShadowBandPlain(const ShadowBandStep<T>& step, int from, int to, ShadowLanes& lanes);

}  // namespace velk::host::analysis

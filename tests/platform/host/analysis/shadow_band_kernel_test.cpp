// The band step of the cast-shadow sweep: its wide path (vectors, cells turned into columns in
// registers) against the plain one, lane by lane, on rough cells with voids, lines moving on
// at uneven steps, rays crossing between the lanes' cells, both ways along the rows, with lanes
// beyond the grid, for 16-bit and float cells, on rough ground and on flat ground with hills.
#include "platform/host/analysis/shadow_band_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using velk::host::analysis::CarryShadowBand;
using velk::host::analysis::CarryShadowBandPlain;
using velk::host::analysis::kShadowLanes;
using velk::host::analysis::ShadowBandStep;
using velk::host::analysis::ShadowLanes;

// Bitwise equality, NaN and infinities included.
bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Rough ground has voids everywhere; flat ground (every third row a unit higher) has a few
// hills and a void, so that most eight-column tiles lie wholly in the light with the horizons
// falling below them, and the hills' shadows, the void and the lines coming in from the band
// before break that here and there.
enum class Ground { kRough, kFlatWithHills };

template <typename T>
void CheckWideMatchesPlain(T voidValue, bool hasNoData, Ground ground = Ground::kRough) {
  std::mt19937 rng(5);
  const bool flat = ground == Ground::kFlatWithHills;
  const int w = 203;  // not a whole number of eight-column tiles
  // The band's lanes, then the two lanes before it and the two after it.
  std::vector<std::vector<T>> cells(kShadowLanes + 4, std::vector<T>(w));
  std::uniform_int_distribution<int> height(0, 300);
  for (std::size_t l = 0; l < cells.size(); ++l)
    for (T& c : cells[l])
      c = !flat && rng() % 23 == 0 ? voidValue : T(flat ? 7 + (l % 3 == 1) : height(rng));
  if (flat) {
    for (auto [lane, column, size] : {std::tuple{4, 30, 3}, {20, 101, 2}, {33, 150, 1}})
      for (int l = lane; l < lane + size; ++l)
        for (int c = column; c < column + 2 * size; ++c) cells[l][c] = T(40 + 20 * size);
    cells[12][170] = voidValue;
  }
  cells[9][w - 1] = T(-5);  // the least cell, read last (or first) and outside the tiles
  if constexpr (std::is_floating_point_v<T>) cells[3][40] = NAN;
  struct Case {
    double shift, drop, z;
    bool flipped;
    int from;          // the first view row of a call; the rest in a second call
    int lanesInGrid;   // lanes from 0 whose rows lie in the grid
    bool lanesBefore;  // the lanes before the band lie in the grid
  } const cases[] = {{0.0, 2.0, 1.0, false, 0, 32, true},    {0.37, 1.5, 1.0, false, 77, 32, true},
                     {0.37, 1.5, 2.5, true, 77, 32, false},  {0.91, 0.2, 1.0, true, 5, 32, true},
                     {0.91, 0.2, 0.3, false, 200, 32, true}, {0.05, 30.0, 1.0, true, 0, 32, true},
                     {0.5, 1.0, 1.0, false, 64, 32, true},   {0.63, 1.0, 1.0, false, 9, 19, true},
                     {0.21, 0.7, 2.0, true, 33, 31, false}};
  for (const Case& k : cases) {
    std::vector<int> offsets(w);
    std::vector<double> weights(w);
    std::vector<signed char> sides(w);
    for (int vr = 0; vr < w; ++vr) {
      offsets[vr] = int(std::llround(k.shift * vr));
      const double d = k.shift * vr - offsets[vr];
      weights[vr] = std::fabs(d) > 1e-9 ? std::fabs(d) : 0.0;
      sides[vr] = d > 0 ? 1 : -1;
    }
    const int moved = offsets.back();
    // Horizons of the lines coming in from the band before, some not yet in the grid.
    std::vector<double> lines(static_cast<size_t>(moved) + kShadowLanes + 2);
    for (double& h : lines)
      h = rng() % 5 == 0 ? -std::numeric_limits<double>::infinity()
                         : double(flat && rng() % 40 ? 0 : height(rng)) * k.z;
    ShadowBandStep<T> step;
    for (int l = 0; l < kShadowLanes; ++l) step.rows[l] = cells[l].data();
    step.inGrid = k.lanesInGrid == 32 ? ~0u : (1u << k.lanesInGrid) - 1;
    if (k.lanesBefore)
      step.before[0] = cells[kShadowLanes].data(), step.before[1] = cells[kShadowLanes + 1].data();
    if (k.lanesInGrid == 32)
      step.after[0] = cells[kShadowLanes + 2].data(),
      step.after[1] = cells[kShadowLanes + 3].data();
    step.weights = weights.data();
    step.sides = sides.data();
    step.hasNoData = hasNoData;
    step.noData = voidValue;
    step.columns = w;
    step.flipped = k.flipped;
    step.offsets = offsets.data();
    step.base = moved + 1;
    step.drop = k.drop;
    step.z = k.z;
    std::vector<std::uint32_t> wideBits(w, 0xAAAAAAAA), plainBits(w, 0x55555555);
    std::vector<double> wideLines = lines, plainLines = lines;
    ShadowLanes wide, plain;
    for (int l = 0; l < kShadowLanes; ++l)
      wide.horizon[l] = plain.horizon[l] = -std::numeric_limits<double>::infinity();
    unsigned wideAny = 0, plainAny = 0;
    for (auto [from, to] : {std::pair{0, k.from}, std::pair{k.from, w}}) {
      step.lines = wideLines.data();
      step.shadowed = wideBits.data();
      wideAny |= CarryShadowBand(step, from, to, wide);
      step.lines = plainLines.data();
      step.shadowed = plainBits.data();
      plainAny |= CarryShadowBandPlain(step, from, to, plain);
    }
    const std::string what = std::string(flat ? "flat, " : "") + "shift " +
                             std::to_string(k.shift) + (k.flipped ? " flipped" : "");
    EXPECT_EQ(wideBits, plainBits) << what;
    EXPECT_EQ(wideAny, plainAny) << what;
    EXPECT_NE(plainAny, 0u) << what << ": nothing in shadow to compare";
    for (int l = 0; l < kShadowLanes; ++l)
      EXPECT_TRUE(SameBits(wide.horizon[l], plain.horizon[l])) << what << " lane " << l;
    for (int side : {0, 1})
      EXPECT_TRUE(SameBits(wide.beside[side], plain.beside[side])) << what << " beside " << side;
    // The least cell read that is no void, of the band's own lanes.
    float least = std::numeric_limits<float>::infinity();
    for (int l = 0; l < kShadowLanes; ++l)
      for (T c : cells[l])
        if (!(hasNoData && c == voidValue) && c == c) least = std::min(least, float(c));
    EXPECT_EQ(wide.lowest, least) << what;
    EXPECT_EQ(plain.lowest, least) << what;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(SameBits(wideLines[i], plainLines[i])) << what << " line " << i;
  }
}

TEST(ShadowBandKernel, WidePathGivesThePlainPathsBitsFor16BitCells) {
  CheckWideMatchesPlain<std::int16_t>(-32767, true);
}

TEST(ShadowBandKernel, WidePathGivesThePlainPathsBitsForFloatCells) {
  CheckWideMatchesPlain<float>(-9999.0f, true);
  CheckWideMatchesPlain<float>(-9999.0f, false);
}

// Where whole tiles lie in the light, the wide path leaves out their rays' weighing.
TEST(ShadowBandKernel, WidePathGivesThePlainPathsBitsOnFlatGroundWithHills) {
  CheckWideMatchesPlain<std::int16_t>(-32767, true, Ground::kFlatWithHills);
  CheckWideMatchesPlain<float>(-9999.0f, true, Ground::kFlatWithHills);
}

}  // namespace

// The band step of the cast-shadow sweep: its wide path (vectors, cells turned into columns in
// registers) against the plain one, lane by lane, on rough cells with voids, lines moving on
// at uneven steps, both ways along the rows, for 16-bit and float cells.
#include "platform/host/analysis/shadow_band_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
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

template <typename T>
void CheckWideMatchesPlain(T voidValue, bool hasNoData) {
  std::mt19937 rng(5);
  const int w = 203;  // not a whole number of eight-column tiles
  std::vector<std::vector<T>> cells(kShadowLanes, std::vector<T>(w));
  std::uniform_int_distribution<int> height(0, 300);
  for (auto& row : cells)
    for (T& c : row) c = rng() % 23 == 0 ? voidValue : T(height(rng));
  cells[9][w - 1] = T(-5);  // the least cell, read last (or first) and outside the tiles
  if constexpr (std::is_floating_point_v<T>) cells[3][40] = NAN;
  struct Case {
    double shift, drop, z;
    bool flipped;
    int from;  // the first view row of a call; the rest in a second call
  } const cases[] = {{0.0, 2.0, 1.0, false, 0},    {0.37, 1.5, 1.0, false, 77},
                     {0.37, 1.5, 2.5, true, 77},   {0.91, 0.2, 1.0, true, 5},
                     {0.91, 0.2, 0.3, false, 200}, {0.05, 30.0, 1.0, true, 0}};
  for (const Case& k : cases) {
    std::vector<int> offsets(w);
    for (int vr = 0; vr < w; ++vr) offsets[vr] = int(std::llround(k.shift * vr));
    const int moved = offsets.back();
    // Horizons of the lines coming in from the band before, some not yet in the grid.
    std::vector<double> lines(static_cast<size_t>(moved) + kShadowLanes + 1);
    for (double& h : lines)
      h = rng() % 5 == 0 ? -std::numeric_limits<double>::infinity() : double(height(rng)) * k.z;
    ShadowBandStep<T> step;
    for (int l = 0; l < kShadowLanes; ++l) step.rows[l] = cells[l].data();
    step.hasNoData = hasNoData;
    step.noData = voidValue;
    step.columns = w;
    step.flipped = k.flipped;
    step.offsets = offsets.data();
    step.base = moved;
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
    const std::string what = "shift " + std::to_string(k.shift) + (k.flipped ? " flipped" : "");
    EXPECT_EQ(wideBits, plainBits) << what;
    EXPECT_EQ(wideAny, plainAny) << what;
    EXPECT_NE(plainAny, 0u) << what << ": nothing in shadow to compare";
    for (int l = 0; l < kShadowLanes; ++l)
      EXPECT_TRUE(SameBits(wide.horizon[l], plain.horizon[l])) << what << " lane " << l;
    // The least cell read that is no void.
    float least = std::numeric_limits<float>::infinity();
    for (const auto& row : cells)
      for (T c : row)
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

}  // namespace

/*
 * Checks rounding and range helpers against tables of inputs and expected outputs. The helpers
 * cover decimal rounding for doubles and floats, significant-digit rounding, a near-equality test,
 * and modulo wrapping for ints and floats. Several helpers also write their result back through a
 * reference, and the tests check that alongside the return value.
 */
#include <gtest/gtest.h>

#include "corvane/framework/messages/display_numbers.h"

namespace velk::corvane {
namespace {

TEST(RoundToDecimals, HalfAwayFromZero) {
  struct Case {
    double value;
    int n;
    double rounded;
  };
  // Halves go away from zero for both signs: 2.5 becomes 3 and -2.5 becomes -3 at no decimals.
  // 1e15 at two decimals stays as it is.
  const Case cases[] = {
      {1.25, 1, 1.3},  {-1.25, 1, -1.3}, {0.04, 1, 0.0}, {0.05, 1, 0.1}, {-0.05, 1, -0.1},
      {2.5, 0, 3.0},   {-2.5, 0, -3.0},  {0.0, 3, 0.0},  {0.0, 0, 0.0},  {12.3456789, 6, 12.345679},
      {1e15, 2, 1e15},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RoundToDecimals(c.value, c.n), c.rounded) << c.value << " n=" << c.n;
    float f = static_cast<float>(c.value);
    EXPECT_FLOAT_EQ(RoundFloatToDecimals(f, c.n), static_cast<float>(c.rounded)) << c.value;
    // The float overload rounds f in place as well as returning the result.
    EXPECT_FLOAT_EQ(f, static_cast<float>(c.rounded));  // stored back
  }
}

TEST(RoundToSignificantDigits, Table) {
  EXPECT_FLOAT_EQ(RoundToSignificantDigits(1234.5f, 2), 1200.0f);
  EXPECT_FLOAT_EQ(RoundToSignificantDigits(-0.012345f, 3), -0.0123f);
  // Rounding 987 to one significant digit carries into a new digit, giving 1000.
  EXPECT_FLOAT_EQ(RoundToSignificantDigits(987.0f, 1), 1000.0f);
  EXPECT_FLOAT_EQ(RoundToSignificantDigits(5.5f, 0), 5.5f);  // digits < 1: unchanged
  EXPECT_FLOAT_EQ(RoundToSignificantDigits(0.0f, 3), 0.0f);
}

TEST(NearlyEqual, Threshold) {
  EXPECT_TRUE(NearlyEqual(1.0f, 1.0f));
  EXPECT_TRUE(NearlyEqual(0.0f, 1e-21f));
  // The absolute tolerance near zero lies between 1e-21 and 1e-19, and a gap of 1e-4 at 1 is too
  // wide.
  EXPECT_FALSE(NearlyEqual(0.0f, 1e-19f));
  EXPECT_FALSE(NearlyEqual(1.0f, 1.0001f));
}

TEST(PositiveModulo, IntoRange) {
  const std::pair<int, int> cases[] = {{-360, 0},  {-30, 330}, {370, 10},  {0, 0},
                                       {359, 359}, {720, 0},   {-721, 359}};
  for (auto [in, out] : cases) {
    EXPECT_EQ(PositiveModulo(360, in), out) << in;
    int angle = in;
    EXPECT_EQ(NormalizeDegrees(angle), out);
    EXPECT_EQ(angle, out);
    EXPECT_FLOAT_EQ(WrapToRange(360.0f, static_cast<float>(in)), static_cast<float>(out)) << in;
  }
  // The most negative int still lands in range: -2147483648 is 128 below a multiple of 360, so the
  // answer is 360 - 128 = 232.
  EXPECT_EQ(PositiveModulo(360, INT32_MIN), 232);
  EXPECT_EQ(PositiveModulo(0, 5), 0);  // no modulus: no division by zero
  // In float, -1e-8 plus 360 rounds to 360.0f, yet the result must stay strictly below 360.
  float tiny = WrapToRange(360.0f, -1e-8f);
  EXPECT_GE(tiny, 0.0f);
  EXPECT_LT(tiny, 360.0f);
  // 7 less two whole periods of 2.5 leaves 2.
  EXPECT_FLOAT_EQ(WrapToRange(2.5f, 7.0f), 2.0f);
}

}  // namespace
}  // namespace velk::corvane

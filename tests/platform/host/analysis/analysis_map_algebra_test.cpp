// Map algebra expressions cell by cell: the operators and functions against values worked out
// by hand, no-value cells, numbers at full precision, and the texts it refuses.
#include "platform/host/analysis/map_algebra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace velk::host::analysis {
namespace {

// The expression of a text that parses.
MapAlgebraExpression Parsed(const std::wstring& text) {
  // Parse reports failure with a non-empty error and an empty optional. EXPECT_EQ lets the test go
  // on, so value() then throws std::bad_optional_access and the case fails there.
  auto parsed = MapAlgebraExpression::Parse(text);
  EXPECT_EQ(parsed.error, "");
  return std::move(parsed.expression.value());
}

TEST(MapAlgebra, EvaluatesEachCellAsWorkedOutByHand) {
  // Cell 2 of a is NaN, the no-value cell. It stays no value through every operator, comparison
  // and function argument below; only isnull and a constant give that cell a value.
  const double a[] = {1, 5, NAN, -2};
  const double b[] = {2, 5, 3, 4};
  struct Case {
    const wchar_t* text;
    double expected[4];
  };
  // Worked rows: for [a] + [b] * 2, cell 0 is 1 + 2 * 2 = 5, so * binds before +. For [a] / ([b] -
  // 5), cell 1 is 5 / 0 and is expected as no value, while cell 0 is 1 / -3. Function names match
  // in any case, as setnull and SetNull show.
  const Case cases[] = {
      {L"[a] + [b] * 2", {5, 15, NAN, 6}},
      {L"([a] + [b]) * 2", {6, 20, NAN, 4}},
      {L"-[a] - -1", {0, -4, NAN, 3}},
      {L"[a] / ([b] - 5)", {-1.0 / 3, NAN, NAN, 2}},
      {L"[a] < [b]", {1, 0, NAN, 1}},
      {L"[a] <= [b]", {1, 1, NAN, 1}},
      {L"[a] >= 5", {0, 1, NAN, 0}},
      {L"[a] == [b]", {0, 1, NAN, 0}},
      {L"[a] <> [b]", {1, 0, NAN, 1}},
      {L"setnull([a] < 5 , [a])", {NAN, 5, NAN, NAN}},
      {L"SetNull([a] > 0, [b])", {NAN, NAN, NAN, 4}},
      {L"con([a] > 0, [a], [b])", {1, 5, NAN, 4}},
      {L"isnull([a])", {0, 0, 1, 0}},
      {L"  7  ", {7, 7, 7, 7}},
  };
  for (const auto& c : cases) {
    const MapAlgebraExpression e = Parsed(c.text);
    std::map<std::wstring, const double*> in{{L"a", a}, {L"b", b}};
    const auto out = e.Evaluate(in, 4).values;
    for (int i = 0; i < 4; ++i) {
      // NaN equals nothing, itself included, so cells expected to have no value are checked with
      // isnan.
      if (std::isnan(c.expected[i]))
        EXPECT_TRUE(std::isnan(out[i])) << c.text << " cell " << i << " gave " << out[i];
      else
        EXPECT_DOUBLE_EQ(out[i], c.expected[i]) << c.text << " cell " << i;
    }
  }
}

TEST(MapAlgebra, NumbersAreReadAtFullPrecisionWhateverTheLocale) {
  // A maximum with more decimals than six: the threshold must keep exactly that cell.
  const double top = 1234.5678915;
  // nextafter gives the next double below top. Only a threshold parsed to that exact double keeps
  // cell 0 and drops cell 1, and %.17g prints enough digits to round-trip it.
  const double cells[] = {top, std::nextafter(top, 0.0), 1000};
  wchar_t text[100];
  std::swprintf(text, 100, L"setnull([in] < %.17g , [in])", top);
  const auto out = Parsed(text).Evaluate({{L"in", cells}}, 3).values;
  EXPECT_EQ(out[0], top);
  EXPECT_TRUE(std::isnan(out[1]));
  EXPECT_TRUE(std::isnan(out[2]));
  EXPECT_EQ(Parsed(L"1e-3 + 2.5E2").Evaluate({}, 1).values.at(0), 250.001);
}

TEST(MapAlgebra, NamesAreListedOnceInOrderOfUse) {
  const MapAlgebraExpression e = Parsed(L"con([b] > [a], [b], [a] + [c])");
  // b comes first because it is met first; the later [b] and [a] add no entries.
  EXPECT_EQ(e.Names(), (std::vector<std::wstring>{L"b", L"a", L"c"}));
  const double x[] = {1};
  const auto unbound = e.Evaluate({{L"a", x}, {L"b", x}}, 1);
  // With one name unbound, evaluation gives an error and no values at all, never a partial result.
  EXPECT_FALSE(unbound.error.empty()) << "[c] unbound";
  EXPECT_TRUE(unbound.values.empty()) << "[c] unbound";
}

TEST(MapAlgebra, RefusesTextsThatAreNoExpression) {
  for (const wchar_t* text : {L"", L"[in", L"[]", L"setnull([in] < 3)", L"frobnicate([in])",
                              L"[in] < ", L"1.2.3", L"([in]", L"[in] ) ", L"[in] # 2"}) {
    const auto parsed = MapAlgebraExpression::Parse(text);
    EXPECT_FALSE(parsed.error.empty()) << text;
    EXPECT_FALSE(parsed.expression.has_value()) << text;
  }
}

}  // namespace
}  // namespace velk::host::analysis

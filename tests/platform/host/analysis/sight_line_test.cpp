// The sight line against the brute-force reference of the visibility engine's tests: the target
// and every cell centre the line passes over, with and without curvature and refraction.
#include "platform/host/analysis/sight_line.h"

#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/requirement.h"
#include "tests/fixtures/viewshed_oracle.h"

namespace velk::host::analysis {
namespace {

using test::BruteForceSees;
using test::MakeTerrain;

struct OracleCase {
  const char* terrain;
  double cell;
  double eyeOffset;
  double targetOffset;
  bool curvature;
  double refraction;
  bool mixed = true;  // some targets hidden, some seen
};

const OracleCase kCases[] = {
    {"ridge", 100.0, 2.0, 0.0, false, 0.13},  {"ridge", 100.0, 2.0, 0.0, true, 0.13},
    {"ridge", 100.0, 10.0, 5.0, true, 0.0},   {"hills", 100.0, 2.0, 2.0, false, 0.13},
    {"hills", 100.0, 2.0, 2.0, true, 0.13},   {"hills", 250.0, 1.0, 0.0, true, -0.5},
    {"cone", 100.0, 2.0, 0.0, true, 0.13},    {"pit", 100.0, 0.0, 0.0, false, 0.13, false},
    {"tilted", 100.0, 2.0, 0.0, true, 0.13, false},
};

bool SeenAt(const SightLineResult& r, double u) {
  for (const Stretch& s : r.stretches)
    if (s.visible && s.from <= u && u <= s.to) return true;
  return false;
}

double Ground(const GridView<float>& g, int c, int r) {
  return g.values[static_cast<std::size_t>(r) * g.columns + c];
}

void CheckAgainstOracle(const GridView<float>& g, const OracleCase& k, int oc, int orow) {
  CurvatureOptions curvature{k.curvature, k.refraction};
  ViewshedObserver observer{oc, orow, {}, std::nullopt};
  observer.limits.eyeHeight = k.eyeOffset;
  observer.limits.offsetB = k.targetOffset;
  ViewshedObserver groundObserver = observer;
  groundObserver.limits.offsetB = 0.0;
  const double eye = Ground(g, oc, orow) + k.eyeOffset;
  int targets = 0, hidden = 0;
  for (int tr = 0; tr < g.rows; tr += 3) {
    for (int tc = 0; tc < g.columns; tc += 3) {
      if (tc == oc && tr == orow) continue;
      const double ground = Ground(g, tc, tr);
      if (std::isnan(ground) || (g.noData && ground == *g.noData)) continue;  // a void
      const auto r = ComputeSightLine(g, {double(oc), double(orow)}, eye,
                                      {double(tc), double(tr)},
                                      Ground(g, tc, tr) + k.targetOffset, {curvature});
      ASSERT_EQ(r.targetVisible, BruteForceSees(g, observer, curvature, tc, tr))
          << k.terrain << " to " << tc << "," << tr;
      ++targets;
      hidden += !r.targetVisible;
      ASSERT_EQ(r.obstruction.has_value(), !r.targetVisible);
      ASSERT_FALSE(r.stretches.empty());
      EXPECT_EQ(r.stretches.front().from, 0.0);
      EXPECT_EQ(r.stretches.back().to, 1.0);
      // On rows, columns and diagonals every cell centre passed over is a sample: its ground is
      // seen exactly when the reference sees that cell.
      const int dc = tc - oc, dr = tr - orow;
      if (dc != 0 && dr != 0 && std::abs(dc) != std::abs(dr)) continue;
      const int steps = std::max(std::abs(dc), std::abs(dr));
      for (int s = 1; s <= steps; ++s) {
        const int c = oc + dc / steps * s, row = orow + dr / steps * s;
        ASSERT_EQ(SeenAt(r, double(s) / steps), BruteForceSees(g, groundObserver, curvature, c, row))
            << k.terrain << " to " << tc << "," << tr << " at " << c << "," << row;
      }
    }
  }
  EXPECT_GT(targets, 100);
  // Each case of mixed terrain has both outcomes, else it shows little.
  if (k.mixed) {
    EXPECT_GT(hidden, 0) << k.terrain;
    EXPECT_LT(hidden, targets) << k.terrain;
  }
}

TEST(SightLine, AgreesWithTheBruteForceReference) {
  for (const OracleCase& k : kCases) {
    auto t = MakeTerrain(k.terrain, 61, 51, k.cell);
    CheckAgainstOracle(t.view, k, 17, 23);
  }
}

TEST(SightLine, AgreesWithTheReferenceOnTheSharedDtedCell) {
  const std::string path = std::string(VELK_SHARED_DATA) + "/dted/n00_e006_3arc_v2.dt1";
  auto t = test::ReadDtedWindow(path, 560, 780, 90, 90);  // the island's western slopes
  VELK_REQUIRE(!t.values.empty(), "shared DTED cell not found: " + path);
  for (bool curvature : {false, true})
    CheckAgainstOracle(t.view, {"dted", 92.0, 2.0, 2.0, curvature, 0.13}, 5, 40);
}

TEST(SightLine, ProfileCrossesEveryColumnAndRowOfCellCentres) {
  auto t = MakeTerrain("hills", 20, 20, 30.0);
  const auto p = SampleProfile(t.view, {2.0, 3.0}, {9.5, 7.25});
  // Columns 3..9 and rows 4..7 strictly between, then the ends.
  ASSERT_EQ(p.size(), 7u + 4u + 2u);
  for (std::size_t i = 1; i < p.size(); ++i) EXPECT_GT(p[i].u, p[i - 1].u);
  EXPECT_EQ(p.front().z, Ground(t.view, 2, 3));
  // The end between four cell centres: bilinear, as the surface's height query gives it.
  const double west = 0.75 * Ground(t.view, 9, 7) + 0.25 * Ground(t.view, 9, 8);
  const double east = 0.75 * Ground(t.view, 10, 7) + 0.25 * Ground(t.view, 10, 8);
  EXPECT_NEAR(p.back().z, 0.5 * west + 0.5 * east, 1e-3);
  for (const auto& s : p) {
    if (s.u == 0 || s.u == 1) continue;
    // Between the two cells it lies between.
    const int c0 = int(std::floor(s.place.column)), r0 = int(std::floor(s.place.row));
    const int c1 = int(std::ceil(s.place.column)), r1 = int(std::ceil(s.place.row));
    const double a = Ground(t.view, c0, r0), b = Ground(t.view, c1, r1);
    EXPECT_GE(s.z, std::min(a, b) - 1e-3);
    EXPECT_LE(s.z, std::max(a, b) + 1e-3);
  }
}

TEST(SightLine, VoidsAndEdges) {
  auto t = MakeTerrain("plane", 10, 10, 30.0);
  t.values[5 * 10 + 5] = std::nanf("");
  // A void under the line is not seen and hides nothing.
  auto r = ComputeSightLine(t.view, {1, 5}, 102.0, {8, 5}, 100.0);
  EXPECT_TRUE(r.targetVisible);
  EXPECT_FALSE(SeenAt(r, 4.0 / 7.0));
  EXPECT_TRUE(SeenAt(r, 3.0 / 7.0));
  EXPECT_TRUE(SeenAt(r, 5.0 / 7.0));
  // Off the grid the profile has no terrain.
  const auto p = SampleProfile(t.view, {8, 8}, {12, 8});
  EXPECT_TRUE(std::isnan(p.back().z));
  // No line at all.
  r = ComputeSightLine(t.view, {3, 3}, 102.0, {3, 3}, 100.0);
  EXPECT_TRUE(r.stretches.empty());
}

// Where a hidden target's line first meets the ground, worked out by hand on simple terrain:
// the obstruction lies on the line from the eye to the target, not at the sample that sets the
// horizon.
TEST(SightLine, TheObstructionIsWhereTheLineFirstMeetsTheGround) {
  struct Case {
    const char* name;
    std::function<float(int, int)> ground;
    double eye, targetZ;
    double column;  // of the meeting point (the line runs along row 5 from column 0 to 100)
    double z;
  };
  const Case cases[] = {
      // Flat ground at 0, the eye 10 m up, the target 10 m under it: they meet half way.
      {"down into flat ground", [](int, int) { return 0.0f; }, 10.0, -10.0, 50.0, 0.0},
      // A wall 50 m high over columns 40-42: the ground rises through the line (10 m) a fifth
      // of the way from column 39 to 40.
      {"a wall", [](int c, int) { return c >= 40 && c <= 42 ? 50.0f : 0.0f; }, 10.0, 10.0, 39.2,
       10.0},
      // Two walls: the nearer one, though the farther sets the higher horizon.
      {"the nearer of two walls",
       [](int c, int) { return c == 30   ? 20.0f
                               : c == 60 ? 200.0f
                                         : 0.0f; }, 10.0, 10.0, 29.5,
       10.0},
      // A rising slope of 1 m a column under an eye 5 m up, the target level with the eye: the
      // line meets the slope at column 5.
      {"a slope", [](int c, int) { return static_cast<float>(c); }, 5.0, 5.0, 5.0, 5.0},
  };
  for (const Case& c : cases) {
    std::vector<float> cells(101 * 11);
    for (int r = 0; r < 11; ++r)
      for (int col = 0; col <= 100; ++col) cells[r * 101 + col] = c.ground(col, r);
    const GridView<float> g{cells.data(), 101, 11, 30.0, 30.0, std::nullopt};
    const auto r = ComputeSightLine(g, {0, 5}, c.eye, {100, 5}, c.targetZ);
    ASSERT_FALSE(r.targetVisible) << c.name;
    ASSERT_TRUE(r.obstruction) << c.name;
    EXPECT_NEAR(r.obstruction->place.column, c.column, 1e-6) << c.name;
    EXPECT_NEAR(r.obstruction->place.row, 5.0, 1e-9) << c.name;
    EXPECT_NEAR(r.obstruction->z, c.z, 1e-6) << c.name;
    EXPECT_NEAR(r.obstruction->u, c.column / 100.0, 1e-6) << c.name;
  }
}

// The ground between cell centres: bilinear, a void giving way to its neighbours; NaN off the
// grid. The profile's ends start from the same ground.
TEST(SightLine, TheGroundBetweenCellCentresIsBilinear) {
  const float nan = std::nanf("");
  const std::vector<float> cells = {0,  10, 20,   //
                                    30, 40, nan,  //
                                    60, 70, 80};
  const GridView<float> g{cells.data(), 3, 3, 30.0, 30.0, std::nullopt};
  struct Case {
    GridPlace place;
    double z;
  };
  const Case cases[] = {
      {{0, 0}, 0},        {{1, 1}, 40},     {{0.5, 0}, 5},  {{0, 0.5}, 15}, {{0.5, 0.5}, 20},
      {{0.25, 0.75}, 25}, {{2, 1}, nan},    {{1.5, 1}, 40},  // a void gives way along its row
      {{-0.4, 0}, 0},     {{2.4, 2.4}, 80},                  // within the outer half cell
      {{-0.6, 0}, nan},   {{1, 2.6}, nan},                   // off the grid
  };
  for (const Case& c : cases) {
    const double z = InterpolateAt(g, c.place);
    if (std::isnan(c.z))
      EXPECT_TRUE(std::isnan(z)) << c.place.column << " " << c.place.row;
    else
      EXPECT_NEAR(z, c.z, 1e-9) << c.place.column << " " << c.place.row;
  }
  const auto p = SampleProfile(g, {0.25, 0.75}, {1.5, 1.0});
  EXPECT_NEAR(p.front().z, 25, 1e-9);
  EXPECT_NEAR(p.back().z, 40, 1e-9);
}

// A target in the air over a void is judged by its line: the void hides nothing.
TEST(SightLine, ATargetOverAVoidIsJudgedByItsLine) {
  auto t = MakeTerrain("plane", 10, 10, 30.0);
  for (int c = 6; c < 10; ++c) t.values[5 * 10 + c] = std::nanf("");
  const double ground = Ground(t.view, 5, 5);
  auto r = ComputeSightLine(t.view, {1, 5}, ground + 2.0, {8, 5}, ground + 500.0);
  EXPECT_TRUE(r.targetVisible);
  EXPECT_FALSE(r.obstruction);
}

}  // namespace
}  // namespace velk::host::analysis

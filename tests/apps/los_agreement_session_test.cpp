// The linear and the radial line of sight from the same observer over the shared DTED cell
// (6.6 E 0.25 N, 2 m up, looking east out to sea), each judged by a brute-force ray on the
// surface it reads: the linear run on the cell's own posts, the radial run on the grid it
// resampled around the observer. Both must agree with their oracle; where they differ from each
// other, the difference is the surfaces', and it is bounded here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/analysis/viewshed.h"
#include "tests/fixtures/raster_cells.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"
#include "tests/fixtures/viewshed_oracle.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using host::analysis::CurvatureOptions;
using host::analysis::GridView;
using host::analysis::ViewshedObserver;

// The map shows 6.55 to 6.8 E and 0.2 to 0.3 N on its 1000 x 800 pixels: the observer at
// (6.6, 0.25) is pixel (200, 400), the target at (6.78, 0.25), 20 km east, pixel (920, 400).
const char* kScript = R"S(host map
register {lib}
extension Tarvos on
extension Sorrelin on
add-raster {dted} cell
map-reference 4326
map-extent 6.55 0.2 6.8 0.3
click velkTarvosUI.CoordTool
click velkTarvosUI.LinearLOS
press 3011
map-click 200 400
press 3010
map-click 920 400
set 3102 2
set 3078 0
press 3003
print status
press 3006
click velkTarvosUI.RadialLOS
dialog 3064
check 3011
map-click 200 400
set 3092 2
set 3072 0
set 3073 20
press Ok
print status
press Cancel
)S";

// The most cells of the observer's row east (215 of them) that the two runs may judge apart: 30
// when measured, the sea of the last 1.5 km and slopes the radial eye sees past the ridge.
constexpr int kToolsDifferAtMost = 40;

// The DTED post of the cell nearest a place: column and row of the file.
constexpr double kPostsPerDegree = 1200.0;
int PostColumn(double lon) { return static_cast<int>(std::lround((lon - 6.0) * kPostsPerDegree)); }
int PostRow(double lat) { return static_cast<int>(std::lround((1.0 - lat) * kPostsPerDegree)); }

// The point of an observer shapefile as ogrinfo prints it.
bool ObserverPoint(const fs::path& shp, double& x, double& y) {
  const std::string info = ToolOutput("ogrinfo -ro -al -q " + ShellQuote(shp));
  const auto at = info.find("POINT (");
  return at != std::string::npos && std::sscanf(info.c_str() + at + 7, "%lf %lf", &x, &y) == 2;
}

TEST(LineOfSightAgreement, LinearAndRadialOnTheSharedCellEachMatchItsSurface) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  VELK_REQUIRE(ToolOutput("command -v ogrinfo") != "", "ogrinfo is not installed");
  TempRoot root;
  ScratchDir dir;
  CommandResult r = RunSession(root, dir.path(), "agreement.session", kScript);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const bool linearSees = Has(r.out, "  status \"Target is visible\"");
  ASSERT_TRUE(linearSees || Has(r.out, "  status \"Target is not visible\"")) << r.out;

  // Both runs use the settings' curvature and refraction (on, 0.13).
  const CurvatureOptions curvature{true, 0.13};

  // The linear run's surface: the cell's posts, the observer on the post at (6.6, 0.25).
  const int c0 = PostColumn(6.6) - 20, r0 = PostRow(0.25) - 20;
  const TestTerrain posts = ReadDtedWindow(kSharedDtedCell, c0, r0, 280, 41);
  ASSERT_FALSE(posts.values.empty());
  ViewshedObserver onPost;
  onPost.column = PostColumn(6.6) - c0;
  onPost.row = PostRow(0.25) - r0;
  onPost.limits.eyeHeight = 2.0;
  const float postGround = posts.values[static_cast<std::size_t>(onPost.row) * 280 + onPost.column];
  EXPECT_EQ(BruteForceSees(posts.view, onPost, curvature, PostColumn(6.78) - c0, onPost.row),
            linearSees)
      << "the linear run's verdict on the target differs from the exact ray over the posts";

  // The radial run's surface: the grid it prepared, and its counts on the same grid.
  const fs::path work = fs::path(root.path()) / "scratch" / "RadialLOS";
  fs::path prepared;
  for (const auto& e : fs::directory_iterator(work)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() == ".tif" && name.rfind("viz", 0) != 0) prepared = e.path();
  }
  ASSERT_FALSE(prepared.empty()) << "no prepared surface in " << work;
  const RasterCells grid = ReadRasterCells(prepared);
  const RasterCells counts = ReadRasterCells(work / "viz0000.tif");
  ASSERT_FALSE(grid.values.empty());
  ASSERT_EQ(counts.columns, grid.columns);
  ASSERT_EQ(counts.rows, grid.rows);
  std::vector<float> cells(grid.values.begin(), grid.values.end());
  for (float& v : cells)
    if (v < -30000) v = NAN;
  const double cellX = grid.geoTransform[1], cellY = -grid.geoTransform[5];
  const GridView<float> resampled{cells.data(), grid.columns, grid.rows, cellX, cellY, {}};
  double ox = 0, oy = 0;
  ASSERT_TRUE(ObserverPoint(work / "losloc0000.shp", ox, oy));
  ViewshedObserver inGrid;
  inGrid.column = static_cast<int>(std::floor((ox - grid.geoTransform[0]) / cellX));
  inGrid.row = static_cast<int>(std::floor((grid.geoTransform[3] - oy) / cellY));
  inGrid.limits.eyeHeight = 2.0;
  const float gridGround =
      cells[static_cast<std::size_t>(inGrid.row) * grid.columns + inGrid.column];

  // Every cell of the observer's row out to 20 km east: the radial counts against the exact ray
  // on the prepared grid, and against the exact ray over the posts to the post nearest the
  // cell's centre (the linear run's surface); the last kilometre, where the sea begins, apart.
  int row = 0, radialWrong = 0, toolsDiffer = 0, radialSees = 0, postsSee = 0;
  int far = 0, farRadialSees = 0, farPostsSee = 0;
  const double metresPerDegree = 111320.0 * std::cos(0.25 * 3.14159265358979323846 / 180.0);
  for (int c = inGrid.column + 1; c < grid.columns; ++c) {
    const double east = (c + 0.5) * cellX + grid.geoTransform[0] - ox;
    if (east > 20000.0) break;
    const std::size_t at = static_cast<std::size_t>(inGrid.row) * grid.columns + c;
    if (std::isnan(cells[at])) continue;
    ++row;
    const bool counted = counts.values[at] > 0 && counts.values[at] < 65535;
    const bool exact = BruteForceSees(resampled, inGrid, curvature, c, inGrid.row);
    const bool overPosts =
        BruteForceSees(posts.view, onPost, curvature,
                       PostColumn(6.6 + east / metresPerDegree) - c0, onPost.row);
    radialWrong += counted != exact;
    toolsDiffer += counted != overPosts;
    radialSees += counted;
    postsSee += overPosts;
    if (east >= 19000.0) {
      ++far;
      farRadialSees += counted;
      farPostsSee += overPosts;
    }
  }
  std::printf(
      "observer ground: post %.1f m; the prepared grid's cell holding the observer (%.1f x %.1f m"
      " cells, its centre %.1f m east and %.1f m north of the observer) %.1f m\n"
      "east out to 20 km: %d cells, the radial run sees %d (%d unlike the exact ray on its grid),"
      " the exact ray over the posts %d; the two differ on %d; from 19 km: %d cells, radial %d,"
      " posts %d\n",
      postGround, cellX, cellY, (inGrid.column + 0.5) * cellX + grid.geoTransform[0] - ox,
      grid.geoTransform[3] - (inGrid.row + 0.5) * cellY - oy, gridGround, row, radialSees,
      radialWrong, postsSee, toolsDiffer, far, farRadialSees, farPostsSee);
  ASSERT_GT(row, 150);
  // Each run is right on its own surface.
  EXPECT_LE(radialWrong, row / 100) << "radial counts against the exact ray on its grid";
  // The surfaces differ under the eye: the radial run's eye stands over the centre of the grid
  // cell that holds the observer, here 46 m south of the observer's post, on ground interpolated
  // there (775.4 m against the post's 772 m), and its rays run east 46 m south of the posts' row,
  // past the 768 m post 278 m east that hides the sea from the post. So it sees the last 1.5 km
  // of sea and some slopes; the post's eye sees neither.
  EXPECT_LE(std::fabs(gridGround - postGround), 10.0);
  EXPECT_LE(toolsDiffer, kToolsDifferAtMost) << "cells of the row the two runs judge apart";
}

}  // namespace
}  // namespace velk::test

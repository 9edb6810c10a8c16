// A DTED catalog that mixes levels, as real collections do: a level-0 cell (30 seconds) beside a
// level-1 cell (3 seconds) and a level-2 cell (1 second), made here. The mosaics are made on the
// finest cell's grid with every coarser post put onto it, read back post by post; the highest
// and lowest points answer from the posts of the levels in use, checked by a scan of the cells.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/raster_cells.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

struct MixedCell {
  int lon, level;
  std::string path;
};

// A void post of a DTED cell.
constexpr double kVoid = -32767.0;

// The level-1 cell's voids: a block of 51 x 51 posts, 7.2-7.2417 E, 0.2583-0.3 N.
bool InVoidBlock(int col, int row) { return col >= 240 && col <= 290 && row >= 840 && row <= 890; }

// 6 E at level 0, 7 E at level 1 with a summit of 1,979 m at (7.5 E, 0.75 N) and a block of
// voids, 8 E at level 2 with a pit of -42 m at (8.5 E, 0.25 N); every cell with a gentle slope
// of its own, rising to the south-east.
std::vector<MixedCell> MakeMixedCells(const ScratchDir& dir) {
  std::vector<MixedCell> cells = {{6, 0, {}}, {7, 1, {}}, {8, 2, {}}};
  for (auto& c : cells) {
    c.path = DtedCellPath(dir / "dted", c.lon, 0, c.level);
    const int n = DtedPostsPerSide(c.level);
    const int lon = c.lon;
    EXPECT_TRUE(MakeDtedCell(c.path, c.lon, 0, c.level, [n, lon](int col, int row) {
      if (lon == 7 && col == (n - 1) / 2 && row == (n - 1) / 4) return 1979.0;
      if (lon == 7 && InVoidBlock(col, row)) return kVoid;
      if (lon == 8 && col == (n - 1) / 2 && row == 3 * (n - 1) / 4) return -42.0;
      return 100.0 * (lon - 5) + 300.0 * (col + row) / (n - 1);
    }))
        << c.path;
  }
  return cells;
}

// The value of the raster's cell that holds (lon, lat); NaN off the raster.
double ValueAt(GDALDataset& ds, double lon, double lat) {
  double gt[6];
  if (ds.GetGeoTransform(gt) != CE_None) return NAN;
  const int c = static_cast<int>(std::floor((lon - gt[0]) / gt[1]));
  const int r = static_cast<int>(std::floor((lat - gt[3]) / gt[5]));
  if (c < 0 || r < 0 || c >= ds.GetRasterXSize() || r >= ds.GetRasterYSize()) return NAN;
  double v = NAN;
  if (ds.GetRasterBand(1)->RasterIO(GF_Read, c, r, 1, 1, &v, 1, 1, GDT_Float64, 0, 0, nullptr) !=
      CE_None)
    return NAN;
  return v;
}

TEST(MixedDtedLevels, EveryMosaicLiesOnTheFinestCellsGridWithEveryPostInPlace) {
  TempRoot root;
  ScratchDir dir;
  const std::vector<MixedCell> cells = MakeMixedCells(dir);
  fs::create_directories(dir / "out");
  const CommandResult r = RunSession(root, dir.path(), "mosaic.session", R"(host map
register {lumeris}
register {corvane}
extension Tarvos on
catalog-new zel.gpkg cells dted
catalog-load zel.gpkg cells dted dted
add-catalog-layer zel.gpkg cells dted elevation
map-reference 4326
map-extent 6 0 9 1
click velkTarvosUI.Mosaic
set 3099 out/all.tif
pick 3553 "All datasets"
press OK
print status
map-extent 6.8 0.2 8.2 0.8
click velkTarvosUI.Mosaic
set 3099 out/view.tif
pick 3553 "All datasets in the visible extent"
press OK
print status
)");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const RasterCells finest = ReadRasterCells(cells[2].path);
  ASSERT_FALSE(finest.values.empty());
  const double* fine = finest.geoTransform;
  GDALAllRegister();
  for (const char* name : {"all.tif", "view.tif"}) {
    SCOPED_TRACE(name);
    GDALDatasetUniquePtr mosaic(
        GDALDataset::Open((fs::path(dir / "out") / name).c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_TRUE(mosaic) << r.out;
    double gt[6];
    ASSERT_EQ(mosaic->GetGeoTransform(gt), CE_None);
    // The level-2 cell's own cell size and posts.
    EXPECT_NEAR(gt[1], fine[1], 1e-12);
    EXPECT_NEAR(gt[5], fine[5], 1e-12);
    const double columnsOff = (gt[0] - fine[0]) / fine[1], rowsOff = (gt[3] - fine[3]) / fine[5];
    EXPECT_NEAR(columnsOff, std::round(columnsOff), 1e-6);
    EXPECT_NEAR(rowsOff, std::round(rowsOff), 1e-6);
    // Each cell's posts, the summit and the pit among them, where the mosaic covers them and
    // off the edges the cells share, hold their own values.
    for (const auto& c : cells) {
      const RasterCells own = ReadRasterCells(c.path);
      ASSERT_FALSE(own.values.empty());
      const int n = own.columns;
      const double* o = own.geoTransform;
      std::vector<std::pair<int, int>> posts;
      for (int k = 1; k < 8; ++k)
        for (int m = 1; m < 8; ++m) posts.push_back({k * (n - 1) / 8, m * (n - 1) / 8});
      posts.push_back({(n - 1) / 2, (n - 1) / 4});
      posts.push_back({(n - 1) / 2, 3 * (n - 1) / 4});
      int checked = 0;
      for (auto [col, row] : posts) {
        const double lon = o[0] + (col + 0.5) * o[1], lat = o[3] + (row + 0.5) * o[5];
        const double v = ValueAt(*mosaic, lon, lat);
        if (std::isnan(v)) continue;
        ++checked;
        EXPECT_EQ(v, own.values[static_cast<std::size_t>(row) * n + col])
            << "level " << c.level << " post " << col << "," << row;
      }
      EXPECT_GT(checked, 0) << "level " << c.level;
    }
  }
}

// The map view of the extremes' sessions: 6.8 to 8.8 E over 1000 pixels, so a pixel is 0.002
// degrees, from 1.3 N down.
constexpr double kViewWest = 6.8, kViewNorth = 1.3, kPixel = 0.002;

struct Area {
  double west, south, east, north;
  std::string Drag() const {
    auto px = [](double lon) { return std::to_string(std::lround((lon - kViewWest) / kPixel)); };
    auto py = [](double lat) { return std::to_string(std::lround((kViewNorth - lat) / kPixel)); };
    return "map-drag " + px(west) + " " + py(north) + " " + px(east) + " " + py(south);
  }
};

struct Extremes {
  double value = NAN;
  std::set<std::pair<long, long>> posts;  // in millionths of a degree
  // Each post's place and half its spacing (degrees), for the posts the scan found.
  std::vector<std::array<double, 3>> places;
};

// Whether the point lies on the ground of one of the posts: within half its spacing.
bool OnAPost(const Extremes& e, std::pair<long, long> point) {
  const double x = static_cast<double>(point.first) * 1e-6;
  const double y = static_cast<double>(point.second) * 1e-6;
  for (const auto& [px, py, half] : e.places)
    if (std::fabs(x - px) <= half + 1e-6 && std::fabs(y - py) <= half + 1e-6) return true;
  return false;
}

std::pair<long, long> Micro(double lon, double lat) {
  return {std::lround(lon * 1e6), std::lround(lat * 1e6)};
}

// The extreme of the posts of the cells in use whose cells meet the area, voids left out, by a
// plain scan of the cells' files; no value when every such post is a void or none meets it.
Extremes ScanPosts(const std::vector<std::string>& files, const Area& a, bool highest) {
  Extremes e;
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& file : files) {
      const RasterCells own = ReadRasterCells(file);
      EXPECT_FALSE(own.values.empty()) << file;
      const double* gt = own.geoTransform;
      for (int r = 0; r < own.rows; ++r)
        for (int c = 0; c < own.columns; ++c) {
          const double x0 = gt[0] + c * gt[1], x1 = x0 + gt[1];
          const double y1 = gt[3] + r * gt[5], y0 = y1 + gt[5];
          if (x1 <= a.west || x0 >= a.east || y1 <= a.south || y0 >= a.north) continue;
          const double v = own.values[static_cast<std::size_t>(r) * own.columns + c];
          if (v == kVoid) continue;
          if (pass == 0) {
            if (std::isnan(e.value) || (highest ? v > e.value : v < e.value)) e.value = v;
          } else if (v == e.value) {
            e.posts.insert(Micro(x0 + gt[1] / 2, y1 + gt[5] / 2));
            e.places.push_back({x0 + gt[1] / 2, y1 + gt[5] / 2, gt[1] / 2});
          }
        }
    }
  return e;
}

// The points of a result shapefile and the one elevation they carry (NaN when none or several).
Extremes ResultPoints(const std::string& shapefile) {
  Extremes e;
  GDALAllRegister();
  GDALDatasetUniquePtr ds(GDALDataset::Open(shapefile.c_str(), GDAL_OF_VECTOR));
  if (!ds) return e;
  std::set<double> values;
  for (auto& feature : *ds->GetLayer(0)) {
    const OGRGeometry* g = feature->GetGeometryRef();
    if (!g || wkbFlatten(g->getGeometryType()) != wkbPoint) continue;
    e.posts.insert(Micro(g->toPoint()->getX(), g->toPoint()->getY()));
    values.insert(feature->GetFieldAsDouble("GRID_CODE"));
  }
  if (values.size() == 1) e.value = *values.begin();
  return e;
}

// The highest and lowest point over the mixed catalog, added as the user adds it (their display
// settings), with the levels in use chosen in the layer's dataset list: the answer is always the
// extreme of the posts of the levels in use that the area meets, and an area where those cells
// have no post, or voids alone, is said to be outside the surface, never answered with a height.
TEST(MixedDtedLevels, ExtremesAreThoseOfThePostsOfTheLevelsInUseOrTheAreaIsOutsideTheSurface) {
  TempRoot root;
  ScratchDir dir;
  const std::vector<MixedCell> cells = MakeMixedCells(dir);
  const CommandResult made = RunSession(root, dir.path(), "catalog.session", R"(host map
register {lumeris}
register {corvane}
catalog-new zel.gpkg cells dted
catalog-load zel.gpkg cells dted dted
)");
  ASSERT_EQ(made.status, 0) << made.err << made.out;

  const Area summit{7.4, 0.7, 7.6, 0.8};       // the level-1 cell alone
  const Area voids{7.206, 0.266, 7.234, 0.294};  // inside the level-1 cell's voids
  const Area aroundVoids{7.19, 0.25, 7.26, 0.31};
  const Area pit{8.4, 0.2, 8.6, 0.3};            // the level-2 cell alone
  // From the level-0 cell's east strip over the level-1 summit: with level 0 alone in use, the
  // strip's posts are all the area holds.
  const Area stripAndSummit{6.9, 0.6, 7.6, 0.9};
  // Across the edge of the level-0 and level-1 cells: the level-0 post on the edge, the area's
  // highest, lies under the level-1 cell, which wins where both lie; the finer cells beside it
  // that the level-0 post alone covers carry its own height, never one between two posts.
  const Area acrossTheEdge{6.9, 0.4, 7.1, 0.6};
  struct Case {
    const char* what;
    const char* display;   // the user's setting for drawing the cells' elevations
    const char* wireframe;
    bool drawFirst;        // the map is drawn before the drag
    std::vector<int> levels;  // the levels switched on in the dataset list (others off)
    bool highest;
    Area area;
    bool outside;  // the area is outside the surface of the levels in use
    // The points lie on the ground of the extreme posts rather than at their places: a coarser
    // post under a finer level shows where the finer level leaves it.
    bool spread = false;
  };
  const Case cases[] = {
      {"level 0 alone (as added), not drawn", "0", "2", false, {0}, true, summit, true},
      {"level 0 alone (as added), drawn", "-1", "1", true, {0}, true, summit, true},
      {"level 0 alone, strip and summit", "-1", "2", false, {0}, true, stripAndSummit, false},
      {"level 1 on, not drawn", "0", "0", false, {0, 1}, true, summit, false},
      {"level 1 on, drawn", "-1", "2", true, {0, 1}, true, summit, false},
      {"level 1 on, voids alone, highest", "-1", "2", true, {0, 1}, true, voids, true},
      {"level 1 on, voids alone, lowest", "0", "2", false, {1}, false, voids, true},
      {"level 1 on, around the voids, lowest", "-1", "2", false, {1}, false, aroundVoids, false},
      {"level 2 alone, the pit", "-1", "2", true, {2}, false, pit, false},
      {"levels 0 and 1 on, across their edge", "-1", "2", false, {0, 1}, true, acrossTheEdge,
       false, true},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir / ("out" + std::to_string(number++));
    fs::create_directories(out);
    std::string script = R"(host map
register {lumeris}
register {corvane}
extension Tarvos on
extension Quentara on
setting GeneralOutputWorkspacePath=)" + out + R"(
setting DataManDTEDDisplayRasters=)" + c.display + R"(
setting DataManDTEDWireframe=)" + c.wireframe + R"(
map-reference 4326
map-extent 6.8 0 8.8 1
click velkTarvosUI.SelectedLayer
click velkTarvosUI.AddLayer
file zel.gpkg/cells
)";
    std::vector<std::string> inUse;
    for (int level = 0; level <= 2; ++level) {
      const bool on = std::find(c.levels.begin(), c.levels.end(), level) != c.levels.end();
      script += "use-dataset cells \"DTED Level " + std::to_string(level) + "\" " +
                (on ? "on" : "off") + "\n";
      if (on) inUse.push_back(cells[static_cast<std::size_t>(level)].path);
    }
    if (c.drawFirst) script += "save-picture drawn.png\n";
    script += std::string("dialog 3065\npick 3550 cells\nclick velkTarvosUI.TerrainTools ") +
              (c.highest ? "1" : "2") + "\n" + c.area.Drag() + "\n";
    const CommandResult r = RunSession(root, dir.path(), "extremes.session", script);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const Extremes expected = ScanPosts(inUse, c.area, c.highest);
    const std::string result =
        out + (c.highest ? "/Highest/MaxPt0000.shp" : "/Lowest/MinPt0000.shp");
    const bool said = r.out.find("message box \"Error\": \"The selected area is outside the "
                                 "surface\"") != std::string::npos;
    if (c.outside) {
      EXPECT_TRUE(std::isnan(expected.value)) << "the case's area holds posts of the levels in use";
      EXPECT_TRUE(said) << r.out;
      EXPECT_FALSE(fs::exists(result)) << "no height is answered for an area without ground";
      continue;
    }
    ASSERT_FALSE(std::isnan(expected.value));
    EXPECT_FALSE(said) << r.out;
    const Extremes found = ResultPoints(result);
    EXPECT_EQ(found.value, expected.value) << r.out;
    if (!c.spread) {
      EXPECT_EQ(found.posts, expected.posts);
      continue;
    }
    EXPECT_FALSE(found.posts.empty());
    for (const auto& point : found.posts)
      EXPECT_TRUE(OnAPost(expected, point)) << point.first << ", " << point.second;
  }
}

}  // namespace
}  // namespace velk::test

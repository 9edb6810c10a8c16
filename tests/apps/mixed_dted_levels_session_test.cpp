// A DTED catalog that mixes levels, as real collections do: a level-0 cell (30 seconds) beside a
// level-1 cell (3 seconds) and a level-2 cell (1 second), made here. The mosaics are made on the
// finest cell's grid with every coarser post put onto it, read back post by post.
#include <gtest/gtest.h>

#include <gdal_priv.h>

#include <cmath>
#include <filesystem>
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

// 6 E at level 0, 7 E at level 1 with a summit of 1,979 m at (7.5 E, 0.75 N), 8 E at level 2
// with a pit of -42 m at (8.5 E, 0.25 N); every cell with a gentle slope of its own.
std::vector<MixedCell> MakeMixedCells(const ScratchDir& dir) {
  std::vector<MixedCell> cells = {{6, 0, {}}, {7, 1, {}}, {8, 2, {}}};
  for (auto& c : cells) {
    c.path = DtedCellPath(dir / "dted", c.lon, 0, c.level);
    const int n = DtedPostsPerSide(c.level);
    const int lon = c.lon;
    EXPECT_TRUE(MakeDtedCell(c.path, c.lon, 0, c.level, [n, lon](int col, int row) {
      if (lon == 7 && col == (n - 1) / 2 && row == (n - 1) / 4) return 1979.0;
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

}  // namespace
}  // namespace velk::test

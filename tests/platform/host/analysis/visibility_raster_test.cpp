// The count raster and its polygons, read back through GDAL/OGR and ogrinfo.
#include "platform/host/analysis/visibility_raster.h"

#include <filesystem>
#include <fstream>
#include <map>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include "platform/host/analysis/viewshed.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/viewshed_oracle.h"

namespace velk::host::analysis {
namespace {

namespace fs = std::filesystem;

// The cell size in map units: every pixel covers 25 × 25, so one cell's area is 625.
constexpr double kCell = 25.0;

struct Made {
  std::vector<std::uint16_t> counts;
  GridPlacement placement;
};

// Builds a 70 × 60 count grid seen from two observers 3 units above the terrain, and places it
// with a north-up geotransform and a projected reference.
Made TwoObserversOverHills() {
  auto t = test::MakeTerrain("hills", 70, 60, kCell);
  // Punches NaN into column 60 of rows 0 to 4 (indices 60, 130, …, 340), so the void cells must
  // come out as no-data.
  for (int r = 0; r < 5; ++r) t.values[r * 70 + 60] = NAN;  // a void to be left out
  ObserverLimits limits;
  limits.eyeHeight = 3;
  const auto result = ComputeViewshed(t.view, {{15, 20, limits, {}}, {50, 40, limits, {}}});
  EXPECT_EQ(result.error, "");
  OGRSpatialReference utm;
  utm.importFromEPSG(32632);
  char* wkt = nullptr;
  utm.exportToWkt(&wkt);
  // The geotransform puts the top-left corner at (500000, 100000) with rows stepping south. For
  // example, cell row 4, column 10 starts at x = 500000 + 10·25 = 500250 and y = 100000 − 4·25 =
  // 99900.
  Made m{{result.counts.begin(), result.counts.end()}, {{500000, kCell, 0, 100000, 0, -kCell}, wkt}};
  // exportToWkt allocates the text with CPL, so it is released with CPLFree once `m` has been
  // built from it.
  CPLFree(wkt);
  return m;
}

TEST(VisibilityRaster, CountRasterReadsBackWithNoDataOnVoids) {
  test::TempRoot root;
  const Made m = TwoObserversOverHills();
  const std::string path = root.path() + "/viz0.tif";
  ASSERT_EQ(WriteCountRaster(path, m.counts, 70, 60, m.placement), "");
  // A successful write leaves no ".part" file beside the result.
  EXPECT_FALSE(fs::exists(path + ".part"));
  GDALDatasetUniquePtr ds(GDALDataset::FromHandle(GDALOpen(path.c_str(), GA_ReadOnly)));
  ASSERT_NE(ds, nullptr);
  int has = 0;
  EXPECT_EQ(ds->GetRasterBand(1)->GetNoDataValue(&has), kCountNoData);
  EXPECT_TRUE(has);
  std::vector<std::int32_t> back(70 * 60);
  ASSERT_EQ(
      ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, 70, 60, back.data(), 70, 60, GDT_Int32, 0, 0),
      CE_None);
  double gt[6];
  ds->GetGeoTransform(gt);
  EXPECT_EQ(gt[0], 500000);
  EXPECT_EQ(gt[1], kCell);
  // The projected reference written to the file must still resolve to geographic base 4326 when
  // read back.
  EXPECT_EQ(ds->GetSpatialRef()->GetEPSGGeogCS(), 4326);
  // Closes the file before the comparison and the gdalinfo run; `back` already holds the pixels.
  ds.reset();
  for (std::size_t i = 0; i < back.size(); ++i)
    EXPECT_EQ(back[i], m.counts[i] == kVoidCount ? kCountNoData : m.counts[i]) << i;
  // gdalinfo sees the same file: one Int32 band with the no-data value.
  const auto info = test::RunCommand("gdalinfo " + path);
  // The gdalinfo checks below run only when the command exits with status 0.
  VELK_REQUIRE(info.status == 0, "gdalinfo not available");
  EXPECT_NE(info.out.find("Type=Int32"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("NoData Value=-1"), std::string::npos) << info.out;
}

// The polygons of each GRIDCODE cover exactly the cells with that count.
TEST(VisibilityRaster, PolygonsCoverExactlyTheCellsOfTheirCount) {
  test::TempRoot root;
  const Made m = TwoObserversOverHills();
  const std::string raster = root.path() + "/viz0.tif";
  const std::string shp = root.path() + "/loscov0000.shp";
  ASSERT_EQ(WriteCountRaster(raster, m.counts, 70, 60, m.placement), "");
  ASSERT_EQ(PolygonizeCountRaster(raster, shp), "");
  std::map<int, double> cells;
  for (auto c : m.counts)
    if (c != kVoidCount) cells[c] += 1;
  ASSERT_GE(cells.size(), 3u) << "want cells seen by none, one and both observers";

  GDALDatasetUniquePtr ds(GDALDataset::Open(shp.c_str(), GDAL_OF_VECTOR));
  ASSERT_NE(ds, nullptr);
  OGRLayer* layer = ds->GetLayer(0);
  const int field = layer->FindFieldIndex("GRIDCODE", TRUE);
  ASSERT_GE(field, 0);
  EXPECT_EQ(layer->GetLayerDefn()->GetFieldDefn(field)->GetType(), OFTInteger);
  EXPECT_EQ(layer->GetGeomType(), wkbPolygon);
  std::map<int, double> area;
  for (auto& f : *layer)
    area[f->GetFieldAsInteger(field)] += f->GetGeometryRef()->toPolygon()->get_Area();
  ds.reset();
  // Every count present in the grid has polygons, and no other GRIDCODE appears.
  ASSERT_EQ(area.size(), cells.size());
  // The area per count equals its cell tally × 625. For example, 40 cells give 25000, within 1e-3.
  for (const auto& [code, n] : cells) EXPECT_NEAR(area[code], n * kCell * kCell, 1e-3) << code;
  // Nothing of the temporary files stays.
  for (const auto& e : fs::directory_iterator(root.path()))
    EXPECT_EQ(e.path().filename().string().find("_part"), std::string::npos) << e.path();
}

TEST(VisibilityRaster, FailuresLeaveNothingThatLooksComplete) {
  test::TempRoot root;
  const Made m = TwoObserversOverHills();
  const std::string missingFolder = root.path() + "/no/such/folder/viz0.tif";
  EXPECT_NE(WriteCountRaster(missingFolder, m.counts, 70, 60, m.placement), "");
  EXPECT_FALSE(fs::exists(missingFolder));
  // Three values for a 70 × 60 grid (4200 cells) must be refused, with no file left behind.
  EXPECT_NE(WriteCountRaster(root.path() + "/short.tif", std::vector<std::uint16_t>{1, 2, 3}, 70, 60,
                             m.placement), "");
  EXPECT_FALSE(fs::exists(root.path() + "/short.tif"));

  const std::string shp = root.path() + "/loscov0000.shp";
  EXPECT_NE(PolygonizeCountRaster(root.path() + "/absent.tif", shp), "");
  EXPECT_FALSE(fs::exists(shp));
  // A file with a .tif name but text content, which GDAL cannot open as a raster.
  std::ofstream(root.path() + "/corrupt.tif") << "not a raster";
  EXPECT_NE(PolygonizeCountRaster(root.path() + "/corrupt.tif", shp), "");
  EXPECT_FALSE(fs::exists(shp));
  // The shapefile's .dbf sidecar must not be left behind either.
  EXPECT_FALSE(fs::exists(root.path() + "/loscov0000.dbf"));
}

}  // namespace
}  // namespace velk::host::analysis

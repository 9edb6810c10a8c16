// Clipping a region out of rasters in their own system: cells that share one grid are copied as
// they are over the region widened to whole cells; where grids differ, the finest grid is taken,
// its cells copied and the coarser raster interpolated onto it around them.
#include "platform/host/analysis/raster_clip.h"

#include <cmath>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include "tests/fixtures/tool_output.h"

namespace velk::host::analysis {

using test::ScratchDir;
namespace {

std::string Wgs84() {
  OGRSpatialReference srs;
  srs.importFromEPSG(4326);
  char* wkt = nullptr;
  srs.exportToWkt(&wkt);
  std::string text = wkt;
  CPLFree(wkt);
  return text;
}

// A north-up GeoTIFF in WGS 84 of size x size cells whose value is f(column, row).
template <typename F>
void MakeRaster(const std::string& path, double west, double north, double cell, int size,
                GDALDataType type, F f) {
  GDALAllRegister();
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDatasetUniquePtr ds(gtiff->Create(path.c_str(), size, size, 1, type, nullptr));
  ASSERT_NE(ds, nullptr);
  double gt[6] = {west, cell, 0, north, 0, -cell};
  ds->SetGeoTransform(gt);
  ds->SetProjection(Wgs84().c_str());
  std::vector<double> v(static_cast<std::size_t>(size) * size);
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) v[static_cast<std::size_t>(r) * size + c] = f(c, r);
  ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, size, size, v.data(), size, size,
                                           GDT_Float64, 0, 0, nullptr),
            CE_None);
}

struct Clip {
  double gt[6] = {};
  int columns = 0, rows = 0;
  std::vector<double> values;
  double At(int c, int r) const { return values[static_cast<std::size_t>(r) * columns + c]; }
};

Clip ReadClip(const std::string& path) {
  Clip out;
  GDALDatasetUniquePtr ds(GDALDataset::FromHandle(GDALOpen(path.c_str(), GA_ReadOnly)));
  if (!ds) return out;
  ds->GetGeoTransform(out.gt);
  out.columns = ds->GetRasterXSize();
  out.rows = ds->GetRasterYSize();
  out.values.resize(static_cast<std::size_t>(out.columns) * out.rows);
  if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, out.columns, out.rows, out.values.data(),
                                     out.columns, out.rows, GDT_Float64, 0, 0, nullptr) != CE_None)
    out.values.clear();
  return out;
}

// Two adjacent rasters on one grid: the clip is the window of their cells that the region
// touches, every value as the files hold it, for charts and for elevations alike.
TEST(RasterClip, CellsOfOneGridAreAWindowOfThatGrid) {
  ScratchDir dir;
  CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
  auto west = [](int c, int r) { return 1 + c + 20 * r; };
  auto east = [](int c, int r) { return 11 + c + 20 * r; };
  MakeRaster(dir / "west.tif", 0, 1, 0.1, 10, GDT_Int16, west);
  MakeRaster(dir / "east.tif", 1, 1, 0.1, 10, GDT_Int16, east);
  for (bool bilinear : {true, false}) {
    SCOPED_TRACE(bilinear ? "elevations" : "charts");
    RasterClipRequest request;
    request.sources = {dir / "west.tif", dir / "east.tif"};
    request.targetWkt = Wgs84();
    request.xmin = 0.73, request.xmax = 1.26, request.ymin = 0.42, request.ymax = 0.88;
    request.options.bilinear = bilinear;
    const std::string out = dir / (bilinear ? "float.tif" : "near.tif");
    ASSERT_EQ(ClipRasters(request, out), "");
    const Clip clip = ReadClip(out);
    ASSERT_EQ(clip.columns, 6);  // columns 7..12 of the joint grid: 0.7 to 1.3
    ASSERT_EQ(clip.rows, 5);     // rows 1..5: 0.9 down to 0.4
    EXPECT_NEAR(clip.gt[0], 0.7, 1e-12);
    EXPECT_NEAR(clip.gt[3], 0.9, 1e-12);
    EXPECT_NEAR(clip.gt[1], 0.1, 1e-12);
    for (int r = 0; r < clip.rows; ++r)
      for (int c = 0; c < clip.columns; ++c) {
        const int column = 7 + c, row = 1 + r;
        EXPECT_EQ(clip.At(c, r), column < 10 ? west(column, row) : east(column - 10, row))
            << c << "," << r;
      }
  }
}

// A fine raster over part of a coarse one: the fine grid is the clip's, its cells copied; the
// coarse raster, a ramp in x, interpolated onto it where the fine one does not reach.
TEST(RasterClip, CoarserCellsAreInterpolatedOntoTheFinestGrid) {
  ScratchDir dir;
  CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
  MakeRaster(dir / "coarse.tif", 0, 1, 0.1, 10, GDT_Float32,
             [](int c, int) { return 100.0 + c; });
  auto fine = [](int c, int r) { return 1000.0 + 10 * c + r; };
  MakeRaster(dir / "fine.tif", 0.2, 0.8, 0.05, 10, GDT_Float32, fine);
  RasterClipRequest request;
  request.sources = {dir / "fine.tif", dir / "coarse.tif"};
  request.targetWkt = Wgs84();
  request.xmin = 0.12, request.xmax = 0.58, request.ymin = 0.33, request.ymax = 0.77;
  ASSERT_EQ(ClipRasters(request, dir / "clip.tif"), "");
  const Clip clip = ReadClip(dir / "clip.tif");
  ASSERT_EQ(clip.columns, 10);  // 0.1 to 0.6 in 0.05 steps
  ASSERT_EQ(clip.rows, 10);     // 0.8 down to 0.3
  EXPECT_NEAR(clip.gt[0], 0.1, 1e-12);
  EXPECT_NEAR(clip.gt[3], 0.8, 1e-12);
  EXPECT_NEAR(clip.gt[1], 0.05, 1e-12);
  for (int r = 0; r < clip.rows; ++r)
    for (int c = 0; c < clip.columns; ++c) {
      const double x = clip.gt[0] + (c + 0.5) * clip.gt[1];
      if (c >= 2)
        EXPECT_EQ(clip.At(c, r), fine(c - 2, r)) << c << "," << r;
      else
        EXPECT_NEAR(clip.At(c, r), 100.0 + (x - 0.05) / 0.1, 1e-4) << c << "," << r;
    }
}

}  // namespace
}  // namespace velk::host::analysis

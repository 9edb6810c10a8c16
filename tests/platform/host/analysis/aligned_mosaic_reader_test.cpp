// The aligned reader beside the VRT it stands for: the same cells for every kind of raster it
// takes (overlaps, no-data cells leaving what lies beneath, gaps, a cut, partial and odd-sized
// reads, a raster stored by columns), the statistics of what it gave out, and the mosaics it
// must leave to the VRT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <gdal_utils.h>

#include "platform/host/analysis/aligned_mosaic_reader.h"
#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

using host::CellStatistics;
using host::analysis::AlignedMosaicReader;
using host::analysis::AlignedMosaicStatistics;

struct Raster {
  double west, north;
  int columns, rows;
  double cell = 1.0;
  std::optional<double> noData;
  GDALDataType type = GDT_Int16;
};

// A GeoTIFF whose cells differ from raster to raster (seed), with a block of no-data cells
// when it has a no-data value.
std::string Write(const ScratchDir& dir, const std::string& name, const Raster& r, int seed) {
  GDALAllRegister();
  std::string path = dir / (name + ".tif");
  char* options[] = {const_cast<char*>("TILED=YES"), const_cast<char*>("BLOCKXSIZE=16"),
                     const_cast<char*>("BLOCKYSIZE=16"), nullptr};
  GDALDatasetUniquePtr ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      path.c_str(), r.columns, r.rows, 1, r.type, seed % 2 ? options : nullptr));
  EXPECT_TRUE(ds);
  double gt[6] = {r.west, r.cell, 0, r.north, 0, -r.cell};
  ds->SetGeoTransform(gt);
  std::vector<double> cells(static_cast<std::size_t>(r.columns) * r.rows);
  for (int y = 0; y < r.rows; ++y)
    for (int x = 0; x < r.columns; ++x) {
      double v = (x * 7 + y * 13 + seed * 31) % 250 + 1;
      if (r.noData && x >= 3 && x < 9 && y >= 2 && y < 6) v = *r.noData;
      cells[static_cast<std::size_t>(y) * r.columns + x] = v;
    }
  EXPECT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, r.columns, r.rows, cells.data(),
                                           r.columns, r.rows, GDT_Float64, 0, 0),
            CE_None);
  if (r.noData) ds->GetRasterBand(1)->SetNoDataValue(*r.noData);
  return path;
}

// The rasters as files named prefix + their place, each with cells of its own.
std::vector<std::string> WriteAll(const ScratchDir& dir, const std::string& prefix,
                                  const std::vector<Raster>& rasters) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < rasters.size(); ++i)
    files.push_back(Write(dir, prefix + std::to_string(i), rasters[i], static_cast<int>(i)));
  return files;
}

GDALDatasetUniquePtr BuildVrt(const std::vector<std::string>& files,
                              std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<const char*> names;
  for (const auto& f : files) names.push_back(f.c_str());
  GDALBuildVRTOptions* o = GDALBuildVRTOptionsNew(argv.data(), nullptr);
  GDALDatasetUniquePtr vrt(GDALDataset::FromHandle(
      GDALBuildVRT("", static_cast<int>(names.size()), nullptr, names.data(), o, nullptr)));
  GDALBuildVRTOptionsFree(o);
  return vrt;
}

// The whole band read in swaths of `rows` rows, as doubles.
std::vector<double> ReadInSwaths(GDALDataset* ds, int rows) {
  const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
  std::vector<double> cells(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; y += rows) {
    const int n = std::min(rows, h - y);
    EXPECT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Read, 0, y, w, n, &cells[std::size_t(y) * w], w, n,
                                             GDT_Float64, 0, 0),
              CE_None);
  }
  return cells;
}

TEST(AlignedMosaicReader, GivesTheCellsOfTheVrtItStandsFor) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::vector<Raster> rasters;
    std::vector<std::string> vrtArgs;
  } cases[] = {
      // Later rasters over earlier ones; their no-data cells show what lies beneath; a gap
      // between them takes the mosaic's no-data value.
      {"overlapping with no-data and a gap",
       {{0, 40, 20, 15, 1, -32767}, {12, 44, 20, 15, 1, -32767}, {40, 30, 10, 10, 1, -32767}},
       {}},
      // Without a no-data value a later raster covers all beneath it, and a gap is 0.
      {"bytes without no-data",
       {{0, 40, 20, 15, 1, std::nullopt, GDT_Byte}, {12, 44, 20, 15, 1, std::nullopt, GDT_Byte},
        {40, 30, 10, 10, 1, std::nullopt, GDT_Byte}},
       {}},
      {"16-bit unsigned, no-data in some rasters only",
       {{0, 40, 20, 15, 1, 0, GDT_UInt16}, {12, 44, 20, 15, 1, std::nullopt, GDT_UInt16},
        {5, 35, 20, 15, 1, 7, GDT_UInt16}},
       {}},
      // Cut to an area that takes parts of rasters and leaves one out.
      {"cut to an area",
       {{0, 40, 20, 15, 1, -32767}, {12, 44, 20, 15, 1, -32767}, {40, 30, 10, 10, 1, -32767}},
       {"-te", "5", "27", "30", "42"}},
      // Cells of a quarter unit on their shared grid.
      {"fractional cells",
       {{0.25, 10, 24, 16, 0.25, -1}, {5.5, 12, 24, 16, 0.25, -1}},
       {"-tr", "0.25", "0.25"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> files =
        WriteAll(dir, "r" + std::to_string(&c - cases) + "_", c.rasters);
    GDALDatasetUniquePtr vrt = BuildVrt(files, c.vrtArgs);
    ASSERT_TRUE(vrt);
    const std::vector<double> expected = ReadInSwaths(vrt.get(), vrt->GetRasterYSize());
    for (int rows : {vrt->GetRasterYSize(), 7, 1}) {
      SCOPED_TRACE("swaths of " + std::to_string(rows) + " rows");
      GDALDatasetUniquePtr reader = AlignedMosaicReader(vrt.get());
      ASSERT_TRUE(reader);
      EXPECT_EQ(ReadInSwaths(reader.get(), rows), expected);
      // What it gave out, once each and in order, is what its statistics tell.
      CellStatistics s;
      ASSERT_TRUE(AlignedMosaicStatistics(reader.get(), 1, s));
      int has = FALSE;
      const double nd = vrt->GetRasterBand(1)->GetNoDataValue(&has);
      long long count = 0;
      double lo = INFINITY, hi = -INFINITY, sum = 0;
      for (double v : expected) {
        if (has && v == nd) continue;
        ++count;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
      }
      EXPECT_EQ(s.count, count);
      EXPECT_EQ(s.minimum, lo);
      EXPECT_EQ(s.maximum, hi);
      EXPECT_DOUBLE_EQ(s.sum, sum);
    }
    // A window inside, read apart: the same cells as the VRT's own window.
    GDALDatasetUniquePtr reader = AlignedMosaicReader(vrt.get());
    const int w = vrt->GetRasterXSize() / 2, h = vrt->GetRasterYSize() / 2;
    std::vector<double> ours(static_cast<std::size_t>(w) * h), theirs(ours.size());
    ASSERT_EQ(reader->GetRasterBand(1)->RasterIO(GF_Read, 3, 2, w, h, ours.data(), w, h,
                                                 GDT_Float64, 0, 0),
              CE_None);
    ASSERT_EQ(vrt->GetRasterBand(1)->RasterIO(GF_Read, 3, 2, w, h, theirs.data(), w, h,
                                              GDT_Float64, 0, 0),
              CE_None);
    EXPECT_EQ(ours, theirs);
    CellStatistics partial;
    EXPECT_FALSE(AlignedMosaicStatistics(reader.get(), 1, partial))
        << "a part of the cells has no statistics of the whole";
  }
}

// DTED cells are stored by columns and share their edge posts: the mosaic of four is the VRT's.
TEST(AlignedMosaicReader, DtedCellsStoredByColumnsAreTheVrtsCells) {
  ScratchDir dir;
  std::vector<std::string> cells;
  for (int lon = 0; lon < 2; ++lon)
    for (int lat = 0; lat < 2; ++lat) {
      cells.push_back(DtedCellPath(dir.path(), lon, lat, 0));
      ASSERT_TRUE(MakeDtedCell(cells.back(), lon, lat, 0));
    }
  GDALDatasetUniquePtr vrt = BuildVrt(cells, {});
  ASSERT_TRUE(vrt);
  GDALDatasetUniquePtr reader = AlignedMosaicReader(vrt.get());
  ASSERT_TRUE(reader);
  EXPECT_EQ(ReadInSwaths(reader.get(), 50), ReadInSwaths(vrt.get(), vrt->GetRasterYSize()));
}

// What it cannot copy cell for cell is left to the VRT: rasters put onto a finer grid, rasters
// half a cell off it, floating-point cells whose no-data value the VRT compares loosely.
TEST(AlignedMosaicReader, LeavesToTheVrtWhatItCannotCopyCellForCell) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::vector<Raster> rasters;
  } cases[] = {
      {"a coarser raster", {{0, 40, 20, 15, 1, -32767}, {20, 40, 10, 8, 2, -32767}}},
      {"half a cell off", {{0, 40, 20, 15, 1, -32767}, {20.5, 40, 20, 15, 1, -32767}}},
      {"floating-point cells with no-data",
       {{0, 40, 20, 15, 1, -9999, GDT_Float32}, {20, 40, 20, 15, 1, -9999, GDT_Float32}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> files =
        WriteAll(dir, "d" + std::to_string(&c - cases) + "_", c.rasters);
    GDALDatasetUniquePtr vrt = BuildVrt(files, {"-tr", "1", "1"});
    ASSERT_TRUE(vrt);
    EXPECT_FALSE(AlignedMosaicReader(vrt.get()));
  }
}

}  // namespace
}  // namespace velk::test

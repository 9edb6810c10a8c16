// Statistics of a band gathered in one pass: against a brute-force count over the cells the test
// wrote, for the cell types and the ways a cell has no value; through the host's band object,
// read past GDAL's block cache.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include <gdal_priv.h>

#include "platform/com/text.h"
#include "platform/host/analysis/band_statistics.h"
#include "platform/host/data/raster_objects.h"
#include "tests/fixtures/host_data_fixture.h"
#include "tests/fixtures/tool_output.h"

using namespace velk;
using namespace velk::host;
using namespace velk::test;

namespace {

constexpr int kWidth = 301, kHeight = 257;

double Cell(int c, int r) { return (c * 7 + r * 13) % 251 - 40; }

struct Case {
  const char* name;
  GDALDataType type;
  bool noData;     // -40 marks cells without a value
  bool nan;        // every 11th cell NaN (floating types)
  const char* co;  // a creation option, or null
};

// Writes the case's raster and returns its cells as doubles (NaN: no value).
std::vector<double> Write(const std::string& path, const Case& k) {
  std::vector<double> cells(static_cast<std::size_t>(kWidth) * kHeight);
  for (int r = 0; r < kHeight; ++r)
    for (int c = 0; c < kWidth; ++c) {
      double v = Cell(c, r);
      if (k.type == GDT_Byte || k.type == GDT_UInt16) v += 40;
      if (k.nan && (r * kWidth + c) % 11 == 0) v = NAN;
      cells[static_cast<std::size_t>(r) * kWidth + c] = v;
    }
  char* options[] = {const_cast<char*>(k.co), nullptr};
  std::unique_ptr<GDALDataset> ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      path.c_str(), kWidth, kHeight, 1, k.type, k.co ? options : nullptr));
  const double noData = (k.type == GDT_Byte || k.type == GDT_UInt16) ? 0 : -40;
  if (k.noData) ds->GetRasterBand(1)->SetNoDataValue(noData);
  EXPECT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, kWidth, kHeight, cells.data(), kWidth,
                                           kHeight, GDT_Float64, 0, 0, nullptr),
            CE_None);
  if (k.noData)
    for (double& v : cells)
      if (v == noData) v = NAN;
  return cells;
}

TEST(BandStatistics, MatchesACountOverTheCells) {
  GDALAllRegister();
  CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
  const Case cases[] = {
      {"byte", GDT_Byte, false, false, nullptr},
      {"byte with no-data", GDT_Byte, true, false, nullptr},
      {"int16 with no-data", GDT_Int16, true, false, nullptr},
      {"uint16 tiled", GDT_UInt16, false, false, "TILED=YES"},
      {"int32 compressed with no-data", GDT_Int32, true, false, "COMPRESS=DEFLATE"},
      {"float32 with NaN and no-data", GDT_Float32, true, true, nullptr},
      {"float64 with NaN", GDT_Float64, false, true, nullptr},
  };
  ScratchDir dir;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string path = (std::filesystem::path(dir.path()) / "band.tif").string();
    std::filesystem::remove(path);
    const std::vector<double> cells = Write(path, k);
    long long count = 0;
    double lo = INFINITY, hi = -INFINITY, sum = 0;
    for (double v : cells)
      if (!std::isnan(v)) ++count, lo = std::min(lo, v), hi = std::max(hi, v), sum += v;
    const double mean = sum / double(count);
    double squares = 0;
    for (double v : cells)
      if (!std::isnan(v)) squares += (v - mean) * (v - mean);

    std::unique_ptr<GDALDataset> ds(
        GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    ASSERT_TRUE(ds);
    // Several reads, the last one short (fewer cells a read than 16-bit values); one read of
    // every cell (more cells than values).
    for (const long long chunk : {5000LL, 8LL << 20}) {
      SCOPED_TRACE(chunk);
      CellStatistics s;
      BandStatisticsOptions o;
      o.chunkBytes = chunk;
      ASSERT_TRUE(GatherBandStatistics(ds.get(), 1, s, o));
      EXPECT_EQ(s.count, count);
      EXPECT_EQ(s.minimum, lo);
      EXPECT_EQ(s.maximum, hi);
      EXPECT_NEAR(s.Mean(), mean, 1e-9);
      EXPECT_NEAR(s.Deviation(), std::sqrt(squares / double(count)), 1e-9);
    }
  }
}

// A band with a mask of its own is left to GDAL, which follows the mask.
TEST(BandStatistics, LeavesAMaskedBandToGdal) {
  GDALAllRegister();
  ScratchDir dir;
  const std::string path = (std::filesystem::path(dir.path()) / "masked.tif").string();
  std::unique_ptr<GDALDataset> ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
      path.c_str(), 16, 16, 1, GDT_Byte, nullptr));
  ASSERT_EQ(ds->CreateMaskBand(GMF_PER_DATASET), CE_None);
  CellStatistics s;
  EXPECT_FALSE(GatherBandStatistics(ds.get(), 1, s));
  EXPECT_EQ(s.count, 0);
}

// The host band's statistics of a large uncompressed GeoTIFF leave GDAL's block cache as it
// was: a raster read once for its statistics does not fill memory with its blocks.
TEST(BandStatistics, HostBandReadsPastTheBlockCache) {
  GDALAllRegister();
  CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
  ScratchDir dir;
  const std::string path = (std::filesystem::path(dir.path()) / "big.tif").string();
  {
    std::unique_ptr<GDALDataset> ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
        path.c_str(), 2000, 2000, 1, GDT_Int16, nullptr));
    std::vector<short> row(2000);
    for (int r = 0; r < 2000; ++r) {
      for (int c = 0; c < 2000; ++c) row[static_cast<std::size_t>(c)] = static_cast<short>(r + c);
      ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, r, 2000, 1, row.data(), 2000, 1,
                                               GDT_Int16, 0, 0, nullptr),
                CE_None);
    }
  }
  auto ws = OpenWorkspace(RasterFactory().get(), dir.path());
  ASSERT_TRUE(ws);
  ComPtr<IRasterDataset> raster;
  ASSERT_EQ(ws.Query<IRasterWorkspace>()->OpenRasterDataset(Bstr(L"big.tif"), raster.put()), S_OK);
  ComPtr<IRasterBand> band;
  ASSERT_EQ(QueryAs<IRasterBandCollection>(raster.get())->Item(0, band.put()), S_OK);
  const GIntBig before = GDALGetCacheUsed64();
  ComPtr<IRasterStatistics> stats;
  ASSERT_EQ(band->get_Statistics(stats.put()), S_OK);
  EXPECT_LT(GDALGetCacheUsed64() - before, 1 << 20);  // the raster holds 8 MB
  double mn = 0, mx = 0, mean = 0;
  stats->get_Minimum(&mn);
  stats->get_Maximum(&mx);
  stats->get_Mean(&mean);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 3998);
  EXPECT_NEAR(mean, 1999, 1e-9);
  // A second band object of the same raster finds them kept with it.
  ComPtr<IRasterBand> again;
  ASSERT_EQ(QueryAs<IRasterBandCollection>(raster.get())->Item(0, again.put()), S_OK);
  double min2 = 0, max2 = 0;
  ASSERT_EQ(again->get_Statistics(stats.put()), S_OK);
  stats->get_Minimum(&min2);
  stats->get_Maximum(&max2);
  EXPECT_EQ(std::make_pair(min2, max2), std::make_pair(mn, mx));
}

}  // namespace

// The host's mosaic of rasters beside GDAL's own utilities (gdalbuildvrt, then gdal_translate)
// over the same files: every band, cut to an area, palettes that differ expanded to RGB, into
// a GeoTIFF or a GeoPackage raster table; and what it refuses, leaving nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>

#include <gdal_priv.h>

#include "platform/host/analysis/raster_mosaic.h"
#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/file_opens.h"
#include "tests/fixtures/planted_links.h"
#include "tests/fixtures/raster_cells.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/small_tmpfs.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using host::analysis::MosaicOptions;
using host::analysis::MosaicRasters;

// A GeoTIFF of columns x rows cells at (x0, y0) north-west, cells of one unit, value(c, r, band).
void WriteTiff(const std::string& path, double x0, double y0, int columns, int rows, int bands,
               GDALDataType type, double (*value)(int, int, int), const GDALColorTable* palette = nullptr) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDatasetUniquePtr ds(driver->Create(path.c_str(), columns, rows, bands, type, nullptr));
  ASSERT_TRUE(ds);
  double gt[6] = {x0, 1.0, 0.0, y0, 0.0, -1.0};
  ds->SetGeoTransform(gt);
  OGRSpatialReference sr;
  sr.importFromEPSG(32632);
  ds->SetSpatialRef(&sr);
  for (int b = 1; b <= bands; ++b) {
    std::vector<double> cells(static_cast<std::size_t>(columns) * rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) cells[r * columns + c] = value(c, r, b);
    ASSERT_EQ(ds->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, columns, rows, cells.data(), columns,
                                             rows, GDT_Float64, 0, 0),
              CE_None);
    if (palette) ds->GetRasterBand(b)->SetColorTable(const_cast<GDALColorTable*>(palette));
  }
}

double Ramp(int c, int r, int b) { return (c * 7 + r * 3 + b * 11) % 200; }
double Other(int c, int r, int) { return (c + 2 * r) % 5; }

GDALColorTable Palette(int shift) {
  GDALColorTable t;
  for (int i = 0; i < 256; ++i) {
    GDALColorEntry e{static_cast<short>((i + shift) % 256), static_cast<short>(i), static_cast<short>(255 - i), 255};
    t.SetColorEntry(i, &e);
  }
  return t;
}

bool OracleReady() { return ToolOutput("command -v gdalbuildvrt") != "" && ToolOutput("command -v gdal_translate") != ""; }

// gdalbuildvrt (with its arguments) then gdal_translate into a GeoTIFF.
RasterCells Oracle(const ScratchDir& dir, const std::vector<std::string>& inputs,
                   const std::string& vrtArgs, const std::string& name) {
  std::string files;
  for (const auto& f : inputs) files += " " + ShellQuote(f);
  const std::string vrt = dir / (name + ".vrt"), tif = dir / (name + "_oracle.tif");
  ToolOutput("gdalbuildvrt -q " + vrtArgs + " " + ShellQuote(vrt) + files);
  ToolOutput("gdal_translate -q " + ShellQuote(vrt) + " " + ShellQuote(tif));
  return ReadRasterCells(tif);
}

struct Tiles {
  ScratchDir dir;
  std::vector<std::string> files;
  // Four tiles of 40 x 30 cells, two bands, overlapping by 10 columns in the east.
  Tiles() {
    const double west[] = {500000, 500030, 500000, 500030};
    const double north[] = {4000060, 4000060, 4000030, 4000030};
    for (int i = 0; i < 4; ++i) {
      files.push_back(dir / ("tile" + std::to_string(i) + ".tif"));
      WriteTiff(files.back(), west[i], north[i], 40, 30, 2, GDT_Int16, i % 2 ? &Other : &Ramp);
    }
  }
};

TEST(RasterMosaic, EqualsBuildVrtAndTranslateWholeAndCutToAnArea) {
  VELK_REQUIRE(OracleReady(), "gdalbuildvrt or gdal_translate is not installed");
  Tiles t;
  struct Case {
    const char* name;
    std::optional<host::analysis::MosaicBounds> bounds;
    std::string vrtArgs;
  } cases[] = {
      {"whole", std::nullopt, ""},
      {"aligned", host::analysis::MosaicBounds{500010, 4000010, 500050, 4000040},
       "-te 500010 4000010 500050 4000040"},
      // An area whose edges fall inside cells takes those cells whole, on their own grid.
      {"unaligned", host::analysis::MosaicBounds{500010.5, 4000010.25, 500049.5, 4000040.75},
       "-te 500010 4000010 500050 4000041"},
      {"inside one cell", host::analysis::MosaicBounds{500020.2, 4000020.2, 500020.7, 4000020.9},
       "-te 500020 4000020 500021 4000021"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MosaicOptions o;
    o.firstBandOnly = false;
    o.bounds = c.bounds;
    const std::string out = t.dir / (std::string(c.name) + ".tif");
    ASSERT_EQ(MosaicRasters(t.files, out, o), "");
    const RasterCells ours = ReadRasterCells(out), ref = Oracle(t.dir, t.files, c.vrtArgs, c.name);
    EXPECT_EQ(ours.bands, 2);
    EXPECT_TRUE(ours == ref) << DescribeDifference(ours, ref);
  }
}

// While the copy runs GDAL's block cache is held to what it needs (the cells of the rasters
// along a run of rows and room for the rows written), so that written rows go to the file as it
// moves on instead of piling up in memory; afterwards, finished or cancelled, the cache is as it
// was.
TEST(RasterMosaic, TheCopyHoldsTheBlockCacheToItsNeedAndGivesItBack) {
  Tiles t;
  const GIntBig before = GDALGetCacheMax64();
  GDALSetCacheMax64(GIntBig(512) << 20);
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "finished");
    GIntBig during = 0;
    MosaicOptions o;
    o.progress = [&](double done) {
      if (done <= 0.9) during = std::max(during, GDALGetCacheMax64());  // the copy's share
      return !(cancel && done > 0.3);
    };
    const std::string out = t.dir / (cancel ? "cancelled.tif" : "held.tif");
    EXPECT_EQ(MosaicRasters(t.files, out, o).empty(), !cancel);
    EXPECT_GT(during, 0);
    EXPECT_LE(during, GIntBig(64) << 20);  // four small tiles: the least the copy is given
    EXPECT_EQ(GDALGetCacheMax64(), GIntBig(512) << 20);
  }
  GDALSetCacheMax64(before);
}

TEST(RasterMosaic, PalettesStayWhenTheyAgreeAndBecomeRgbWhenTheyDiffer) {
  VELK_REQUIRE(OracleReady(), "gdalbuildvrt or gdal_translate is not installed");
  ScratchDir dir;
  const GDALColorTable a = Palette(0), b = Palette(40);
  const std::string f1 = dir / "f1.tif", f2 = dir / "f2.tif", f3 = dir / "f3.tif";
  WriteTiff(f1, 500000, 4000030, 30, 30, 1, GDT_Byte, &Ramp, &a);
  WriteTiff(f2, 500030, 4000030, 30, 30, 1, GDT_Byte, &Ramp, &a);
  WriteTiff(f3, 500030, 4000030, 30, 30, 1, GDT_Byte, &Other, &b);
  MosaicOptions o;
  o.firstBandOnly = false;
  ASSERT_EQ(MosaicRasters({f1, f2}, dir / "same.tif", o), "");
  RasterCells same = ReadRasterCells(dir / "same.tif"), ref = Oracle(dir, {f1, f2}, "", "same");
  EXPECT_TRUE(same.paletted);
  EXPECT_TRUE(same == ref) << DescribeDifference(same, ref);

  ASSERT_EQ(MosaicRasters({f1, f3}, dir / "mixed.tif", o), "");
  // The oracle: each frame expanded to RGB by gdal_translate, then put together.
  for (const auto& f : {f1, f3})
    ToolOutput("gdal_translate -q -expand rgb " + ShellQuote(f) + " " + ShellQuote(f + ".rgb.tif"));
  RasterCells mixed = ReadRasterCells(dir / "mixed.tif");
  RasterCells rgb = Oracle(dir, {f1 + ".rgb.tif", f3 + ".rgb.tif"}, "", "mixed");
  EXPECT_EQ(mixed.bands, 3);
  EXPECT_FALSE(mixed.paletted);
  EXPECT_TRUE(mixed == rgb) << DescribeDifference(mixed, rgb);
}

// Each raster is opened once for the whole run (checked, then read for the copy), whether every
// band is taken (paletted frames) or the first (elevations), whole or cut to an area.
TEST(RasterMosaic, EachRasterIsOpenedOnce) {
  ScratchDir frames;
  const GDALColorTable a = Palette(0);
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) {
    files.push_back(frames / ("frame" + std::to_string(i) + ".tif"));
    const int column = i % 3, row = i / 3;
    WriteTiff(files.back(), 500000.0 + 30 * column, 4000060.0 - 30 * row, 30, 30, 1, GDT_Byte,
              i % 2 ? &Other : &Ramp, &a);
  }
  ScratchDir out;
  struct Case {
    const char* name;
    bool firstBandOnly;
    std::optional<host::analysis::MosaicBounds> bounds;
  } cases[] = {
      {"every band", false, std::nullopt},
      {"the first band", true, std::nullopt},
      {"cut to an area", false, host::analysis::MosaicBounds{500010, 4000010, 500080, 4000050}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MosaicOptions o;
    o.firstBandOnly = c.firstBandOnly;
    o.bounds = c.bounds;
    const std::string output = out / (std::string(c.name) + ".tif");
    std::string error = "not run";
    const auto opens = OpensDuring(frames.path(), [&] { error = MosaicRasters(files, output, o); });
    ASSERT_EQ(error, "");
    for (const auto& f : files) {
      const auto found = opens.find(fs::path(f).filename().string());
      EXPECT_EQ(found == opens.end() ? 0 : found->second, 1) << f;
    }
    EXPECT_EQ(opens.size(), files.size()) << "a file beside the frames was opened";
  }
}

// A raster placed by its world file alone (no georeference inside) is placed by it in the
// mosaic, as GDAL's utilities place it.
TEST(RasterMosaic, ARasterPlacedByItsWorldFileKeepsItsPlace) {
  VELK_REQUIRE(OracleReady(), "gdalbuildvrt or gdal_translate is not installed");
  ScratchDir dir;
  GDALAllRegister();
  std::vector<std::string> files;
  for (int i = 0; i < 2; ++i) {
    files.push_back(dir / ("plain" + std::to_string(i) + ".tif"));
    {
      GDALDatasetUniquePtr ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
          files.back().c_str(), 20, 10, 1, GDT_Byte, nullptr));
      ASSERT_TRUE(ds);
      std::vector<unsigned char> cells(200, static_cast<unsigned char>(10 + i));
      ASSERT_EQ(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 20, 10, cells.data(), 20, 10,
                                               GDT_Byte, 0, 0),
                CE_None);
    }
    // Cells of 2 units; the second raster east of the first.
    std::ofstream(dir / ("plain" + std::to_string(i) + ".tfw")) << "2\n0\n0\n-2\n"
                                                                << 1001 + 40 * i << "\n2019\n";
  }
  MosaicOptions o;
  o.firstBandOnly = false;
  ASSERT_EQ(MosaicRasters(files, dir / "placed.tif", o), "");
  const RasterCells ours = ReadRasterCells(dir / "placed.tif");
  const RasterCells ref = Oracle(dir, files, "", "placed");
  EXPECT_EQ(ours.columns, 40);
  EXPECT_TRUE(ours == ref) << DescribeDifference(ours, ref);
}

TEST(RasterMosaic, RastersThatDoNotAgreeAreRefusedAndNothingIsWritten) {
  ScratchDir dir;
  const GDALColorTable a = Palette(0);
  const std::string grey = dir / "grey.tif", two = dir / "two.tif", word = dir / "word.tif",
                    colour = dir / "colour.tif";
  WriteTiff(grey, 500000, 4000030, 20, 20, 1, GDT_Byte, &Ramp);
  WriteTiff(two, 500020, 4000030, 20, 20, 2, GDT_Byte, &Ramp);
  WriteTiff(word, 500020, 4000030, 20, 20, 1, GDT_Int16, &Ramp);
  WriteTiff(colour, 500020, 4000030, 20, 20, 1, GDT_Byte, &Ramp, &a);
  MosaicOptions o;
  o.firstBandOnly = false;
  struct Case {
    std::vector<std::string> inputs;
    const char* why;
  } cases[] = {
      {{grey, two}, "differ in their bands"},
      {{grey, word}, "differ in their bands or cell types"},
      {{grey, colour}, "some have a palette"},
      {{grey, dir / "missing.tif"}, "cannot read"},
      {{}, "no rasters"},
  };
  for (const auto& c : cases) {
    const std::string out = dir / "out.tif";
    const std::string error = MosaicRasters(c.inputs, out, o);
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

TEST(RasterMosaic, AnExistingOutputIsReplacedOnlyWhenAskedAndOnlyByAFinishedOne) {
  Tiles t;
  const std::string out = t.dir / "out.tif";
  std::ofstream(out) << "older";
  MosaicOptions o;
  o.firstBandOnly = false;
  EXPECT_NE(MosaicRasters(t.files, out, o), "");
  EXPECT_EQ(ReadFileText(out), "older");
  // A cancelled run leaves the older file as it was and no working file.
  o.replace = true;
  o.progress = [](double done) { return done < 0.3; };
  EXPECT_NE(MosaicRasters(t.files, out, o), "");
  EXPECT_EQ(ReadFileText(out), "older");
  o.progress = nullptr;
  ASSERT_EQ(MosaicRasters(t.files, out, o), "");
  EXPECT_EQ(ReadRasterCells(out).bands, 2);
  for (const auto& e : fs::directory_iterator(t.dir.path()))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
  // A folder that cannot be written.
  EXPECT_NE(MosaicRasters(t.files, t.dir / "no/such/folder/out.tif", o), "");
}

double Seven(int, int, int) { return 7; }

// The free space a mosaic needs is looked for on the output's own folder, not on the name GDAL
// writes through (one of the process's descriptors, whose folder has no free space): a mosaic of
// two cells far apart, 1.6 GB written cell for cell, begins to be written where the folder has
// room (stopped here at its first progress, which leaves nothing); where the folder has none,
// it is refused before anything is written, the reason saying what the folder has and needs.
TEST(RasterMosaic, FreeSpaceIsThatOfTheOutputsFolder) {
  ScratchDir dir;
  const std::string a = dir / "a.tif", b = dir / "b.tif";
  WriteTiff(a, 500000, 4000000, 1, 1, 1, GDT_Byte, &Seven);
  WriteTiff(b, 540000, 3960000, 1, 1, 1, GDT_Byte, &Seven);
  const GIntBig available = VSIGetDiskFreeSpace(dir.path().c_str());
  VELK_REQUIRE(available < 0 || available > 1700000000LL, "less than 1.7 GB free in " + dir.path());
  MosaicOptions o;
  int asked = 0;
  o.progress = [&](double) {
    ++asked;
    return false;
  };
  const std::string error = MosaicRasters({a, b}, dir / "far.tif", o);
  EXPECT_GE(asked, 1) << "the write never began: " << error;
  EXPECT_EQ(error.find("Free disk space"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir / "far.tif"));

  SmallTmpfs small(64);
  VELK_REQUIRE(small.Unavailable().empty(), small.Unavailable());
  Tiles t;  // 70 x 60 cells of two 16-bit bands: 16,800 bytes
  const std::string big = t.dir / "big.tif";
  WriteTiff(big, 500000, 4000000, 300, 200, 1, GDT_Float64, &Ramp);  // 480,000 bytes
  o.progress = nullptr;
  const std::string refused = MosaicRasters({big}, small / "out.tif", o);
  EXPECT_NE(refused.find(small.path() + " has "), std::string::npos) << refused;
  EXPECT_NE(refused.find("the mosaic needs at least 480000"), std::string::npos) << refused;
  EXPECT_TRUE(fs::is_empty(small.path()));
  EXPECT_EQ(MosaicRasters(t.files, small / "fits.tif", o), "");
}

// Links planted beside the output in a shared folder are not followed: the mosaic is written
// whole over the older output and the user's file the links point to stays as it was.
TEST(RasterMosaic, LinksPlantedBesideTheOutputAreNotFollowed) {
  Tiles t;
  ScratchDir shared;
  const std::string out = shared / "out.tif";
  std::ofstream(out) << "older";
  const PlantedLinks links(out);
  MosaicOptions o;
  o.firstBandOnly = false;
  o.replace = true;
  ASSERT_EQ(MosaicRasters(t.files, out, o), "");
  ASSERT_EQ(MosaicRasters(t.files, t.dir / "alone.tif", o), "");
  const RasterCells cells = ReadRasterCells(out);
  EXPECT_EQ(cells.bands, 2);
  EXPECT_EQ(cells, ReadRasterCells(t.dir / "alone.tif")) << "not the mosaic written alone";
  links.ExpectUntouched();
}

TEST(RasterMosaic, IntoAGeoPackageRasterTableWithItsStorageAndOverviews) {
  Tiles t;
  const std::string db = t.dir / "store.gpkg";
  // A database that already holds a feature table.
  {
    GDALAllRegister();
    GDALDatasetUniquePtr ds(GetGDALDriverManager()->GetDriverByName("GPKG")->Create(
        db.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    ASSERT_TRUE(ds);
    OGRSpatialReference sr;
    sr.importFromEPSG(4326);
    ASSERT_TRUE(ds->CreateLayer("places", &sr, wkbPoint));
  }
  MosaicOptions o;
  o.firstBandOnly = false;
  o.format = "GPKG";
  o.table = "mosaic";
  o.storage.tileWidth = 16;
  o.storage.tileHeight = 32;
  o.storage.pyramidLevel = 2;
  // Two bands of 16-bit cells do not go into a GeoPackage: refused, the database as it was.
  EXPECT_NE(MosaicRasters(t.files, db, o), "");
  EXPECT_FALSE(host::analysis::GeoPackageHasRaster(db, "mosaic"));
  EXPECT_FALSE(host::analysis::GeoPackageHasRaster(db, "mosaic_velk_part"));

  // One band each: a gridded coverage.
  std::vector<std::string> single;
  for (std::size_t i = 0; i < t.files.size(); ++i) {
    single.push_back(t.dir / ("single" + std::to_string(i) + ".tif"));
    ToolOutput("gdal_translate -q -b 1 " + ShellQuote(t.files[i]) + " " + ShellQuote(single.back()));
  }
  ASSERT_EQ(MosaicRasters(single, db, o), "");
  ASSERT_TRUE(host::analysis::GeoPackageHasRaster(db, "MOSAIC"));
  const RasterCells stored = ReadRasterCells("GPKG:" + db + ":mosaic");
  MosaicOptions tiff;
  tiff.firstBandOnly = false;
  ASSERT_EQ(MosaicRasters(single, t.dir / "single.tif", tiff), "");
  const RasterCells ref = ReadRasterCells(t.dir / "single.tif");
  EXPECT_TRUE(stored == ref) << DescribeDifference(stored, ref);
  {
    GDALDatasetUniquePtr ds(GDALDataset::Open(("GPKG:" + db + ":mosaic").c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(ds);
    int bx = 0, by = 0;
    ds->GetRasterBand(1)->GetBlockSize(&bx, &by);
    EXPECT_EQ(bx, 16);
    EXPECT_EQ(by, 32);
    EXPECT_EQ(ds->GetRasterBand(1)->GetOverviewCount(), 2);
    EXPECT_EQ(ds->GetLayerCount(), 0);
  }
  // Not replaced unless asked; a cancelled replacement keeps the older table.
  EXPECT_NE(MosaicRasters({single[0]}, db, o), "");
  o.replace = true;
  o.progress = [](double done) { return done < 0.5; };
  EXPECT_NE(MosaicRasters({single[0]}, db, o), "");
  EXPECT_TRUE(ReadRasterCells("GPKG:" + db + ":mosaic") == ref);
  o.progress = nullptr;
  ASSERT_EQ(MosaicRasters({single[0]}, db, o), "");
  EXPECT_EQ(ReadRasterCells("GPKG:" + db + ":mosaic").columns, 40);
  EXPECT_FALSE(host::analysis::GeoPackageHasRaster(db, "mosaic_velk_part"));
  // A feature table of the name is never taken for a raster.
  o.table = "places";
  EXPECT_NE(MosaicRasters({single[0]}, db, o).find("no raster"), std::string::npos);
  GDALDatasetUniquePtr ds(GDALDataset::Open(db.c_str(), GDAL_OF_VECTOR));
  ASSERT_TRUE(ds);
  EXPECT_TRUE(ds->GetLayerByName("places"));
  EXPECT_EQ(host::analysis::DeleteGeoPackageRaster(db, "mosaic"), "");
  EXPECT_FALSE(host::analysis::GeoPackageHasRaster(db, "mosaic"));
  // A file that is no GeoPackage is refused and left alone.
  std::ofstream(t.dir / "text.gpkg") << "no database";
  o.table = "mosaic";
  EXPECT_NE(MosaicRasters({single[0]}, t.dir / "text.gpkg", o), "");
  EXPECT_EQ(ReadFileText(t.dir / "text.gpkg"), "no database");
}

}  // namespace
}  // namespace velk::test

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// A DTED cell cut short after it was chosen (a catalog loaded before the cell changed) is
// named in the refusal, and nothing is written.
TEST(RasterMosaic, ACellChangedSinceItWasChosenIsNamed) {
  ScratchDir dir;
  const std::string good = DtedCellPath(dir.path(), 6, 0, 0);
  const std::string cut = DtedCellPath(dir.path(), 7, 0, 0);
  ASSERT_TRUE(MakeDtedCell(good, 6, 0, 0));
  ASSERT_TRUE(MakeDtedCell(cut, 7, 0, 0));
  fs::resize_file(cut, fs::file_size(cut) / 2);
  const std::string out = dir / "out.tif";
  const std::string error = MosaicRasters({good, cut}, out);
  EXPECT_NE(error.find("cannot read " + cut), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(out));
}

// The statistics the copy gathers on its way are those of the file written: its first band's
// cells with a value, counted here from the file; a cut leaves out what it cuts away; a
// GeoPackage (tiles that may be stored lossy) gets none.
TEST(RasterMosaic, StatisticsGatheredOnTheWayAreThoseOfTheFileWritten) {
  ScratchDir dir;
  std::vector<std::string> cells;
  for (int lat = 0; lat < 2; ++lat) {
    cells.push_back(DtedCellPath(dir.path(), 6, lat, 0));
    // Every third post a void: those have no value.
    ASSERT_TRUE(MakeDtedCell(cells.back(), 6, lat, 0, [lat](int c, int r) {
      return (c + r) % 3 == 0 ? -32767.0 : 100.0 * lat + c - r;
    }));
  }
  for (const auto& bounds : {std::optional<host::analysis::MosaicBounds>(),
                             std::optional<host::analysis::MosaicBounds>({6.2, 0.5, 6.6, 1.3})}) {
    SCOPED_TRACE(bounds ? "cut" : "whole");
    std::optional<host::CellStatistics> gathered;
    MosaicOptions o;
    o.bounds = bounds;
    o.statistics = [&](const host::CellStatistics& s) { gathered = s; };
    const std::string out = dir / (bounds ? "cut.tif" : "whole.tif");
    ASSERT_EQ(MosaicRasters(cells, out, o), "");
    ASSERT_TRUE(gathered);
    const RasterCells written = ReadRasterCells(out);
    ASSERT_TRUE(written.noData);
    long long count = 0;
    double lo = INFINITY, hi = -INFINITY, sum = 0;
    for (double v : written.values) {
      if (v == *written.noData) continue;
      ++count;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      sum += v;
    }
    EXPECT_EQ(gathered->count, count);
    EXPECT_EQ(gathered->minimum, lo);
    EXPECT_EQ(gathered->maximum, hi);
    EXPECT_DOUBLE_EQ(gathered->sum, sum);
  }
  bool called = false;
  MosaicOptions gpkg;
  gpkg.format = "GPKG";
  gpkg.table = "cells";
  gpkg.statistics = [&](const host::CellStatistics&) { called = true; };
  ASSERT_EQ(MosaicRasters(cells, dir / "store.gpkg", gpkg), "");
  EXPECT_FALSE(called);
}

// A mosaic of DTED cells is the very file gdalbuildvrt and gdal_translate make of them, byte for
// byte: the same posts, the corner of their union to the last digit (computed again from another
// cell's corner it came out a rounding away), and the cell size as their mean (a sum of 36 equal
// sizes, divided, ends a few units of the last digit from each).
TEST(RasterMosaic, DtedCellsGiveTheFileOfBuildVrtAndTranslateByteForByte) {
  VELK_REQUIRE(OracleReady(), "gdalbuildvrt or gdal_translate is not installed");
  struct Case {
    int columns, rows, level;
  } cases[] = {{6, 6, 0}, {1, 6, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + " cells of level " +
                 std::to_string(c.level));
    ScratchDir dir;
    std::vector<std::string> cells;
    std::string list;
    for (int lon = 0; lon < c.columns; ++lon)
      for (int lat = 0; lat < c.rows; ++lat) {
        cells.push_back(DtedCellPath(dir.path(), lon, lat, c.level));
        ASSERT_TRUE(MakeDtedCell(cells.back(), lon, lat, c.level));
        list += " " + ShellQuote(cells.back());
      }
    const std::string ours = dir / "ours.tif", vrt = dir / "peer.vrt", peer = dir / "peer.tif";
    ASSERT_EQ(MosaicRasters(cells, ours), "");
    ToolOutput("gdalbuildvrt -q " + ShellQuote(vrt) + list);
    ToolOutput("gdal_translate -q " + ShellQuote(vrt) + " " + ShellQuote(peer));
    const auto bytes = [](const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string a = bytes(ours), b = bytes(peer);
    ASSERT_FALSE(b.empty());
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    EXPECT_TRUE(a == b) << "sizes " << a.size() << " and " << b.size()
                        << ", first difference at byte " << (at.first - a.begin());
  }
}

}  // namespace
}  // namespace velk::test

// A table of contents longer than the batches the load reads and writes at a time: every frame
// goes in once with its place, a frame listed again or outside the tree far into the table is
// handled as in a short one, a reload adds nothing, and a write that fails in a later batch
// leaves nothing of the earlier ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "platform/host/data/data_errors.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/rpf_fixture.h"
#include "tests/fixtures/tool_output.h"
#include "tests/platform/productline/catalog_load_fixture.h"

using namespace velk::test;
using namespace velk::test::catalog_load;

namespace {

// More frames than two batches of the load hold: 9,000 under one rectangle of 90 x 100.
constexpr int kFrames = 9000;

RpfTocBoundary ManyFrames() {
  RpfTocBoundary b;
  b.blank = true;
  b.west = -40;
  b.north = 40;
  b.rows = 90;
  b.columns = 100;
  for (int i = 0; i < kFrames; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%07dA.ON2", i);
    b.frames.push_back({i / b.columns, i % b.columns, name});
  }
  return b;
}

std::string FramePath(const std::string& root, const RpfTocFrame& f) {
  return root + "/RPF/CADRG/ONC/" + f.fileName;
}

}  // namespace

// The rows are those of the frames, each once, at the places the rectangle gives them; the
// frames listed a second time at the end of the table and one lying outside the tree, both far
// past the first batch, add no row and the outside one is named once.
TEST(RpfCatalogBatches, EveryFrameOnceAtItsPlace) {
  VELK_REQUIRE(!ProgramOnPath("ogr2ogr").empty(), "ogr2ogr is not installed");
  ScratchDir data;
  const RpfTocBoundary many = ManyFrames();
  ASSERT_TRUE(MakeRpfTree(data / "tree", {many}));
  RpfTocBoundary outside;
  outside.frames = {{0, 0, "0000001A.ON2"}};
  ASSERT_TRUE(MakeRpfTree(data / "elsewhere", {outside}));
  outside.folder = "../../elsewhere/RPF/CADRG/ONC/";
  RpfTocBoundary again = many;
  again.frames = {many.frames[0], many.frames[4095], many.frames[4096], many.frames[8999]};
  ASSERT_TRUE(WriteRpfToc(data / "tree/RPF/A.TOC", {many, again, outside}));

  CatalogLoad load(velkZelCatalogRPF, L"charts");
  EXPECT_EQ(load.Load(data / "tree", velkZelCatalogRPF), S_FALSE);
  ASSERT_EQ(load.sink->Errors().size(), 1u);
  EXPECT_EQ(load.sink->ErrorsNaming(data / "elsewhere/RPF/CADRG/ONC/0000001A.ON2"), 1);
  EXPECT_EQ(load.sink->events.back().first,
            "Added 9000 RPF frames to \"charts\"; 0 were in it already.");

  const auto rows = load.Rows(
      "SELECT NAME, FULL_NAME, PRODUCT, SERIES, SCALE, ST_MinX(Shape) AS W, ST_MinY(Shape) AS S, "
      "ST_MaxX(Shape) AS E, ST_MaxY(Shape) AS N FROM charts");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kFrames));
  std::map<std::string, const OgrRow*> byPath;
  for (const OgrRow& row : rows) EXPECT_TRUE(byPath.emplace(row.at("FULL_NAME"), &row).second);
  for (const RpfTocFrame& f : many.frames) {
    const std::string path = FramePath(data / "tree", f);
    auto at = byPath.find(path);
    ASSERT_NE(at, byPath.end()) << path;
    const OgrRow& row = *at->second;
    EXPECT_EQ(row.at("NAME"), f.fileName);
    EXPECT_EQ(row.at("PRODUCT"), "CADRG");
    EXPECT_EQ(row.at("SERIES"), "ON");
    EXPECT_EQ(row.at("SCALE"), "1000000");
    const double west = RpfFrameWest(many, f), north = RpfFrameNorth(many, f);
    EXPECT_NEAR(Num(row, "W"), west, 1e-9) << path;
    EXPECT_NEAR(Num(row, "E"), west + kRpfFrameDegrees, 1e-9) << path;
    EXPECT_NEAR(Num(row, "N"), north, 1e-9) << path;
    EXPECT_NEAR(Num(row, "S"), north - kRpfFrameDegrees, 1e-9) << path;
  }

  EXPECT_EQ(load.Load(data / "tree", velkZelCatalogRPF), S_FALSE);
  EXPECT_EQ(load.sink->events.back().first,
            "Added 0 RPF frames to \"charts\"; 9000 were in it already.");
  EXPECT_EQ(load.Rows("SELECT COUNT(*) AS C FROM charts")[0].at("C"), "9000");
}

// A row the catalog refuses in the last batch (a trigger stands for a full disk or a broken
// table) fails the load, and the rows of the batches before it are not left behind as if the
// load had worked.
TEST(RpfCatalogBatches, WriteFailingInALaterBatchLeavesNothing) {
  VELK_REQUIRE(!ProgramOnPath("ogr2ogr").empty(), "ogr2ogr is not installed");
  ScratchDir data;
  ASSERT_TRUE(MakeRpfTree(data.path(), {ManyFrames()}));
  CatalogLoad load(velkZelCatalogRPF, L"charts");
  {
    GDALDatasetUniquePtr db(GDALDataset::Open(load.gpkg().c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE,
                                              nullptr, nullptr, nullptr));
    ASSERT_TRUE(db);
    db->ExecuteSQL(
        "CREATE TRIGGER refuse_last BEFORE INSERT ON charts WHEN NEW.NAME = '0008999A.ON2' "
        "BEGIN SELECT RAISE(ABORT, 'no room for this row'); END",
        nullptr, nullptr);
  }
  EXPECT_EQ(load.Load(data.path(), velkZelCatalogRPF), velk::host::E_DATA_WRITE_FAILED);
  ASSERT_EQ(load.sink->Errors().size(), 1u);
  EXPECT_EQ(load.sink->Errors()[0].rfind("Could not add rows to \"charts\": ", 0), 0u)
      << load.sink->Errors()[0];
  EXPECT_EQ(load.Rows("SELECT COUNT(*) AS C FROM charts")[0].at("C"), "0");
}

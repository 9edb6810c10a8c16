// Where a catalog load puts RPF frames: the table of contents' place for each frame, checked
// against the frame's own headers, against GDAL reading every frame; the headers' reader on
// whole, cut and damaged frames; and a reload that reads only what the catalog lacks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "platform/productline/nitf_frame_header.h"
#include "platform/productline/rpf_toc.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/rpf_fixture.h"
#include "tests/fixtures/tool_output.h"
#include "tests/platform/productline/catalog_load_fixture.h"

using namespace velk;
using namespace velk::productline;
using namespace velk::test;
using namespace velk::test::catalog_load;
namespace fs = std::filesystem;

namespace {

// A tree of every coding, charts and images, several rows and columns, a rectangle in a polar
// zone (the table gives no place there) and one whose table puts it a frame east of where its
// frames say they are (the frames' own georeference holds).
struct PlaceTree {
  std::vector<RpfTocBoundary> boundaries;
  std::vector<RpfTocBoundary> written;  // as the table of contents states them
};

PlaceTree MakePlaceTree() {
  PlaceTree t;
  RpfTocBoundary onc;
  onc.rows = 2;
  onc.columns = 3;
  onc.frames = {{0, 0, "0000001A.ON2"},
                {0, 2, "0000002A.ON2"},
                {1, 0, "0000003A.ON2"},
                {1, 1, "0000004A.ON2"},
                {1, 2, "0000005A.ON2"}};
  RpfTocBoundary jog;
  jog.folder = "./CADRG/JOG/";
  jog.scaleText = "1:250K";
  jog.coding = RpfCoding::kVectorQuantised;
  jog.west = 8;
  jog.north = 3;
  jog.columns = 2;
  jog.frames = {{0, 0, "0000001A.JG2"}, {0, 1, "0000002A.JG2"}};
  RpfTocBoundary cib;
  cib.productType = "CIB";
  cib.scaleText = "1:41K";
  cib.folder = "./CIB/I1/";
  cib.coding = RpfCoding::kJpeg;
  cib.west = 10;
  cib.north = -1;
  cib.rows = 2;
  cib.frames = {{0, 0, "0000001B.I12"}, {1, 0, "0000002B.I12"}};
  RpfTocBoundary polar;
  polar.folder = "./CADRG/POLAR/";
  polar.zone = '9';
  polar.west = 20;
  polar.north = 5;
  polar.frames = {{0, 0, "0000001C.ON9"}};
  RpfTocBoundary moved;
  moved.folder = "./CADRG/MOVED/";
  moved.west = 30;
  moved.north = 6;
  moved.rows = 1;
  moved.columns = 2;
  moved.frames = {{0, 0, "0000001D.ON2"}};
  t.boundaries = {onc, jog, cib, polar, moved};
  t.written = t.boundaries;
  t.written[4].west += kRpfFrameDegrees;
  return t;
}

// The footprint GDAL's NITF driver reads of a frame: west, south, east, north.
bool GdalFootprint(const std::string& path, double out[4]) {
  const char* drivers[] = {"NITF", nullptr};
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                            drivers, nullptr, nullptr));
  double gt[6];
  if (!ds || ds->GetGeoTransform(gt) != CE_None) return false;
  out[0] = gt[0];
  out[1] = gt[3] + gt[5] * ds->GetRasterYSize();
  out[2] = gt[0] + gt[1] * ds->GetRasterXSize();
  out[3] = gt[3];
  return true;
}

}  // namespace

// The rows of a load that takes the frames' places from the table of contents are those GDAL
// reads from every frame opened: the same files, each where its own georeference says.
TEST(RpfFramePlace, RowsEqualThoseOfEveryFrameOpened) {
  VELK_REQUIRE(!ProgramOnPath("ogr2ogr").empty(), "ogr2ogr is not installed");
  GDALAllRegister();
  ScratchDir data;
  const PlaceTree tree = MakePlaceTree();
  ASSERT_TRUE(MakeRpfTree(data.path(), tree.boundaries));
  ASSERT_TRUE(WriteRpfToc(data / "RPF/A.TOC", tree.written));

  CatalogLoad load(velkZelCatalogRPF, L"charts");
  EXPECT_EQ(load.Load(data.path(), velkZelCatalogRPF), S_OK);
  EXPECT_TRUE(load.sink->Errors().empty());
  auto rows = load.Rows(
      "SELECT NAME, FULL_NAME, ST_MinX(Shape) AS W, ST_MinY(Shape) AS S, ST_MaxX(Shape) AS E, "
      "ST_MaxY(Shape) AS N FROM charts");
  std::map<std::string, OgrRow> byPath;
  for (const OgrRow& r : rows) byPath[r.at("FULL_NAME")] = r;
  std::size_t frames = 0;
  for (const RpfTocBoundary& b : tree.boundaries) {
    for (const RpfTocFrame& f : b.frames) {
      ++frames;
      const std::string path = (fs::path(data / "RPF") / b.folder / f.fileName).lexically_normal();
      SCOPED_TRACE(path);
      double gdal[4];
      ASSERT_TRUE(GdalFootprint(path, gdal));
      ASSERT_TRUE(byPath.count(path));
      const OgrRow& r = byPath[path];
      EXPECT_EQ(r.at("NAME"), f.fileName);
      EXPECT_NEAR(Num(r, "W"), gdal[0], 1e-9);
      EXPECT_NEAR(Num(r, "S"), gdal[1], 1e-9);
      EXPECT_NEAR(Num(r, "E"), gdal[2], 1e-9);
      EXPECT_NEAR(Num(r, "N"), gdal[3], 1e-9);
    }
  }
  EXPECT_EQ(rows.size(), frames);
}

// The place the table gives each frame: its rectangle's corner, row (0 the southernmost) and
// column; none where the table cannot say.
TEST(RpfFramePlace, TableOfContentsPlacesItsFrames) {
  ScratchDir data;
  const PlaceTree tree = MakePlaceTree();
  ASSERT_TRUE(WriteRpfToc(data / "A.TOC", tree.boundaries));
  RpfToc toc;
  std::string reason;
  ASSERT_TRUE(ReadRpfToc(data / "A.TOC", toc, reason)) << reason;
  std::size_t i = 0;
  for (std::size_t b = 0; b < tree.boundaries.size(); ++b) {
    for (const RpfTocFrame& f : tree.boundaries[b].frames) {
      SCOPED_TRACE(f.fileName);
      ASSERT_LT(i, toc.frames.size());
      RpfTocFramePlace place;
      const bool polar = tree.boundaries[b].zone == '9';
      EXPECT_EQ(RpfTocFrameExtent(toc, toc.frames[i++], place), !polar);
      if (polar) continue;
      const double west = RpfFrameWest(tree.boundaries[b], f);
      const double north = RpfFrameNorth(tree.boundaries[b], f);
      EXPECT_NEAR(place.west, west, 1e-12);
      EXPECT_NEAR(place.north, north, 1e-12);
      EXPECT_NEAR(place.east, west + kRpfFrameDegrees, 1e-12);
      EXPECT_NEAR(place.south, north - kRpfFrameDegrees, 1e-12);
    }
  }
  // Rectangles the table cannot place frames by.
  const RpfTocFrameInfo first = toc.frames[0];
  struct Case {
    const char* what;
    void (*spoil)(RpfTocBoundaryInfo&);
  } cases[] = {
      {"no frame rows", [](RpfTocBoundaryInfo& b) { b.frameRows = 0; }},
      {"not north-up", [](RpfTocBoundaryInfo& b) { b.northEastLat += 0.5; }},
      {"corners span other frames", [](RpfTocBoundaryInfo& b) { b.northEastLon += 0.5; }},
      {"no pixel size", [](RpfTocBoundaryInfo& b) { b.longitudeInterval = 0; }},
      {"not a number", [](RpfTocBoundaryInfo& b) { b.northWestLat = std::nan(""); }},
      {"zone J", [](RpfTocBoundaryInfo& b) { b.zone = "J"; }},
  };
  for (const Case& c : cases) {
    RpfToc spoilt = toc;
    c.spoil(spoilt.boundaries[first.boundary]);
    RpfTocFramePlace place;
    EXPECT_FALSE(RpfTocFrameExtent(spoilt, first, place)) << c.what;
  }
  RpfTocFrameInfo outside = first;
  outside.row = static_cast<int>(toc.boundaries[first.boundary].frameRows);
  RpfTocFramePlace place;
  EXPECT_FALSE(RpfTocFrameExtent(toc, outside, place));
}

// The headers' reader on frames of every coding: one 1536 x 1536 image whose corners are the
// corner pixels' centres, whole as written, and not whole once cut by a byte.
TEST(RpfFramePlace, FrameHeadersOfEveryCoding) {
  ScratchDir data;
  struct Case {
    bool cib;
    RpfCoding coding;
  } cases[] = {{false, RpfCoding::kUncompressed},
               {false, RpfCoding::kVectorQuantised},
               {true, RpfCoding::kJpeg},
               {true, RpfCoding::kUncompressed}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = data / ("frame" + std::to_string(n++) + ".ntf");
    SCOPED_TRACE(path);
    const double west = 6.5, north = 2.25;
    ASSERT_TRUE(RpfFrameWriter(c.cib, c.coding).Write(path, west, north, 4));
    NitfFrameHeader h;
    std::string reason;
    ASSERT_TRUE(ReadNitfFrameHeader(path, h, reason)) << reason;
    EXPECT_EQ(h.rows, 1536);
    EXPECT_EQ(h.columns, 1536);
    EXPECT_EQ(h.bands, 1);
    EXPECT_TRUE(NitfFrameWhole(h));
    ASSERT_TRUE(h.hasCorners);
    const double half = 1.0 / 3600, last = (1536 * 2 - 1) / 3600.0;
    const double lon[4] = {west + half, west + last, west + last, west + half};
    const double lat[4] = {north - half, north - half, north - last, north - last};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(h.cornerLon[k], lon[k], 1e-9) << k;
      EXPECT_NEAR(h.cornerLat[k], lat[k], 1e-9) << k;
    }
    Truncate(path, fs::file_size(path) - 1);
    ASSERT_TRUE(ReadNitfFrameHeader(path, h, reason)) << reason;
    EXPECT_FALSE(NitfFrameWhole(h));
  }
}

// Files that are not frames, or whose headers lie, are refused with a reason, without reading
// past what they hold.
TEST(RpfFramePlace, DamagedHeadersAreRefused) {
  ScratchDir data;
  const std::string good = data / "good.ntf";
  ASSERT_TRUE(RpfFrameWriter().Write(good, 6, 2, 4));
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t image = std::stoul(bytes.substr(354, 6));  // the header's length
  auto with = [&](std::size_t at, const std::string& text) {
    std::string b = bytes;
    b.replace(at, text.size(), text);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not NITF", "GIF89a" + std::string(600, ' ')},
      {"another version", with(0, "NITF01.10")},
      {"header only", bytes.substr(0, 360)},
      {"no images", with(360, "000")},
      {"header length past the file", with(354, "999999")},
      {"letters for a length", with(342, "00000000x000")},
      {"no image subheader", with(image, "XX")},
      {"image subheader cut short", bytes.substr(0, image + 340)},
  };
  for (const Case& c : cases) {
    const std::string path = data / "bad.ntf";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    NitfFrameHeader h;
    std::string reason;
    EXPECT_FALSE(ReadNitfFrameHeader(path, h, reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
  NitfFrameHeader h;
  std::string reason;
  EXPECT_FALSE(ReadNitfFrameHeader(data / "none.ntf", h, reason));
  EXPECT_NE(reason.find("cannot be opened"), std::string::npos) << reason;
}

// A second load reads only the frames the catalog lacks: a frame added to the tree goes in, the
// others are counted as held.
TEST(RpfFramePlace, ReloadAddsOnlyNewFrames) {
  VELK_REQUIRE(!ProgramOnPath("ogr2ogr").empty(), "ogr2ogr is not installed");
  ScratchDir data;
  PlaceTree tree = MakePlaceTree();
  RpfTocBoundary onc = tree.boundaries[0];
  RpfTocBoundary fewer = onc;
  fewer.frames.pop_back();
  ASSERT_TRUE(MakeRpfTree(data.path(), {onc}));
  ASSERT_TRUE(WriteRpfToc(data / "RPF/A.TOC", {fewer}));
  CatalogLoad load(velkZelCatalogRPF, L"charts");
  EXPECT_EQ(load.Load(data.path(), velkZelCatalogRPF), S_OK);
  EXPECT_EQ(load.sink->events.back().first,
            "Added 4 RPF frames to \"charts\"; 0 were in it already.");
  ASSERT_TRUE(WriteRpfToc(data / "RPF/A.TOC", {onc}));
  EXPECT_EQ(load.Load(data.path(), velkZelCatalogRPF), S_OK);
  EXPECT_EQ(load.sink->events.back().first,
            "Added 1 RPF frames to \"charts\"; 4 were in it already.");
  EXPECT_EQ(load.Load(data.path(), velkZelCatalogRPF), S_OK);
  EXPECT_EQ(load.sink->events.back().first,
            "Added 0 RPF frames to \"charts\"; 5 were in it already.");
  EXPECT_EQ(load.Rows("SELECT COUNT(*) AS C FROM charts")[0].at("C"), "5");
}

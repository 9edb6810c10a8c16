// The mosaic command as a user runs it on a DTED catalog made here: all datasets, the selected
// ones and those in view (cut on whole posts), each equal cell for cell to gdalbuildvrt plus
// gdal_translate over the same cells; into a geodatabase; an output the user will not replace stays as it was;
// the refusals on the status bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/file_opens.h"
#include "tests/fixtures/ogr_rows.h"
#include "tests/fixtures/raster_cells.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/rpf_fixture.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/small_tmpfs.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// Six level-0 cells (6 to 8 east, 0 to 1 north) whose posts agree along shared edges.
std::vector<std::string> MakeCells(const ScratchDir& dir) {
  std::vector<std::string> cells;
  for (int lat = 0; lat < 2; ++lat)
    for (int lon = 6; lon < 9; ++lon) {
      cells.push_back(DtedCellPath(dir / "dted", lon, lat, 0));
      MakeDtedCell(cells.back(), lon, lat, 0, [lon, lat](int c, int r) {
        return ((lon - 6) * 120 + c) + 3.0 * ((1 - lat) * 120 + r);
      });
    }
  return cells;
}

// A session's start: the cells in a DTED catalog, its layer in the map over them.
std::string CellsLayerSession() {
  return R"(host map
register {lumeris}
register {corvane}
extension Tarvos on
catalog-new zel.gpkg cells dted
catalog-load zel.gpkg cells dted dted
add-catalog-layer zel.gpkg cells dted elevation
map-reference 4326
map-extent 6.25 0.25 7.75 1.45
)";
}

RasterCells Oracle(const ScratchDir& dir, const std::vector<std::string>& cells,
                   const std::string& vrtArgs, const std::string& name) {
  std::string files;
  for (const auto& f : cells) files += " " + ShellQuote(f);
  ToolOutput("gdalbuildvrt -q " + vrtArgs + " " + ShellQuote(dir / (name + ".vrt")) + files);
  ToolOutput("gdal_translate -q " + ShellQuote(dir / (name + ".vrt")) + " " +
             ShellQuote(dir / (name + ".oracle.tif")));
  return ReadRasterCells(dir / (name + ".oracle.tif"));
}

// Every choice once, then a file the user keeps, a geodatabase, a folder that is not there and a
// view without cells.
const char* const kEveryChoice = R"(print view
click velkTarvosUI.Mosaic
print 3553
press OK
print status
set 3099 out/all.tif
pick 3553 "All datasets"
press OK
print status
print tree
select-datasets cells "FULL_NAME LIKE '%e007%'"
click velkTarvosUI.Mosaic
print 3553
set 3099 out/selected.tif
pick 3553 "Selected datasets"
press OK
click velkTarvosUI.Mosaic
set 3099 out/view.tif
pick 3553 "All datasets in the visible extent"
press OK
click velkTarvosUI.Mosaic
press 3036
file out/kept.tif
answer No
press OK
print status
press 3036
file out/all.tif
answer Yes
pick 3553 "All datasets"
press OK
click velkTarvosUI.Mosaic
set 3099 out/store.gpkg/elevation
pick 3553 "All datasets"
press OK
print status
click velkTarvosUI.Mosaic
set 3099 out/missing/folder/x.tif
press OK
print status
press Cancel
map-extent 20.25 30.25 21.75 31.45
click velkTarvosUI.Mosaic
set 3099 out/nothing.tif
pick 3553 "All datasets in the visible extent"
press OK
print status
press Cancel
print layers
)";

// The refusals and questions on the way, by what the user saw.
void CheckWhatTheUserSaw(const std::string& out) {
  // Without selected records the choices are the visible extent's and all.
  EXPECT_NE(out.find("3553 combo \"All datasets in the visible extent\""), std::string::npos) << out;
  EXPECT_NE(out.find("> press OK\n> print status\n  status \"No output specified\""), std::string::npos) << out;
  EXPECT_NE(out.find("selected 2 records of \"cells\""), std::string::npos) << out;
  EXPECT_NE(out.find("3553 combo \"Selected datasets\""), std::string::npos) << out;
  EXPECT_NE(out.find("already exists"), std::string::npos) << out;
  EXPECT_NE(out.find("status \"Could not create mosaic raster dataset\""), std::string::npos) << out;
}

// All, selected (the two cells of 7 east) and in view, against GDAL's utilities.
void CheckAgainstGdal(const ScratchDir& dir, const std::vector<std::string>& cells,
                      const std::string& out) {
  std::vector<std::string> seventh;
  for (const auto& c : cells)
    if (c.find("e007") != std::string::npos) seventh.push_back(c);
  std::istringstream view(out.substr(out.find("  view ") + 7));
  double x0, y0, x1, y1;
  view >> x0 >> y0 >> x1 >> y1;
  struct Case {
    const char* file;
    std::vector<std::string> inputs;
  } cases[] = {{"all", cells}, {"selected", seventh}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const RasterCells ours = ReadRasterCells(dir / ("out/" + std::string(c.file) + ".tif"));
    const RasterCells ref = Oracle(dir, c.inputs, "", c.file);
    ASSERT_FALSE(ours.values.empty());
    EXPECT_TRUE(ours == ref) << DescribeDifference(ours, ref);
  }
  // The visible extent's corners lie between posts: the cut takes the posts it touches whole.
  const RasterCells ours = ReadRasterCells(dir / "out/view.tif");
  const RasterCells ref = BuildVrtCutToWholeCells(cells, x0, y0, x1, y1, dir / "view.oracle.tif");
  ASSERT_FALSE(ours.values.empty());
  EXPECT_TRUE(ours == ref) << DescribeDifference(ours, ref);
}

// The kept file, the geodatabase raster, the map's layers, and nothing of the failed runs.
void CheckWhatIsLeft(const ScratchDir& dir, const std::string& out) {
  // The file the user would not replace is untouched; the geodatabase raster equals the file.
  EXPECT_EQ(ReadFileText(dir / "out/kept.tif"), "the user's own file");
  const RasterCells stored = ReadRasterCells("GPKG:" + dir / "out/store.gpkg" + ":elevation");
  const RasterCells all = ReadRasterCells(dir / "out/all.tif");
  EXPECT_TRUE(stored == all) << DescribeDifference(stored, all);
  // Each mosaic lands in the map; the failed ones leave nothing.
  for (const char* layer : {"\"all.tif\"", "\"selected.tif\"", "\"view.tif\"", "\"elevation\""})
    EXPECT_NE(out.find(layer, out.rfind("> print layers")), std::string::npos) << layer << out;
  EXPECT_FALSE(fs::exists(dir / "out/missing"));
  // No cells in view: nothing made.
  EXPECT_NE(out.find("> print status\n  status \"Could not create mosaic raster dataset\"",
                     out.find("> set 3099 out/nothing.tif")),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(dir / "out/nothing.tif"));
  for (const auto& e : fs::directory_iterator(dir / "out"))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST(MosaicSession, EveryChoiceEqualsBuildVrtAndTranslateAndLandsInTheMap) {
  VELK_REQUIRE(!ProgramOnPath("gdalbuildvrt").empty() && !ProgramOnPath("gdal_translate").empty(),
               "gdalbuildvrt or gdal_translate is not installed");
  TempRoot root;
  ScratchDir dir;
  const std::vector<std::string> cells = MakeCells(dir);
  fs::create_directories(dir / "out");
  std::ofstream(dir / "out/kept.tif") << "the user's own file";
  // A geodatabase to write into, holding a table already.
  std::ofstream(dir / "seed.csv") << "id,name\n1,first\n";
  ToolOutput("ogr2ogr -q -f GPKG " + ShellQuote(dir / "out/store.gpkg") + " " +
             ShellQuote(dir / "seed.csv"));
  ASSERT_TRUE(fs::exists(dir / "out/store.gpkg"));
  const CommandResult r =
      RunSession(root, dir.path(), "mosaic.session",
                 CellsLayerSession() + kEveryChoice + "expect error \"Could not create\"\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  CheckWhatTheUserSaw(r.out);
  CheckAgainstGdal(dir, cells, r.out);
  CheckWhatIsLeft(dir, r.out);
}

// Outputs the host cannot write (".vrt", ".jp2", a GeoPackage in a folder that is not there) are
// refused with the reason on the status bar and leave no file; a GeoPackage that is not there
// yet is made and holds the mosaic, equal to the one written as a GeoTIFF, and so does a bare
// file name in the current folder.
TEST(MosaicSession, RefusedOutputsLeaveNoFileAndANewGeoPackageIsMade) {
  TempRoot root;
  ScratchDir dir;
  MakeCells(dir);
  fs::create_directories(dir / "out");
  std::string script = CellsLayerSession();
  // The refused ones keep the dialog open; the last two close it.
  script += "click velkTarvosUI.Mosaic\npick 3553 \"All datasets\"\n";
  for (const char* output :
       {"out/a.vrt", "out/b.jp2", "out/missing/new.gpkg/elevation", "out/new.gpkg/elevation"})
    script += std::string("set 3099 ") + output + "\npress OK\nprint status\n";
  script += "click velkTarvosUI.Mosaic\npick 3553 \"All datasets\"\nset 3099 out/all.tif\n"
            "press OK\nprint layers\n";
  // A bare name is a file of the current folder.
  script += "click velkTarvosUI.Mosaic\npick 3553 \"All datasets\"\nset 3099 bare.tif\n"
            "press OK\nprint status\nexpect error \"Could not create\"\n";
  const CommandResult r = RunSession(root, dir.path(), "mosaic.session", script);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string& out = r.out;
  // The status text as it is, the reason beside it.
  for (const char* kind : {".vrt", ".jp2"})
    EXPECT_NE(out.find(std::string("status \"Could not create mosaic raster dataset\"\n  reason "
                                   "\"the host cannot write \"") +
                       kind + "\" rasters"),
              std::string::npos)
        << kind << out;
  EXPECT_NE(out.find("status \"Could not create mosaic raster dataset\"\n  reason \"the folder "
                     "of the new GeoPackage \"out/missing/new.gpkg\" does not exist\""),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(dir / "out/a.vrt"));
  EXPECT_FALSE(fs::exists(dir / "out/b.jp2"));
  EXPECT_FALSE(fs::exists(dir / "out/missing"));
  ASSERT_TRUE(fs::exists(dir / "out/new.gpkg")) << out;
  const RasterCells stored = ReadRasterCells("GPKG:" + dir / "out/new.gpkg" + ":elevation");
  const RasterCells all = ReadRasterCells(dir / "out/all.tif");
  ASSERT_FALSE(all.values.empty()) << out;
  EXPECT_TRUE(stored == all) << DescribeDifference(stored, all);
  EXPECT_NE(out.find("\"elevation\"", out.rfind("> print layers")), std::string::npos) << out;
  const RasterCells bare = ReadRasterCells(dir / "bare.tif");
  ASSERT_FALSE(bare.values.empty()) << out;
  EXPECT_TRUE(bare == all) << DescribeDifference(bare, all);
  EXPECT_NE(out.find("> print status\n  status \"\"", out.rfind("set 3099 bare.tif")),
            std::string::npos)
      << out;
}

// Where the writer refuses, its own words stand beside the status text, not a reason of the
// host's own: a folder without room for the mosaic (a small file system of its own) says how much
// it has and how much the mosaic needs, and nothing is left there.
TEST(MosaicSession, AFolderWithoutRoomGivesTheWritersOwnReason) {
  SmallTmpfs small(64);
  VELK_REQUIRE(small.Unavailable().empty(), small.Unavailable());
  TempRoot root;
  ScratchDir dir;
  MakeCells(dir);
  const CommandResult r = RunSession(
      root, dir.path(), "mosaic.session",
      CellsLayerSession() + "click velkTarvosUI.Mosaic\npick 3553 \"All datasets\"\nset 3099 " +
          (small / "all.tif") + "\npress OK\nprint status\nexpect error \"Could not create\"\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::size_t status = r.out.find("status \"Could not create mosaic raster dataset\"\n  reason \"");
  ASSERT_NE(status, std::string::npos) << r.out;
  const std::string reason = r.out.substr(status, r.out.find('\n', r.out.find("reason", status)) - status);
  EXPECT_NE(reason.find(small.path() + " has "), std::string::npos) << reason;
  EXPECT_NE(reason.find("bytes free, and the mosaic needs at least "), std::string::npos) << reason;
  EXPECT_TRUE(fs::is_empty(small.path()));
}

// An output that is there already is replaced only on the user's yes, by the save dialog's
// question or, for a typed path, by the same question the dialog asks: without an answer the
// question takes No and the user's file stays as it was.
TEST(MosaicSession, AnExistingOutputIsReplacedOnlyOnTheUsersYes) {
  TempRoot root;
  ScratchDir dir;
  MakeCells(dir);
  fs::create_directories(dir / "out");
  struct Case {
    const char* file;
    bool browsed;
    const char* answer;  // nullptr: the box's default
    bool replaced;
  } kCases[] = {
      {"browsed_default.tif", true, nullptr, false}, {"browsed_no.tif", true, "No", false},
      {"browsed_yes.tif", true, "Yes", true},        {"typed_default.tif", false, nullptr, false},
      {"typed_no.tif", false, "No", false},          {"typed_yes.tif", false, "Yes", true},
  };
  std::string script = CellsLayerSession();
  for (const Case& c : kCases) {
    std::ofstream(dir / ("out/" + std::string(c.file))) << "the user's own file";
    script += "click velkTarvosUI.Mosaic\npick 3553 \"All datasets\"\n";
    const std::string answer = c.answer ? std::string("answer ") + c.answer + "\n" : "";
    if (c.browsed)
      script += "press 3036\nfile out/" + std::string(c.file) + "\n" + answer + "press OK\n";
    else
      script += "set 3099 out/" + std::string(c.file) + "\npress OK\n" + answer;
    script += "print status\n";
    if (!c.replaced) script += "press Cancel\n";
  }
  script += "expect error \"Could not create\"\n";
  const CommandResult r = RunSession(root, dir.path(), "replace.session", script);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir / ("out/" + std::string(c.file));
    // The question was asked, naming the dataset.
    EXPECT_NE(r.out.find(fs::path(c.file).stem().string() + " already exists."),
              std::string::npos)
        << r.out;
    if (c.replaced) {
      EXPECT_FALSE(ReadRasterCells(path).values.empty()) << r.out;
    } else {
      EXPECT_EQ(ReadFileText(path), "the user's own file") << r.out;
    }
  }
  // A kept file is said so beside the status text.
  EXPECT_NE(r.out.find("it is replaced only when the user agrees"), std::string::npos) << r.out;
}

// A session's start: the charts under dir/charts in an RPF catalog.
const std::string kChartsCatalog = R"(host map
register {lumeris}
register {corvane}
extension Tarvos on
catalog-new zel.gpkg charts rpf
catalog-load zel.gpkg charts rpf charts
)";

// The terrain tools' mosaic of a region dragged over a chart layer whose corners fall inside
// chart pixels, across the edge of two frames: the frames' pixels whole, each where it lies,
// equal to gdalbuildvrt plus gdal_translate over the region widened to whole pixels.
TEST(MosaicSession, ADraggedRegionOfChartsIsCutOnTheFramesOwnPixels) {
  VELK_REQUIRE(!ProgramOnPath("gdalbuildvrt").empty() && !ProgramOnPath("gdal_translate").empty(),
               "gdalbuildvrt or gdal_translate is not installed");
  TempRoot root;
  ScratchDir dir;
  RpfTocBoundary onc;
  onc.west = 6.0;
  onc.north = 1.0;
  onc.columns = 2;
  onc.frames = {{0, 0, "0000001A.ON2"}, {0, 1, "0000002A.ON2"}};
  ASSERT_TRUE(MakeRpfTree(dir / "charts", {onc}));
  fs::create_directories(dir / "out");
  // 1000 x 800 pixels over 6 to 7.25 east, 0 to 1 north: 0.00125 degrees a map pixel, 2.25
  // chart pixels of 2 arc seconds.
  const CommandResult r = RunSession(root, dir.path(), "charts.session", kChartsCatalog + R"(map-reference 4326
map-extent 6 0 7.25 1
click velkTarvosUI.SelectedLayer
click velkTarvosUI.AddLayer
file {dir}/zel.gpkg/charts
click velkTarvosUI.TerrainTools 4
map-drag 250 280 800 600
print 3553
set 3099 out/region.tif
press OK
print layers
)");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("3553 combo \"Selected region\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  1. \"region.tif\"\n  2. \"charts\"\n"), std::string::npos) << r.out;
  std::vector<std::string> frames;
  for (const auto& f : onc.frames) frames.push_back(dir / ("charts/RPF/CADRG/ONC/" + f.fileName));
  const RasterCells ours = ReadRasterCells(dir / "out/region.tif");
  const RasterCells theirs = BuildVrtCutToWholeCells(frames, 6 + 250 * 0.00125, 1 - 600 * 0.00125,
                                                     6 + 800 * 0.00125, 1 - 280 * 0.00125,
                                                     dir / "region_ref.tif");
  ASSERT_FALSE(ours.values.empty()) << r.out;
  ASSERT_FALSE(theirs.values.empty());
  EXPECT_TRUE(ours.paletted);
  EXPECT_TRUE(ours == theirs) << DescribeDifference(ours, theirs);
}

// A session that puts a chart layer's frames together opens each frame once, from the layer's
// choice to the written mosaic: the frames the layer found are the ones read for the copy.
TEST(MosaicSession, EachChartFrameIsOpenedOnceInTheSession) {
  TempRoot root;
  ScratchDir dir;
  RpfTocBoundary onc;
  onc.west = 6.0;
  onc.north = 1.0;
  onc.columns = 3;
  onc.rows = 2;
  for (int i = 0; i < 6; ++i)
    onc.frames.push_back({i / 3, i % 3, "000000" + std::to_string(i + 1) + "A.ON2"});
  ASSERT_TRUE(MakeRpfTree(dir / "charts", {onc}));
  fs::create_directories(dir / "out");
  const CommandResult setup = RunSession(root, dir.path(), "setup.session", kChartsCatalog);
  ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
  CommandResult r;
  const auto opens = OpensDuring(dir / "charts/RPF/CADRG/ONC", [&] {
    r = RunSession(root, dir.path(), "charts.session", R"(host map
extension Tarvos on
map-reference 4326
map-extent 5.9 -0.8 8.7 1.1
click velkTarvosUI.SelectedLayer
click velkTarvosUI.AddLayer
file {dir}/zel.gpkg/charts
click velkTarvosUI.TerrainTools 4
map-drag 0 0 1000 800
set 3099 out/region.tif
press OK
print layers
)");
  });
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_NE(r.out.find("  1. \"region.tif\"\n  2. \"charts\"\n"), std::string::npos) << r.out;
  for (const auto& f : onc.frames) {
    const auto found = opens.find(f.fileName);
    EXPECT_EQ(found == opens.end() ? 0 : found->second, 1) << f.fileName;
  }
  EXPECT_EQ(opens.size(), onc.frames.size()) << "a file beside the frames was opened";
}

}  // namespace
}  // namespace velk::test

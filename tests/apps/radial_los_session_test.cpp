// The radial line of sight as a user runs it on the shared DTED cell: the dialog, two observers
// picked with the coordinate tool into the list, Ok twice; the files read back with ogrinfo, the
// coverage checked cell by cell against the count raster, the groups of both runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <regex>
#include <vector>

#include "tests/apps/radial_session.h"
#include "tests/fixtures/coverage_check.h"
#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/grid_transform.h"
#include "tests/fixtures/ogr_rows.h"
#include "tests/fixtures/raster_cells.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

TEST(RadialLosSession, TwoObserversOnTheSharedDtedCellTwice) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  VELK_REQUIRE(ToolOutput("command -v ogrinfo") != "", "ogrinfo is not installed");
  TempRoot root;
  ScratchDir dir;
  CommandResult r = RunSession(root, dir.path(), "radial.session", R"S(host map
register {lib}
extension Tarvos on
extension Quentara off
extension Sorrelin off
print command velkTarvosUI.RadialLOS
extension Quentara on
print command velkTarvosUI.RadialLOS
map-reference 4326
add-raster {dted} cell
map-extent 6 0 7 1
click velkTarvosUI.CoordTool
click velkTarvosUI.RadialLOS
dialog 3064
print 3003
check 3011
print tool
map-click 450 400
print 3088
print 3087
print 3003
set 3073 4
focus 3066
press 3029
press 3000
map-click 560 330
set 3073 3
set 3066 300
set 3067 60
set 3092 1500
focus 3075
press 3000
print 3115
press Ok
print status
print tree
print renderer "Visibility 0000 of cell"
print elements "Field of View"
press Ok
print tree
press Cancel
print windows
)S");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // Enabled only with Quentara (or Sorrelin) on; Ok waits for a point.
  EXPECT_TRUE(Has(r.out,
                  "> print command velkTarvosUI.RadialLOS\n  caption=\"Radial Line of "
                  "Sight...\" enabled=no bitmap=yes\n> extension Quentara on\n"
                  "> print command velkTarvosUI.RadialLOS\n  caption=\"Radial Line of "
                  "Sight...\" enabled=yes"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "  3003 button \"Ok\" default disabled")) << r.out;
  EXPECT_TRUE(Has(r.out, "velkTarvosUI.CoordTool")) << r.out;
  // Both runs' groups with their three members; the coverage drawn by its seen counts.
  EXPECT_TRUE(Has(r.out,
                  "\"Radial Visibility 0000 of cell\"\n     1. \"Field of View\"\n"
                  "     2. \"Location for Visibility 0000 of cell\"\n"
                  "     3. \"Visibility 0000 of cell\" 50%\n"))
      << r.out;
  EXPECT_TRUE(Has(r.out, "\"Radial Visibility 0001 of cell\"")) << r.out;
  EXPECT_TRUE(Has(r.out, "unique values of GRIDCODE")) << r.out;
  EXPECT_TRUE(Has(r.out, "  2. polygon of")) << r.out;

  const fs::path work = fs::path(root.path()) / "scratch" / "RadialLOS";
  ASSERT_TRUE(fs::exists(work / "losloc0000.shp")) << r.out;
  ASSERT_TRUE(fs::exists(work / "losloc0001.shp"));
  // The observer file as ogrinfo reads it: ten fields, the values and signs the dialog gave.
  const std::string info = ToolOutput("ogrinfo -al -q " + ShellQuote(work / "losloc0000.shp"));
  for (const char* field :
       {"OFFSETA: Real", "OFFSETB: Real", "VERT1: Real", "VERT2: Real", "RADIUS1: Real",
        "RADIUS2: Real", "REFCONST: Real", "AZIMUTH1: Real", "AZIMUTH2: Real"})
    EXPECT_TRUE(Has(ToolOutput("ogrinfo -so -al " + ShellQuote(work / "losloc0000.shp")), field))
        << field;
  EXPECT_FALSE(Has(info, "SPOT")) << info;
  EXPECT_TRUE(Has(info, "RADIUS2 (Real) = -4000.")) << info;
  EXPECT_TRUE(Has(info, "RADIUS2 (Real) = -3000.")) << info;
  EXPECT_TRUE(Has(info, "OFFSETA (Real) = 1500.")) << info;
  EXPECT_TRUE(Has(info, "AZIMUTH1 (Real) = 300")) << info;
  EXPECT_TRUE(Has(info, "REFCONST (Real) = 1.")) << info;
  // GRIDCODE > 0 polygons cover exactly the cells the count raster marks seen.
  const auto check = CompareCoverage(work / "viz0000.tif", work / "loscov0000.shp");
  ASSERT_EQ(check.error, "");
  EXPECT_GT(check.seen, 0);
  EXPECT_EQ(check.mismatched, 0);
}

// The dialog's two group boxes: "Radial Visibility Parameters" framed and shown, "Multiple
// Observers" kept hidden in both layouts (the list and its buttons show the part without it).
TEST(RadialLosSession, TheMultipleObserversGroupBoxStaysHidden) {
  TempRoot root;
  ScratchDir dir;
  ASSERT_TRUE(MakeGeoTiffDem(dir / "dem.tif", DemSpec{}));
  CommandResult r = RunSession(root, dir.path(), "groups.session", R"S(host map
register {lib}
extension Tarvos on
extension Quentara on
add-raster {dir}/dem.tif dem
click velkTarvosUI.RadialLOS
dialog 3064
print dialog
press 3029
print dialog
press Cancel
)S");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const auto expanded = r.out.find("> press 3029");
  ASSERT_NE(expanded, std::string::npos) << r.out;
  for (const std::string& layout : {r.out.substr(0, expanded), r.out.substr(expanded)}) {
    EXPECT_TRUE(Has(layout, "group \"Radial Visibility Parameters\"\n")) << layout;
    EXPECT_TRUE(Has(layout, "group \"Multiple Observers\" hidden\n")) << layout;
  }
  EXPECT_TRUE(Has(r.out.substr(expanded), "3115 listview rows []")) << r.out;
}

// Ok refuses an elevation range outside -90 to 90 for the observer shown and for every listed
// one; an observer off the cell is "Point outside surface!" and leaves no observer file.
TEST(RadialLosSession, RefusalsLeaveNoObserverFile) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  TempRoot root;
  ScratchDir dir;
  CommandResult r = RunSession(root, dir.path(), "radial.session",
                               RadialSessionStart("Sorrelin") + R"S(map-click 700 400
set 3075 -91
focus 3079
press Ok
set 3075 -90
press 3029
set 3079 95
focus 3075
press 3000
set 3079 90
focus 3075
press Ok
press 3008
press 3029
map-click 470 400
press Ok
print status
print tree
expect error
)S");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string message = "Please enter elevation range between -90 and 90 degrees.";
  const auto first = r.out.find(message);
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(message, first + 1), std::string::npos) << r.out;
  EXPECT_TRUE(Has(r.out, "Point outside surface!")) << r.out;
  EXPECT_TRUE(Has(r.out, "> print tree\n  1. \"cell\"\n")) << r.out;
  const fs::path work = fs::path(root.path()) / "scratch" / "RadialLOS";
  EXPECT_FALSE(fs::exists(work / "losloc0000.shp"));
  EXPECT_FALSE(fs::exists(work / "losloc0000.dbf"));
}

// An observer so far off the cell that the area around it misses the surface: the run says
// "Point outside surface!" with the observer named in the map's degrees, and the session fails.
TEST(RadialLosSession, AnObserverFarOffTheSurfaceIsNamedInTheMapsDegrees) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  TempRoot root;
  ScratchDir dir;
  CommandResult r = RunSession(root, dir.path(), "radial.session",
                               RadialSessionStart("Sorrelin") + R"S(map-extent 3.5 0 4.5 1
map-click 500 400
press Ok
)S");
  EXPECT_EQ(r.status, 1) << r.err << r.out;
  EXPECT_TRUE(Has(r.out, "Point outside surface!")) << r.out;
  EXPECT_TRUE(std::regex_search(
      r.err,
      std::regex(R"(Point outside surface! \(the observer at 4\.\d{6}, 0\.\d{6} lies outside )")))
      << r.err;
  EXPECT_FALSE(fs::exists(fs::path(root.path()) / "scratch" / "RadialLOS" / "losloc0000.shp"));
}

// An observer the run finds on the ground is computed from that ground, one truly on a void is
// refused: at the corner of the summit cell (1,979 m, its west and south neighbours voids) the
// surface's height query finds ground where the grid cell that holds the point is a void; in the
// middle of a block of voids west of the summit there is no ground at all.
TEST(RadialLosSession, AnObserverBesideAVoidStandsOnTheGroundOneOnAVoidIsRefused) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  struct Case {
    const char* name;
    const char* click;  // at 1/800 degree a pixel from 5.875 E, 1 N
    bool runs;
  };
  for (const Case& c : {Case{"beside the voids", "533 585", true},
                        Case{"amid the voids", "527 578", false}}) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    ScratchDir dir;
    CommandResult r = RunSession(root, dir.path(), "radial.session",
                                 RadialSessionStart("Quentara") + "map-extent 6 0 7 1\nmap-click " +
                                     c.click + "\nset 3073 8\nfocus 3066\npress Ok\nprint status\n");
    const fs::path work = fs::path(root.path()) / "scratch" / "RadialLOS";
    if (!c.runs) {
      EXPECT_EQ(r.status, 1) << r.err << r.out;
      EXPECT_TRUE(Has(r.out, "Point outside surface!")) << r.out;
      EXPECT_FALSE(Has(r.err, "Could not create viewshed")) << r.err;
      EXPECT_FALSE(fs::exists(work / "losloc0000.shp"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_FALSE(Has(r.out, "Could not create viewshed")) << r.out;
    EXPECT_FALSE(Has(r.out, "Point outside surface!")) << r.out;
    // From the summit's corner 8 km round: the coverage is the count raster's seen cells, and
    // the summit cell beside the eye is seen.
    const auto check = CompareCoverage(work / "viz0000.tif", work / "loscov0000.shp");
    ASSERT_EQ(check.error, "");
    EXPECT_GT(check.seen, 100);
    EXPECT_EQ(check.mismatched, 0);
    const std::string summit =
        ToolOutput("gdallocationinfo -valonly -wgs84 " + ShellQuote(work / "viz0000.tif") +
                   " 6.541667 0.269167");
    EXPECT_GT(std::atoi(summit.c_str()), 0) << summit;
  }
}

// A value the run cannot use ends it with "Could not create viewshed" and a reason that names
// the value: an azimuth range from a direction to itself, an offset too wide for the observer
// file's field. No observer file is left.
TEST(RadialLosSession, AValueTheRunCannotUseIsNamed) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  const struct {
    const char* set;
    const char* reason;
  } cases[] = {
      {"set 3066 10\nset 3067 10\n",
       "observer 1: the azimuth range from 10 to 10 degrees has no area"},
      {"set 3092 1e308\n",
       "the Center Offset 1e+308 does not fit the observer file's field OFFSETA (12 characters "
       "with 4 decimals)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    TempRoot root;
    ScratchDir dir;
    CommandResult r = RunSession(root, dir.path(), "radial.session",
                                 RadialSessionStart("Sorrelin") + "map-click 700 400\n" + c.set +
                                     "press Ok\nexpect error\nprint status\n");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(Has(r.out, "Could not create viewshed")) << r.out;
    EXPECT_TRUE(Has(r.err, c.reason)) << r.err;
    EXPECT_FALSE(fs::exists(fs::path(root.path()) / "scratch" / "RadialLOS" / "losloc0000.shp"));
  }
}

// The one file of the folder whose name starts with prefix and ends with suffix; empty unless
// there is exactly one.
std::string OnlyFile(const fs::path& folder, const std::string& prefix, const std::string& suffix) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.ends_with(suffix)) found.push_back(e.path().string());
  }
  return found.size() == 1 ? found[0] : "";
}

// An observer 5 km west of 180 degrees looking 20 km round, over two DTED cells either side of
// the antimeridian in one catalog layer (hills that run on across it), and one 5 km east of it:
// the surface is prepared across 180 in the observer's grid and the run makes its result. Its
// visible cells on each side agree with GDAL's viewshed of the same prepared surface.
TEST(RadialLosSession, ACircleAcross180DegreesSeesBothSides) {
  VELK_REQUIRE(!ProgramOnPath("gdal_viewshed").empty(), "gdal_viewshed is not installed");
  struct Case {
    const char* name;
    double longitude;
    const char* extent;
  };
  const Case cases[] = {{"west of 180", 179.95, "179.45 0.1 180.45 0.9"},
                        {"east of 180", -179.95, "-180.45 0.1 -179.45 0.9"}};
  // Hills whose height runs on across 180 degrees (lon measured from 179 eastwards).
  auto hills = [](double east, double lat) {
    return 300.0 + 150.0 * std::sin(east * 37.0) * std::cos(lat * 23.0) +
           40.0 * std::sin(east * 131.0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    ScratchDir dir;
    ASSERT_TRUE(
        MakeDtedCell(DtedCellPath(dir / "dted", 179, 0, 1), 179, 0, 1,
                     [&](int col, int row) { return hills(col / 1200.0, 1.0 - row / 1200.0); }));
    ASSERT_TRUE(MakeDtedCell(
        DtedCellPath(dir / "dted", -180, 0, 1), -180, 0, 1,
        [&](int col, int row) { return hills(1.0 + col / 1200.0, 1.0 - row / 1200.0); }));
    CommandResult r = RunSession(root, dir.path(), "radial.session", std::string(R"S(host map
register {corvane}
register {lumeris}
extension Tarvos on
extension Sorrelin on
map-reference 4326
catalog-new zel.gpkg elevation dted
catalog-load zel.gpkg elevation dted dted
add-catalog-layer zel.gpkg elevation dted
map-extent )S") + c.extent + R"S(
click velkTarvosUI.CoordTool
click velkTarvosUI.RadialLOS
dialog 3064
set 3073 20
focus 3072
check 3011
map-click 500 400
press Ok
print tree
)S");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(Has(r.out, "Radial Visibility 0000 of elevation")) << r.out;
    const fs::path work = fs::path(root.path()) / "scratch" / "RadialLOS";
    const std::string counts = OnlyFile(work, "viz", ".tif"),
                      surface = OnlyFile(work, "rlo", ".tif");
    ASSERT_FALSE(counts.empty());
    ASSERT_FALSE(surface.empty());
    const auto observers =
        OgrRows((work / "losloc0000.shp").string(), "SELECT OFFSETA, OFFSETB FROM losloc0000");
    ASSERT_EQ(observers.size(), 1u);

    // GDAL's viewshed of the prepared surface from the same place, eye and reach.
    const RasterCells ours = ReadRasterCells(counts), ground = ReadRasterCells(surface);
    ASSERT_FALSE(ours.values.empty());
    ASSERT_EQ(ground.columns, ours.columns);
    const auto toGrid = DegreesAndGrid(ground.wkt, true);
    const auto toDegrees = DegreesAndGrid(ground.wkt, false);
    ASSERT_TRUE(toGrid && toDegrees);
    double ox = c.longitude, oy = 0.5;
    ASSERT_TRUE(toGrid->Transform(1, &ox, &oy));
    const std::string theirs = (fs::path(dir.path()) / "gdal_viewshed.tif").string();
    char line[512];
    std::snprintf(
        line, sizeof line,
        "gdal_viewshed -q -ox %.3f -oy %.3f -oz %s -tz %s -md 20000 -cc 0.87 -vv 1 -iv 0 -ov 0 ",
        ox, oy, observers[0].at("OFFSETA").c_str(), observers[0].at("OFFSETB").c_str());
    int status = -1;
    ToolOutput(line + ShellQuote(surface) + " " + ShellQuote(theirs), &status);
    ASSERT_EQ(status, 0);
    // GDAL's output covers the reach's window of the surface, on the same cells.
    const RasterCells gdal = ReadRasterCells(theirs);
    ASSERT_FALSE(gdal.values.empty());
    const double* gt = ours.geoTransform;
    const long gc0 = std::lround((gdal.geoTransform[0] - gt[0]) / gt[1]);
    const long gr0 = std::lround((gdal.geoTransform[3] - gt[3]) / gt[5]);

    // Per side of 180 degrees: cells judged by both, the share on which they agree, and the
    // cells each sees.
    struct Side {
      long judged = 0, same = 0, oursSeen = 0, gdalSeen = 0;
    } sides[2];
    for (int row = 0; row < ours.rows; ++row)
      for (int col = 0; col < ours.columns; ++col) {
        const std::size_t i = static_cast<std::size_t>(row) * ours.columns + col;
        const double n = ours.values[i];
        if (ours.noData && n == *ours.noData) continue;
        double x = gt[0] + (col + 0.5) * gt[1], y = gt[3] + (row + 0.5) * gt[5];
        if (std::hypot(x - ox, y - oy) > 19800.0) continue;  // well inside the reach of both
        const long gc = col - gc0, gr = row - gr0;
        if (gc < 0 || gr < 0 || gc >= gdal.columns || gr >= gdal.rows) continue;
        if (!toDegrees->Transform(1, &x, &y)) continue;
        Side& side = sides[x > 0 ? 0 : 1];
        const bool a = n > 0, b = gdal.values[static_cast<std::size_t>(gr) * gdal.columns + gc] > 0;
        ++side.judged;
        side.same += a == b;
        side.oursSeen += a;
        side.gdalSeen += b;
      }
    for (int k = 0; k < 2; ++k) {
      const Side& s = sides[k];
      SCOPED_TRACE(k == 0 ? "east of the meridian 179" : "west of the meridian -179");
      ASSERT_GT(s.judged, 1000);
      EXPECT_GT(s.oursSeen, 100);
      EXPECT_GT(s.gdalSeen, 100);
      EXPECT_GE(static_cast<double>(s.same) / s.judged, 0.97)
          << s.same << " of " << s.judged << " cells agree; seen: ours " << s.oursSeen << ", GDAL "
          << s.gdalSeen;
    }
  }
}

// A near distance beyond the far one, typed edit after edit, is said once and the dialog keeps
// working (each edit's lost focus used to send the focus back to itself until the stack ran
// out); texts that are no numbers are refused naming their field, with no run; a negative
// near distance is written as a near radius of 0, not as one of its own size.
TEST(RadialLosSession, TypedNumbersAreCheckedBeforeTheRun) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  VELK_REQUIRE(ToolOutput("command -v ogrinfo") != "", "ogrinfo is not installed");
  struct Case {
    int id;
    const char* text;
    const char* field;
    const char* restore;
  };
  const Case cases[] = {
      {3092, "abc", "Center Offset", "2"},
      {3103, "1e999", "Terrain Offset", "0"},
      {3072, "12km", "Distance Range (from)", "0"},
      {3073, "--4", "Distance Range (to)", "4"},
      {3066, "north", "Azimuth Range (from)", "0"},
      {3067, "1,2,3", "Azimuth Range (to)", "360"},
      {3075, "nan", "Elevation Range (from)", "-90"},
      {3079, "inf", "Elevation Range (to)", "90"},
      {3091, "x", "Observer Elevation", "0"},
  };
  std::string script = RadialSessionStart("Sorrelin") + R"S(map-click 700 400
set 3072 20
set 3073 10
expect error
focus 3066
set 3072 0
set 3073 4
check 3520
)S";
  for (const Case& c : cases) {
    const std::string id = std::to_string(c.id);
    script +=
        "set " + id + " " + c.text + "\npress Ok\nexpect error\nset " + id + " " + c.restore + "\n";
  }
  // The observer elevation counts only while its box is checked.
  script += "set 3091 x\nuncheck 3520\nset 3072 -5\nfocus 3066\npress Ok\nprint status\n";
  TempRoot root;
  ScratchDir dir;
  CommandResult r = RunSession(root, dir.path(), "radial.session", script);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string wrongWay = "The near distance must be less than the far distance.";
  const auto said = r.out.find(wrongWay);
  ASSERT_NE(said, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(wrongWay, said + 1), std::string::npos) << r.out;
  for (const Case& c : cases) {
    const std::string typed = "> set " + std::to_string(c.id) + " " + c.text + "\n> press Ok\n";
    const auto at = r.out.find(typed);
    ASSERT_NE(at, std::string::npos) << typed << r.out;
    const std::string message = "message box \"Error\": \"The field \"" + std::string(c.field) +
                                "\" does not hold a number.\"";
    const auto next = r.out.find("> ", at + typed.size());
    EXPECT_NE(r.out.substr(at, next - at).find(message), std::string::npos) << c.field << r.out;
  }
  // Only the last Ok ran: one observer file, its near radius 0.
  const fs::path work = fs::path(root.path()) / "scratch" / "RadialLOS";
  ASSERT_TRUE(fs::exists(work / "losloc0000.shp")) << r.out;
  EXPECT_FALSE(fs::exists(work / "losloc0001.shp"));
  const std::string info = ToolOutput("ogrinfo -al -q " + ShellQuote(work / "losloc0000.shp"));
  EXPECT_TRUE(Has(info, "RADIUS1 (Real) = 0") || Has(info, "RADIUS1 (Real) = -0")) << info;
  EXPECT_TRUE(Has(info, "RADIUS2 (Real) = -4000.")) << info;
  EXPECT_FALSE(Has(info, "SPOT")) << info;
}

}  // namespace
}  // namespace velk::test

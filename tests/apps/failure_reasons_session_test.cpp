// A failure as the user is told it in a session: the system's own box or status text, and
// beside it the reason the run left (the file concerned and why) on standard error and in
// `print status`; a session whose run failed exits 1; a long run's progress is echoed; the
// outputs a run added are named by `print outputs`.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/places_fixture.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A 100 x 100 elevation grid over 5.5-6.5 east, 0-1 north whose middle (cells 40-59 both ways,
// 5.9-6.1 east and 0.4-0.6 north) holds no values.
bool WriteHoledSurface(const std::string& path) {
  DemSpec spec;
  spec.columns = spec.rows = 100;
  spec.originX = 5.5;
  spec.originY = 1.0;
  spec.cellX = spec.cellY = 0.01;
  spec.noData = -32767;
  spec.value = [](int c, int r) {
    return (r >= 40 && r < 60 && c >= 40 && c < 60) ? -32767.0 : r + c;
  };
  return MakeGeoTiffDem(path, spec);
}

// The radial line of sight over the holed surface, ready for the observer's map click.
const std::string kHoledRadialStart = R"S(host map
register {lib}
extension Tarvos on
extension Sorrelin on
map-reference 4326
add-raster {dir}/holed.tif holed
map-extent 5.5 0 6.5 1
click velkTarvosUI.CoordTool
click velkTarvosUI.RadialLOS
dialog 3064
check 3011
)S";

const std::string kConvertStart = R"S(host map
register {lib}
extension Tarvos on
click velkTarvosUI.ConvertCoords
press 3023
)S";

// Two cells of a DTED catalog, its layer in view.
const std::string kMosaicStart = R"S(host map
register {lumeris}
register {corvane}
extension Tarvos on
catalog-new zel.gpkg cells dted
catalog-load zel.gpkg cells dted dted
add-catalog-layer zel.gpkg cells dted elevation
map-reference 4326
map-extent 5.75 -0.25 8.25 1.25
click velkTarvosUI.Mosaic
pick 3553 "All datasets"
)S";

struct ReasonCase {
  const char* name;
  std::function<void(const ScratchDir&)> prepare;
  std::string script;
  const char* shown;   // the system's text, as it is
  std::string reason;  // what the session shows beside it ({dir} the folder)
};

// Each failure the user could not act on before: the text stays, the reason is said on standard
// error and by `print status`, and the session exits 1.
TEST(FailureReasonsSession, TheHostShowsTheReasonBesideTheSystemsText) {
  const ReasonCase cases[] = {
      {"a second conversion in place",
       [](const ScratchDir& dir) { ASSERT_TRUE(WritePlaces(dir / "places.shp", 5)); },
       kConvertStart + "file {dir}/places.shp\ncheck 3524\ncheck 3519\npress OK\n" +
           "click velkTarvosUI.ConvertCoords\npress 3023\n"
           "file {dir}/places.shp\ncheck 3524\ncheck 3519\npress OK\n" +
           "print status\n",
       "Unable to add field", "{dir}/places has a field MGRS already"},
      {"a CSV input",
       [](const ScratchDir& dir) { std::ofstream(dir / "places.csv") << "NAME,LAT,LON\na,1,2\n"; },
       kConvertStart + "file {dir}/places.csv\nprint status\n", "Could not open input dataset",
       "{dir}/places.csv: not a table kind the conversion reads"},
      {"an observer on a void of the surface",
       [](const ScratchDir& dir) { ASSERT_TRUE(WriteHoledSurface(dir / "holed.tif")); },
       kHoledRadialStart + "map-click 512 384\npress Ok\nprint status\n",
       "Point outside surface!", "stands on a void of the surface"},
      {"a mosaic into a folder that is not there",
       [](const ScratchDir& dir) {
         for (int lon = 6; lon < 8; ++lon)
           MakeDtedCell(DtedCellPath(dir / "dted", lon, 0, 0), lon, 0, 0);
       },
       kMosaicStart + "set 3099 out/missing/x.tif\npress OK\nprint status\n",
       "Could not create mosaic raster dataset",
       "out/missing/x.tif: the output folder is missing"},
      {"a mosaic onto an output that exists",
       [](const ScratchDir& dir) {
         for (int lon = 6; lon < 8; ++lon)
           MakeDtedCell(DtedCellPath(dir / "dted", lon, 0, 0), lon, 0, 0);
         fs::create_directories(dir / "out");
         std::ofstream(dir / "out/taken.tif") << "the user's own file";
       },
       kMosaicStart + "set 3099 out/taken.tif\npress OK\nprint status\n",
       "Could not create mosaic raster dataset", "out/taken.tif: a file of that name is there already"},
  };
  for (const ReasonCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    ScratchDir dir;
    c.prepare(dir);
    const CommandResult r = RunSession(root, dir.path(), "failure.session", c.script);
    std::string reason = c.reason;
    if (auto at = reason.find("{dir}"); at != std::string::npos)
      reason.replace(at, 5, dir.path());
    EXPECT_EQ(r.status, 1) << r.err << r.out;
    EXPECT_TRUE(Has(r.out, c.shown)) << r.out;
    EXPECT_TRUE(Has(r.err, c.shown)) << r.err;
    EXPECT_TRUE(Has(r.err, reason)) << r.err;
    const auto print = r.out.rfind("> print status\n");
    ASSERT_NE(print, std::string::npos) << r.out;
    EXPECT_TRUE(Has(r.out.substr(print), "  reason \"")) << r.out.substr(print);
    EXPECT_TRUE(Has(r.out.substr(print), reason)) << r.out.substr(print);
    // The system's status text stays exactly as it is.
    if (std::string(c.shown).rfind("Could not create mosaic", 0) == 0) {
      EXPECT_TRUE(Has(r.out.substr(print), "  status \"" + std::string(c.shown) + "\"\n"))
          << r.out.substr(print);
    }
  }
}

// A failed mosaic that the script means (`expect error`) ends the session well; a later good
// run clears the reason `print status` shows.
TEST(FailureReasonsSession, AMeantFailureEndsWellAndAGoodRunClearsTheReason) {
  TempRoot root;
  ScratchDir dir;
  for (int lon = 6; lon < 8; ++lon)
    ASSERT_TRUE(MakeDtedCell(DtedCellPath(dir / "dted", lon, 0, 0), lon, 0, 0));
  fs::create_directories(dir / "out");
  const CommandResult r = RunSession(
      root, dir.path(), "failure.session",
      kMosaicStart + "set 3099 out/missing/x.tif\npress OK\nexpect error \"Could not create\"\n"
                     "set 3099 out/made.tif\npress OK\nprint status\nprint outputs\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string last = r.out.substr(r.out.rfind("> print status"));
  EXPECT_FALSE(Has(last, "reason")) << last;
  // The mosaic is on the map, read from the file the run made.
  EXPECT_TRUE(Has(last, "\"made.tif\": " + dir / "out/made.tif")) << last;
  EXPECT_TRUE(fs::exists(dir / "out/made.tif"));
}

// The runs that write files say where: `print outputs` names every layer's file, and each is
// there.
TEST(FailureReasonsSession, PrintOutputsNamesTheFilesARunMade) {
  TempRoot root;
  ScratchDir dir;
  ASSERT_TRUE(WriteHoledSurface(dir / "holed.tif"));
  const CommandResult r = RunSession(root, dir.path(), "outputs.session",
                                     kHoledRadialStart + "map-click 300 384\npress Ok\nprint outputs\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const std::string listed = r.out.substr(r.out.rfind("> print outputs"));
  const std::string scratch = fs::path(root.path()) / "scratch";
  int files = 0;
  for (std::size_t at = listed.find(": " + scratch); at != std::string::npos;
       at = listed.find(": " + scratch, at + 1)) {
    const std::string path = listed.substr(at + 2, listed.find('\n', at) - at - 2);
    EXPECT_TRUE(fs::exists(path)) << path;
    ++files;
  }
  EXPECT_GE(files, 2) << listed;
}

// A long conversion echoes the status bar's count on standard error as it goes, a few lines a
// second at most; the transcript stays as it was.
TEST(FailureReasonsSession, ALongConversionEchoesItsCount) {
  TempRoot root;
  ScratchDir dir;
  ASSERT_TRUE(WritePlaces(dir / "places.shp", 200000));
  const CommandResult r = RunSession(
      root, dir.path(), "convert.session",
      kConvertStart + "file {dir}/places.shp\ncheck 3524\ncheck 3519\ncheck 3720\npress 3032\n"
                      "file {dir}/converted.shp\npress OK\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(Has(r.err, ": status \"Converting records: ")) << r.err;
  EXPECT_FALSE(Has(r.out, "Converting records: ")) << r.out;
}

}  // namespace
}  // namespace velk::test

// Runs at once on one root, as two windows of one user or a team sharing an output workspace
// make them: four `trevik` sessions started together, each searching its own area again and
// again, each get results of their own, equal to the same run made alone, and leave nothing
// else behind.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// The view shows longitude 6 to 7.25 and latitude 0 to 1 in 1000 x 800 pixels; the surface's
// cells are ten pixels wide, with values in no order, so that each area has its own extreme.
DemSpec Surface() {
  DemSpec spec;
  spec.columns = 100;
  spec.rows = 80;
  spec.cellX = spec.cellY = 0.0125;
  spec.value = [](int c, int r) { return static_cast<double>((c * 7919 + r * 104729) % 10007); };
  return spec;
}

struct Area {
  int x1, y1, x2, y2;
};
// Each session at once searches its area this many times, so that the runs overlap.
constexpr std::size_t kRepeats = 6;
constexpr Area kAreas[] = {
    {105, 105, 395, 295}, {605, 105, 895, 295}, {105, 505, 395, 695}, {605, 505, 895, 695}};

// A session searching each area in turn (one after the other when alone) and naming its
// results.
std::string SessionScript(const std::string& out, const std::string& dem,
                          const std::vector<Area>& areas, bool highest) {
  std::string script = R"(host map
extension Tarvos on
extension Quentara on
setting GeneralOutputWorkspacePath=)" +
                       out + R"(
map-reference 4326
map-extent 6 0 7.25 1
add-raster )" + dem + R"( dem
select-layer dem
click velkTarvosUI.TerrainTools )" +
                       (highest ? "1" : "2") + "\n";
  for (const Area& a : areas)
    script += "map-drag " + std::to_string(a.x1) + " " + std::to_string(a.y1) + " " +
              std::to_string(a.x2) + " " + std::to_string(a.y2) + "\n";
  return script + "print tree\n";
}

// The points of a result shapefile as GDAL reads them, with the value each carries.
std::set<std::string> PointsOf(const std::string& shapefile) {
  std::set<std::string> points;
  GDALAllRegister();
  GDALDatasetUniquePtr ds(GDALDataset::Open(shapefile.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!ds) return points;
  for (auto& feature : *ds->GetLayer(0)) {
    const OGRGeometry* g = feature->GetGeometryRef();
    if (!g || wkbFlatten(g->getGeometryType()) != wkbPoint) continue;
    char text[120];
    std::snprintf(text, sizeof text, "%.6f %.6f %s", g->toPoint()->getX(), g->toPoint()->getY(),
                  feature->GetFieldAsString(0));
    points.insert(text);
  }
  return points;
}

// The shapefile names of the session's result layers, as its tree shows them.
std::vector<std::string> ResultNames(const std::string& out, const char* prefix) {
  std::vector<std::string> names;
  const std::regex name(std::string("\"(") + prefix + "[0-9]{4}\\.shp)\"");
  for (std::sregex_iterator it(out.begin(), out.end(), name), end; it != end; ++it)
    names.push_back((*it)[1].str());
  return names;
}

std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename();
    if (!std::regex_match(name, std::regex("(MaxPt|MinPt)[0-9]{4}\\.(shp|shx|dbf|prj|cpg)")))
      names.push_back(name);
  }
  return names;
}

TEST(RunsAtOnceSession, FourExtremeSearchesAtOnceEachGetTheirOwnResult) {
  ScratchDir dir;
  const std::string dem = dir / "dem.tif";
  ASSERT_TRUE(MakeGeoTiffDem(dem, Surface()));
  for (const bool highest : {true, false}) {
    SCOPED_TRACE(highest ? "highest" : "lowest");
    const char* prefix = highest ? "MaxPt" : "MinPt";
    const std::string kind = highest ? "Highest" : "Lowest";
    const std::string folder = "/" + kind + "/";
    // The four searches alone: one session, one after the other.
    std::vector<std::set<std::string>> alone;
    {
      TempRoot root;
      ASSERT_EQ(RunTrevik(root, "register " + kCorvaneLibrary).status, 0);
      const std::string out = dir / ("alone" + kind);
      fs::create_directories(out);
      const CommandResult r =
          RunSession(root, dir.path(), "alone.session",
                     SessionScript(out, dem, {std::begin(kAreas), std::end(kAreas)}, highest));
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      ASSERT_EQ(ResultNames(r.out, prefix).size(), 4u) << r.out;
      for (int i = 0; i < 4; ++i) {
        alone.push_back(PointsOf(out + folder + prefix + "000" + std::to_string(i) + ".shp"));
        ASSERT_FALSE(alone.back().empty()) << r.out;
      }
    }
    // The four at once, on one root and one output workspace.
    TempRoot root;
    ASSERT_EQ(RunTrevik(root, "register " + kCorvaneLibrary).status, 0);
    const std::string out = dir / ("together" + kind);
    fs::create_directories(out);
    std::vector<std::future<CommandResult>> runs;
    for (std::size_t i = 0; i < 4; ++i)
      runs.push_back(std::async(std::launch::async, [&, i] {
        return RunSession(root, dir.path(), kind + std::to_string(i) + ".session",
                          SessionScript(out, dem, std::vector<Area>(kRepeats, kAreas[i]), highest));
      }));
    std::set<std::string> names;
    for (std::size_t i = 0; i < 4; ++i) {
      const CommandResult r = runs[i].get();
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      const std::vector<std::string> results = ResultNames(r.out, prefix);
      ASSERT_EQ(results.size(), kRepeats) << r.out;
      for (const std::string& result : results) {
        EXPECT_TRUE(names.insert(result).second) << result << " twice";
        EXPECT_EQ(PointsOf(out + folder + result), alone[i]) << "area " << i << " in " << result;
      }
    }
    EXPECT_EQ(names.size(), 4 * kRepeats);
    EXPECT_EQ(Leftovers(out + "/" + kind), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace velk::test

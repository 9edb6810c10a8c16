// Every tool that names its outputs in a shared folder, run four times at once on one root: four
// `trevik` sessions started together, each at its own place, each running its tool a few times
// over. Each session's results, read back from disk, are those of the same runs made alone, no
// two runs share a name, and no claim on a name outlives its run.
#include <gtest/gtest.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/raster_cells.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

constexpr int kPlaces = 4;
// Runs of its tool in each session, so that the sessions' runs overlap.
constexpr int kRepeats = 8;

// Hills and valleys, so that every place sees, shades and rises differently.
double Relief(double x, double y) {
  return 200 + 150 * std::sin(x * 0.21) * std::cos(y * 0.17) + 3 * x + 2 * y;
}

// The inputs every session reads (never writes): a GeoTIFF surface over longitude 6 to 7.25 and
// latitude 0 to 1, a DTED cell over 6 to 7 and 0 to 1, and a catalog of it per place.
struct Inputs {
  std::string dem;
  std::string cell;
  std::string catalog[kPlaces];
};

// A session's script for one place: the set-up, then kRepeats runs; tag tells the sessions'
// own output files apart (the mosaic's output, the saved scene).
using ScriptMaker =
    std::function<std::string(const Inputs&, int place, const std::string& tag, int repeats)>;

std::string Repeated(int repeats, const std::function<std::string(int)>& run) {
  std::string script;
  for (int k = 0; k < repeats; ++k) script += run(k);
  return script + "print outputs\n";
}

// Map pixels of each place (the view is 1000 x 800 pixels).
constexpr int kX[kPlaces] = {250, 700, 250, 700};
constexpr int kY[kPlaces] = {250, 250, 550, 550};

std::string Drag(int place) {
  return "map-drag " + std::to_string(kX[place] - 100) + " " + std::to_string(kY[place] - 100) +
         " " + std::to_string(kX[place] + 100) + " " + std::to_string(kY[place] + 100) + "\n";
}

std::string MapOf(const Inputs& in, const char* extension, bool lumeris) {
  return std::string("host map\nregister {corvane}\n") + (lumeris ? "register {lumeris}\n" : "") +
         "extension Tarvos on\nextension " + extension + " on\nmap-reference 4326\n" +
         (lumeris ? "map-extent 6 0 7 0.8\n"
                  : "add-raster " + in.dem + " dem\nmap-extent 6 0 7.25 1\n");
}

std::string CatalogOf(const Inputs& in, int place) {
  return "add-catalog-layer " + in.catalog[place] + " cells dted elevation\nselect-layer cells\n";
}

struct Case {
  const char* tool;
  ScriptMaker script;
};

const Case kCases[] = {
    {"radial line of sight",
     [](const Inputs& in, int i, const std::string&, int repeats) {
       return MapOf(in, "Quentara", false) +
              "click velkTarvosUI.CoordTool\nclick velkTarvosUI.RadialLOS\ndialog 3064\n"
              "check 3011\nmap-click " +
              std::to_string(kX[i]) + " " + std::to_string(kY[i]) + "\nset 3073 3\n" +
              Repeated(repeats, [](int) { return "press Ok\n"; });
     }},
    {"linear line of sight",
     [](const Inputs& in, int i, const std::string&, int repeats) {
       return MapOf(in, "Sorrelin", false) +
              "setting TerrainDisplayLOSProfile=true\n"
              "click velkTarvosUI.CoordTool\nclick velkTarvosUI.LinearLOS\npress 3011\nmap-click " +
              std::to_string(kX[i]) + " " + std::to_string(kY[i]) + "\npress 3010\nmap-click " +
              std::to_string(kX[i] + 120) + " " + std::to_string(kY[i] + 30) + "\n" +
              Repeated(repeats, [](int) { return "press 3003\n"; });
     }},
    {"hillshade",
     [](const Inputs& in, int i, const std::string&, int repeats) {
       return MapOf(in, "Quentara", true) + CatalogOf(in, i) +
              "click velkTarvosUI.TerrainTools 3\n" +
              Repeated(repeats, [i](int) { return Drag(i) + "press OK\n"; });
     }},
    {"3-D viewer",
     [](const Inputs& in, int i, const std::string& tag, int repeats) {
       return MapOf(in, "Sorrelin", true) + "add-raster " + in.cell + " cell\n" + CatalogOf(in, i) +
              Repeated(repeats, [&](int k) {
                return "click velkTarvosUI.DDDViewer\n" + Drag(i) +
                       "press \"Launch Viewer\"\nsave-scene {dir}/out/" + tag + "-" +
                       std::to_string(k) + ".glb\ndialog 3048\nclose\n";
              });
     }},
    {"threat dome",
     [](const Inputs& in, int i, const std::string& tag, int repeats) {
       const std::string observers = "{dir}/" + tag + "-observers.shp";
       char place[64];
       std::snprintf(place, sizeof place, "%.3f %.3f", 6 + kX[i] * 0.00125, 1 - kY[i] * 0.00125);
       return "host globe\nregister {corvane}\nextension Tarvos on\nadd-raster " + in.dem +
              " dem\nelevation dem\nmake-observers " + observers + " 3 10 " + place +
              "\nadd-features " + observers + " observers\n" + Repeated(repeats, [](int) {
                return "click velkTarvosUI.ThreatDome\ndialog 3277\npick 3797 observers\n"
                       "press OK\n";
              });
     }},
    {"mosaic",
     [](const Inputs& in, int i, const std::string& tag, int repeats) {
       return MapOf(in, "Quentara", true) + CatalogOf(in, i) +
              "click velkTarvosUI.TerrainTools 4\n" + Repeated(repeats, [&](int k) {
                return Drag(i) + "set 3099 {dir}/out/" + tag + "-" + std::to_string(k) +
                       ".tif\npress OK\n";
              });
     }},
};

// The files a session's runs wrote, in the order it lists them: the outputs of its layers and
// the scenes it saved, in the scratch folder or the sessions' output folder (its inputs not).
std::vector<std::string> ResultsOf(const std::string& out, const std::string& root,
                                   const std::string& outputs) {
  std::vector<std::string> files;
  const std::regex file(R"((?:": |scene saved to )(/\S+))");
  for (std::sregex_iterator it(out.begin(), out.end(), file), end; it != end; ++it) {
    const std::string path = (*it)[1].str();
    if (path.rfind(root + "/", 0) == 0 || path.rfind(outputs + "/", 0) == 0) files.push_back(path);
  }
  return files;
}

// What a result holds, as GDAL reads it: a shapefile's features (geometry and every field), a
// raster's cells with its grid; a scene's bytes.
std::string ContentOf(const std::string& path) {
  if (path.ends_with(".glb")) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  if (path.ends_with(".tif")) {
    const RasterCells cells = ReadRasterCells(path);
    std::string text = std::to_string(cells.columns) + "x" + std::to_string(cells.rows) + "x" +
                       std::to_string(cells.bands);
    char number[40];
    for (double g : cells.geoTransform) {
      std::snprintf(number, sizeof number, " %.12g", g);
      text += number;
    }
    text += "\n";
    for (double v : cells.values) {
      std::snprintf(number, sizeof number, "%.9g ", v);
      text += number;
    }
    return cells.values.empty() ? std::string() : text;
  }
  GDALAllRegister();
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!ds || ds->GetLayerCount() != 1) return {};
  std::string text;
  for (auto& feature : *ds->GetLayer(0)) {
    if (const OGRGeometry* g = feature->GetGeometryRef()) text += g->exportToWkt();
    for (int f = 0; f < feature->GetFieldCount(); ++f)
      text += std::string(" ") + feature->GetFieldAsString(f);
    text += "\n";
  }
  return text;
}

std::vector<std::string> ClaimsLeft(const std::string& folder) {
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().extension() == ".claim") left.push_back(e.path().string());
  return left;
}

class NumberedRunsAtOnce : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    Inputs& in = inputs_;
    in.dem = *dir_ / "dem.tif";
    DemSpec spec;
    spec.columns = 100;
    spec.rows = 80;
    spec.cellX = spec.cellY = 0.0125;
    spec.value = [](int c, int r) { return Relief(c, r); };
    ASSERT_TRUE(MakeGeoTiffDem(in.dem, spec));
    in.cell = DtedCellPath(*dir_ / "dted", 6, 0, 0);
    fs::create_directories(fs::path(in.cell).parent_path());
    ASSERT_TRUE(MakeDtedCell(in.cell, 6, 0, 0, [](int c, int r) { return Relief(c, r); }));
    // One catalog of the cell, and a copy of it for each place's sessions.
    TempRoot root;
    const std::string catalog = *dir_ / "catalog.gpkg";
    const CommandResult made = RunSession(root, dir_->path(), "catalog.session",
                                          "host map\nregister {lumeris}\ncatalog-new " + catalog +
                                              " cells dted\ncatalog-load " + catalog +
                                              " cells dted " + (*dir_ / "dted") + "\n");
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    for (int i = 0; i < kPlaces; ++i) {
      in.catalog[i] = *dir_ / ("catalog" + std::to_string(i) + ".gpkg");
      fs::copy_file(catalog, in.catalog[i]);
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static ScratchDir* dir_;
  static Inputs inputs_;
};

ScratchDir* NumberedRunsAtOnce::dir_ = nullptr;
Inputs NumberedRunsAtOnce::inputs_;

// Four sessions of a case at once on one root, each at its own place, against the same sessions
// alone (each on a root of its own).
void CheckRunsAtOnce(const Case& c, const Inputs& inputs, const std::string& folder) {
  const std::string name(c.tool);
  const std::string outputs = folder + "/out";
  fs::create_directories(outputs);

  auto play = [&](const TempRoot& root, int place, const std::string& tag, int repeats) {
    return std::async(std::launch::async, [&, place, tag, repeats] {
      return RunSession(root, folder, tag + ".session", c.script(inputs, place, tag, repeats));
    });
  };
  // What each place's run makes alone, file by file.
  std::vector<std::vector<std::string>> alone(kPlaces);
  {
    std::vector<TempRoot> roots(kPlaces);
    std::vector<std::future<CommandResult>> runs;
    for (int i = 0; i < kPlaces; ++i)
      runs.push_back(play(roots[i], i, "alone" + std::to_string(i), 1));
    for (int i = 0; i < kPlaces; ++i) {
      const CommandResult r = runs[i].get();
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      for (const std::string& file : ResultsOf(r.out, roots[i].path(), outputs))
        alone[i].push_back(ContentOf(file));
      ASSERT_FALSE(alone[i].empty()) << r.out;
      for (const std::string& content : alone[i]) ASSERT_FALSE(content.empty()) << r.out;
    }
    // The places differ, so that a result taken from another session shows.
    for (int i = 1; i < kPlaces; ++i) EXPECT_NE(alone[i].back(), alone[0].back()) << i;
  }

  TempRoot root;
  std::vector<std::future<CommandResult>> runs;
  for (int i = 0; i < kPlaces; ++i)
    runs.push_back(play(root, i, "together" + std::to_string(i), kRepeats));
  std::set<std::string> names;
  for (int i = 0; i < kPlaces; ++i) {
    const CommandResult r = runs[i].get();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> files = ResultsOf(r.out, root.path(), outputs);
    ASSERT_EQ(files.size(), kRepeats * alone[i].size()) << r.out;
    for (std::size_t k = 0; k < files.size(); ++k) {
      EXPECT_TRUE(names.insert(files[k]).second) << files[k] << " written by two runs";
      EXPECT_TRUE(ContentOf(files[k]) == alone[i][k % alone[i].size()])
          << "place " << i << ": " << files[k] << " is not what the run makes alone";
    }
  }
  const std::string scratch = root.path() + "/scratch";
  EXPECT_EQ(ClaimsLeft(scratch), std::vector<std::string>{});
  if (name == "3-D viewer") {
    // Every launch extracts into a work folder of its own.
    std::set<std::string> work;
    for (const auto& e : fs::directory_iterator(scratch + "/DDDViewer"))
      if (e.is_directory()) work.insert(e.path().filename());
    EXPECT_EQ(work.size(), static_cast<std::size_t>(kPlaces * kRepeats));
  }
}

TEST_F(NumberedRunsAtOnce, EachRunGetsItsOwnNamesAndTheResultItMakesAlone) {
  ASSERT_NE(dir_, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tool);
    CheckRunsAtOnce(c, inputs_, *dir_ / ("case" + std::to_string(&c - kCases)));
  }
}

}  // namespace
}  // namespace velk::test

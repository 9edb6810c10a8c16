// The conversion as a user runs it, timed from outside: the host program `trevik` (next to this
// program) plays the convert-coordinates session on N random places, from its start to its end,
// for every kind of output: a new shapefile with X/Y, DMS, UTM and MGRS fields read from the
// point shapes, a new dBASE table from a table's LAT/LON fields, and the same fields added to
// the input itself (a shapefile, a GeoPackage table). Beside each, GeoConvert (GeographicLib's
// command-line converter) writes DMS, UTM and MGRS for the same places at the precision ours
// writes (0.01", 1 m), one run a notation, as text (it writes no tables). Whole processes
// through bench/side_by_side.h: alternated, min and median, each process's own peak, the ratio
// GeoConvert / ours pair by pair beside the goal (at least 2x by the median).
//
// The inputs are made once under the system's temporary folder and kept for later runs.
//   build/bin/bench_user_path_bench [N...]     (VELK_BENCH_ROUNDS: rounds, 5 unless set)
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/side_by_side.h"

namespace {

namespace fs = std::filesystem;

// The folder of this program (trevik and the libraries are built beside it).
fs::path BinFolder() { return fs::canonical("/proc/self/exe").parent_path(); }

fs::path DataFolder(long n) {
  return fs::temp_directory_path() / ("velk-bench-user-path-" + std::to_string(n));
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// n random places over the sphere (fixed seed): a point shapefile places.shp (WGS 84, with a
// name field), the same points as a GeoPackage table places.gpkg/places, a dBASE table
// table.dbf of names with LAT and LON fields, and "lat lon" lines for GeoConvert in places.txt.
fs::path Inputs(long n) {
  fs::path folder = DataFolder(n);
  if (fs::exists(folder / "complete-2")) return folder;
  fs::remove_all(folder);
  fs::create_directories(folder);
  GDALAllRegister();
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), lon(-180.0, 180.0);
  std::vector<std::pair<double, double>> places;
  places.reserve(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) {
    double lat = std::asin(unit(rng)) * 180.0 / M_PI;
    places.push_back({lon(rng), lat});
  }
  OGRSpatialReference wgs84;
  wgs84.importFromEPSG(4326);
  wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  struct Kind {
    const char* driver;
    const char* file;
    bool shapes;
  };
  for (const Kind& k :
       {Kind{"ESRI Shapefile", "places.shp", true}, Kind{"GPKG", "places.gpkg", true},
        Kind{"ESRI Shapefile", "table.dbf", false}}) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(k.driver);
    const std::string path = (folder / k.file).string();
    GDALDatasetUniquePtr ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    OGRLayer* layer = ds->CreateLayer(fs::path(k.file).stem().c_str(), k.shapes ? &wgs84 : nullptr,
                                      k.shapes ? wkbPoint : wkbNone, nullptr);
    OGRFieldDefn name("NAME", OFTString);
    name.SetWidth(16);
    layer->CreateField(&name);
    if (!k.shapes)
      for (const char* f : {"LAT", "LON"}) {
        OGRFieldDefn d(f, OFTReal);
        d.SetWidth(14);
        d.SetPrecision(9);
        layer->CreateField(&d);
      }
    ds->StartTransaction();
    for (long i = 0; i < n; ++i) {
      OGRFeature f(layer->GetLayerDefn());
      f.SetField(0, ("place " + std::to_string(i)).c_str());
      if (k.shapes) {
        OGRPoint p(places[i].first, places[i].second);
        f.SetGeometry(&p);
      } else {
        f.SetField(1, places[i].second);
        f.SetField(2, places[i].first);
      }
      if (layer->CreateFeature(&f) != OGRERR_NONE) break;
    }
    ds->CommitTransaction();
  }
  std::ofstream text(folder / "places.txt");
  char line[64];
  for (const auto& [x, y] : places) {
    std::snprintf(line, sizeof line, "%.17g %.17g\n", y, x);
    text << line;
  }
  text.close();
  std::ofstream(folder / "complete-2") << "made\n";
  return folder;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

enum class Output { kNewShapefile, kNewDbase, kInPlaceShapefile, kInPlaceGeoPackage };

struct OutputKind {
  Output kind;
  const char* name;
};
constexpr OutputKind kKinds[] = {
    {Output::kNewShapefile, "new shapefile from the point shapes"},
    {Output::kNewDbase, "new dBASE table from LAT/LON fields"},
    {Output::kInPlaceShapefile, "in place into the shapefile"},
    {Output::kInPlaceGeoPackage, "in place into the GeoPackage table"},
};

// The session a user plays for one kind of output, its input in work (fresh for in place).
std::string Session(Output kind, const fs::path& data, const fs::path& work) {
  std::string input;
  switch (kind) {
    case Output::kNewShapefile: input = (data / "places.shp").string(); break;
    case Output::kNewDbase: input = (data / "table.dbf").string(); break;
    case Output::kInPlaceShapefile: input = (work / "places.shp").string(); break;
    case Output::kInPlaceGeoPackage: input = (work / "places.gpkg" / "places").string(); break;
  }
  std::string s =
      "host map\nextension Tarvos on\nclick velkTarvosUI.ConvertCoords\npress 3023\n"
      "file " +
      input + "\n";
  s += kind == Output::kNewDbase ? "pick 3547 LON\npick 3548 LAT\n"
                                 : "check \"Get coordinates from shape field\"\n";
  s +=
      "check \"X/Y Fields\"\ncheck \"DMS Field(s)\"\ncheck \"UTM Field:\"\ncheck \"MGRS Field:\"\n";
  if (kind == Output::kNewShapefile)
    s += "check \"Create new output file\"\npress 3032\nfile " +
         (work / "out/converted.shp").string() + "\n";
  if (kind == Output::kNewDbase)
    s += "check \"Create new output file\"\npress 3032\nfile " +
         (work / "out/converted.dbf").string() + "\n";
  return s + "press OK\n";
}

// The comparison of one kind of output for n places; whether it met its goal.
bool Measure(long n, const OutputKind& k, int rounds) {
  const fs::path data = Inputs(n);
  // The inputs are shared by every run of the benchmark on the machine, the work folder is
  // this process's own.
  const fs::path work = data / ("work-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "root");
  const std::string trevik =
      (BinFolder() / "trevik").string() + " --root " + Quote((work / "root").string());
  bench::RunCommand(trevik + " register " + Quote((BinFolder() / "../lib/libCorvane.so").string()) +
                    " > /dev/null");
  std::ofstream(work / "convert.session") << Session(k.kind, data, work);
  const fs::path transcript = work / "transcript.txt";

  bench::SessionSide ours{"trevik session", trevik + " run " +
                                                Quote((work / "convert.session").string()) + " > " +
                                                Quote(transcript.string()) + " 2>&1"};
  ours.prepare = [&] {
    // A fresh output folder, and for in place a fresh copy of the input (untimed).
    fs::remove_all(work / "out");
    fs::create_directories(work / "out");
    if (k.kind == Output::kInPlaceShapefile)
      for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) {
        const fs::path from = data / (std::string("places") + ext);
        if (fs::exists(from))
          fs::copy_file(from, work / from.filename(), fs::copy_options::overwrite_existing);
      }
    if (k.kind == Output::kInPlaceGeoPackage)
      fs::copy_file(data / "places.gpkg", work / "places.gpkg",
                    fs::copy_options::overwrite_existing);
  };
  ours.check = [&] {
    const std::string expected = "\"" + std::to_string(n) + " of " + std::to_string(n) +
                                 " record(s) converted successfully\"";
    return ReadFile(transcript).find(expected) == std::string::npos
               ? "the session did not convert every record; see " + transcript.string()
               : std::string();
  };
  const std::string in = Quote((data / "places.txt").string()),
                    out = Quote((work / "peer.txt").string());
  bench::SessionSide peer{"GeoConvert DMS (0.01\") + UTM + MGRS (1 m)",
                          "GeoConvert -d -p 1 < " + in + " > " + out + " && GeoConvert -u -p 0 < " +
                              in + " > " + out + " && GeoConvert -m -p 0 < " + in + " > " + out};
  bench::SessionComparison c{std::to_string(n) + " places, " + k.name, ours, peer, 2.0};
  const bool met = bench::CompareSessions(c, rounds);
  fs::remove_all(work);
  return met;
}

}  // namespace

// Sizes from the arguments (1000000 unless given); rounds from VELK_BENCH_ROUNDS.
int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i)
    if (std::atol(argv[i]) > 0) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {1000000};
  if (bench::RunProcess("GeoConvert --version > /dev/null").status != 0) {
    std::printf("skipped: GeoConvert is not installed (geographiclib-tools)\n");
    return 0;
  }
  bool met = true;
  for (long n : sizes)
    for (const OutputKind& k : kKinds) met = Measure(n, k, bench::Rounds(5)) && met;
  std::printf("%s\n", met ? "every goal met" : "a goal was NOT MET");
  return 0;
}

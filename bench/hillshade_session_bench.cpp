// The hillshade as a user gets it, beside `gdaldem hillshade -compute_edges`: both whole
// processes on the same file, with the same sun (azimuth 315, altitude 45), each writing a new
// GeoTIFF of grey levels for every cell, each as a user runs it: ours is a `trevik` session (the
// surface added as a raster layer, the hillshade dialog run with its defaults into a temporary
// output, the layer added to the map), whose z factor is 1 on a projected surface and worked
// out from the latitude on a geographic one; gdaldem's is run with no scale on the projected
// surface and with `-s 111120` (metres of height per degree) on the geographic DTED cell. Two
// files: the ~10 m DEM (bench/ten_metre_dem.h, 10134 x 10066 Int16, ours wanted at least twice
// as fast, with a peak no larger than gdaldem's) and the shared DTED cell (1201 x 1201, ours
// wanted no slower). Whole processes through bench/side_by_side.h: in turn, min and median
// time, each process's own peak, the ratio beside the goal, the processor and the load as the
// runs start and end. Once, untimed, each side's output is compared with the other's cell for
// cell.
#include <gdal_priv.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/ten_metre_dem.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The one GeoTIFF a run left in folder (searched below it), or "".
std::string OnlyRaster(const fs::path& folder) {
  std::string found;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.path().extension() == ".tif") {
      if (!found.empty()) return "";
      found = e.path().string();
    }
  return found;
}

// How many cells of two byte rasters differ by more than one grey level ("" when they cannot be
// read or differ in size).
std::string Differences(const std::string& a, const std::string& b) {
  GDALAllRegister();
  auto read = [](const std::string& path, int* w, int* h) {
    std::vector<std::uint8_t> v;
    GDALDatasetUniquePtr ds(GDALDataset::FromHandle(GDALOpen(path.c_str(), GA_ReadOnly)));
    if (!ds) return v;
    *w = ds->GetRasterXSize(), *h = ds->GetRasterYSize();
    v.resize(static_cast<size_t>(*w) * *h);
    if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, *w, *h, v.data(), *w, *h, GDT_Byte, 0, 0,
                                       nullptr) != CE_None)
      v.clear();
    return v;
  };
  int wa = 0, ha = 0, wb = 0, hb = 0;
  const auto va = read(a, &wa, &ha), vb = read(b, &wb, &hb);
  if (va.empty() || va.size() != vb.size()) return "";
  long long off = 0;
  for (size_t i = 0; i < va.size(); ++i) off += std::abs(int(va[i]) - int(vb[i])) > 1;
  return std::to_string(off) + " of " + std::to_string(va.size());
}

// One file's comparison; whether its goal was met.
// peerOptions: what a user adds to gdaldem's command line for this surface.
bool Compare(const std::string& what, const std::string& surface, const std::string& peerOptions,
             const fs::path& work, const std::string& trevik, double goal) {
  const fs::path ours = work / "ours", peer = work / "peer";
  const fs::path file = work / "hillshade.session";
  {
    std::ofstream s(file);
    s << "host map\nextension Tarvos on\nextension Quentara on\n"
      << "setting GeneralOutputWorkspacePath=" << ours.string() << "\n"
      << "add-raster " << surface << " surface\n"
      << "click velkTarvosUI.Hillshade\npress OK\nprint layers\n";
  }
  auto fresh = [&](const fs::path& folder) {
    fs::remove_all(folder);
    fs::remove_all(work / "root" / "scratch");
    fs::create_directories(folder);
  };
  bench::SessionSide oursSide{"trevik session, hillshade into a temporary output",
                              trevik + " run " + Quote(file.string()) + " > /dev/null 2>&1"};
  oursSide.prepare = [&] { fresh(ours); };
  oursSide.check = [&]() -> std::string {
    return OnlyRaster(ours).empty() ? "no relief raster in " + ours.string() : "";
  };
  const std::string peerOut = (peer / "relief.tif").string();
  bench::SessionSide peerSide{"gdaldem hillshade -compute_edges" + peerOptions,
                              "gdaldem hillshade -q -compute_edges" + peerOptions + " " +
                                  Quote(surface) + " " + Quote(peerOut)};
  peerSide.prepare = [&] { fresh(peer); };
  // Both outputs once, cell for cell.
  bench::RunSide(oursSide, false);
  bench::RunSide(peerSide, false);
  std::printf("%s: cells more than a grey level apart: %s\n", what.c_str(),
              Differences(OnlyRaster(ours), peerOut).c_str());
  bench::SessionComparison c{what, oursSide, peerSide, goal};
  const bool met = bench::CompareSessions(c, bench::Rounds(5));
  std::printf("  peaks: ours %.0f MiB, gdaldem %.0f MiB%s\n", c.ours.peakBytes / 1048576.0,
              c.peer.peakBytes / 1048576.0,
              goal > 1.0 ? (c.ours.peakBytes <= c.peer.peakBytes ? " (no larger: met)"
                                                                 : " (larger: not met)")
                         : "");
  return met;
}

}  // namespace

int main() {
  std::string why;
  if (!velk::bench::EnsureDem(&why)) {
    std::printf("skipped: %s\n", why.c_str());
    return 0;
  }
  const std::string dted = std::string(VELK_SHARED_DATA) + "/dted/n00_e006_3arc_v2.dt1";
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path lib = bin.parent_path() / "lib";
  const fs::path work =
      fs::temp_directory_path() / ("velk_hillshade_" + std::to_string(::getpid()));
  fs::create_directories(work);
  const std::string trevik =
      (bin / "trevik").string() + " --root " + Quote((work / "root").string());
  {
    std::ofstream setup(work / "setup.session");
    setup << "host map\nregister " << (lib / "libCorvane.so").string() << "\n";
  }
  bench::RunCommand(trevik + " run " + Quote((work / "setup.session").string()) + " > /dev/null");
  // Nothing may be written beside the shared data.
  setenv("GDAL_PAM_ENABLED", "NO", 1);
  Compare("hillshade of the ~10 m DEM (10134 x 10066)", velk::bench::DemPath(), "", work, trevik,
          2.0);
  Compare("hillshade of the shared DTED cell (1201 x 1201), the dialog's z factor",
          dted, " -s 111120", work, trevik, 1.0);
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}

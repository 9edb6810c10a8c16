// The mosaic and the VPF export beside GDAL's own utilities on the same inputs, each side as a
// user runs it, in turn, several rounds, min and median:
// - 36 DTED level-1 cells put together into one GeoTIFF: ours a `trevik` session (the cells'
//   catalog, made beforehand, added as a layer; the mosaic command over all of its datasets),
//   the peer gdalbuildvrt then gdal_translate, printed without and with a sync of its output
//   (ours syncs its output before naming it: the second is the fair form); whole processes
//   through bench/side_by_side.h, each with its own peak memory, beside the goal (1.2x the peer
//   by the median, both outputs synced); then whether the two outputs hold the same bytes.
// - 20 paletted CADRG frames (vector-quantised, 1536 x 1536) into one GeoTIFF: ours a `trevik`
//   session (the frames' RPF catalog, made beforehand, added as a chart layer; the terrain tools'
//   mosaic of a region dragged over all of them), the peer gdalbuildvrt over the same frames cut
//   to the same cells (-te, -tr from our output) then gdal_translate, printed without and with a
//   sync of its output (ours syncs its output before naming it: the second is the fair form);
//   then whether the two outputs hold the same bytes.
// - 200 paletted 256 x 256 frames into one GeoTIFF, and the 20,000 points of a VPF coverage
//   into a shapefile: the host's mosaic and feature translate beside the same GDAL library calls
//   (GDALBuildVRT + GDALTranslate, GDALVectorTranslate) in the same process, on the same open
//   inputs, writing the same outputs.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogrsf_frmts.h>

#include <fcntl.h>
#include <unistd.h>

#include "bench/side_by_side.h"
#include "platform/host/analysis/feature_translate.h"
#include "platform/host/analysis/raster_mosaic.h"
#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/rpf_fixture.h"
#include "tests/fixtures/vpf_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace velk;

fs::path Root() {
  static const fs::path root = [] {
    fs::path p = fs::temp_directory_path() / ("velk-mosaic-bench-" + std::to_string(::getpid()));
    fs::create_directories(p);
    GDALAllRegister();
    return p;
  }();
  return root;
}

const std::vector<std::string>& DtedCells() {
  static const std::vector<std::string> cells = [] {
    std::vector<std::string> out;
    for (int lon = 0; lon < 6; ++lon)
      for (int lat = 0; lat < 6; ++lat) {
        out.push_back(test::DtedCellPath((Root() / "dted").string(), lon, lat, 1));
        test::MakeDtedCell(out.back(), lon, lat, 1);
      }
    return out;
  }();
  return cells;
}

// 200 paletted 256 x 256 frames, 20 by 10, sharing one palette.
const std::vector<std::string>& Frames() {
  static const std::vector<std::string> frames = [] {
    std::vector<std::string> out;
    fs::create_directories(Root() / "frames");
    GDALColorTable palette;
    for (int i = 0; i < 256; ++i) {
      GDALColorEntry e{static_cast<short>(i), static_cast<short>(255 - i),
                       static_cast<short>(i / 2), 255};
      palette.SetColorEntry(i, &e);
    }
    std::vector<unsigned char> cells(256 * 256);
    for (int f = 0; f < 200; ++f) {
      out.push_back((Root() / "frames" / ("f" + std::to_string(f) + ".tif")).string());
      GDALDatasetUniquePtr ds(GetGDALDriverManager()->GetDriverByName("GTiff")->Create(
          out.back().c_str(), 256, 256, 1, GDT_Byte, nullptr));
      const int column = f % 20, row = f / 20;  // frames in rows of 20
      double gt[6] = {column * 256.0, 1, 0, 100000.0 - row * 256.0, 0, -1};
      ds->SetGeoTransform(gt);
      for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<unsigned char>((i + f * 7) % 251);
      if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 256, 256, cells.data(), 256, 256, GDT_Byte,
                                         0, 0) != CE_None)
        std::abort();
      ds->GetRasterBand(1)->SetColorTable(&palette);
    }
    return out;
  }();
  return frames;
}

// A library of 20,000 points in one coverage.
std::string VpfLibrary() {
  static const std::string library = [] {
    test::VpfDatabaseSpec spec;
    test::VpfLibrarySpec lib;
    lib.name = "lib1";
    lib.west = 10;
    lib.south = 50;
    lib.east = 11;
    lib.north = 51;
    test::VpfCoverageSpec pop;
    pop.pointClass = "builtp";
    for (int i = 0; i < 20000; ++i) {
      const int column = i % 200, row = i / 200;  // points in rows of 200
      pop.points.push_back({{10.0 + column / 200.0, 50.0 + row / 100.0}, "p" + std::to_string(i)});
    }
    lib.coverages.push_back(pop);
    spec.libraries.push_back(lib);
    test::MakeVpfDatabase((Root() / "vpf").string(), spec);
    return "gltp:/vrf" + (Root() / "vpf" / spec.name / "lib1").string();
  }();
  return library;
}

std::string PointLayer(GDALDataset* ds) {
  for (int i = 0; ds && i < ds->GetLayerCount(); ++i)
    if (std::string(ds->GetLayer(i)->GetName()).rfind("builtp@pop(", 0) == 0)
      return ds->GetLayer(i)->GetName();
  return {};
}

// The host's mosaic in memory beside GDALBuildVRT + GDALTranslate in memory.
void FramesInProcess() {
  const std::vector<std::string>& frames = Frames();
  std::vector<const char*> names;
  for (const auto& f : frames) names.push_back(f.c_str());
  const std::string ours = (Root() / "frames_ours.tif").string();
  const std::string peer = (Root() / "frames_peer.tif").string();
  const auto peerMosaic = [&](bool sync) {
    fs::remove(peer);
    GDALDatasetUniquePtr vrt(GDALDataset::FromHandle(
        GDALBuildVRT("", static_cast<int>(names.size()), nullptr, names.data(), nullptr, nullptr)));
    char* args[] = {const_cast<char*>("-of"), const_cast<char*>("GTiff"), nullptr};
    GDALTranslateOptions* t = GDALTranslateOptionsNew(args, nullptr);
    GDALDatasetUniquePtr out(GDALDataset::FromHandle(
        GDALTranslate(peer.c_str(), GDALDataset::ToHandle(vrt.get()), t, nullptr)));
    GDALTranslateOptionsFree(t);
    if (!out) std::abort();
    out.reset();
    if (!sync) return;
    const int fd = ::open(peer.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) std::abort();
    ::close(fd);
  };
  std::vector<bench::Side> sides = {
      {"frames: host mosaic (in process)",
       [&] {
         fs::remove(ours);
         host::analysis::MosaicOptions o;
         o.firstBandOnly = false;
         if (!host::analysis::MosaicRasters(frames, ours, o).empty()) std::abort();
       }},
      {"frames: GDALBuildVRT + GDALTranslate (in process)", [&] { peerMosaic(false); }},
      // Ours syncs its output before giving it the user's name: the same durability here.
      {"frames: the same, then the output synced to disk", [&] { peerMosaic(true); }},
  };
  bench::Alternate(sides, bench::Rounds(5));
  bench::PrintSides(sides);
  bench::PrintRatio("frames: peer / ours, ours synced, the peer not", sides[1], sides[0]);
  // The fair form (goal: 1.00x or above): both outputs on disk when the run ends.
  bench::PrintRatio("frames: peer + sync / ours (goal >= 1.00x)", sides[2], sides[0]);
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Ours beside the peer's commands as a user runs them, and again with the peer's output synced
// as ours is when its session ends (the fair form): no slower than GDAL's utilities, both outputs
// on disk when the run ends.
// Whether two files hold the same bytes; where they first differ when they do not.
std::string SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  const std::string p((std::istreambuf_iterator<char>(x)), {}), q((std::istreambuf_iterator<char>(y)), {});
  if (p.empty() || q.empty()) return "not compared: an output is missing";
  if (p == q) return "byte-identical (" + std::to_string(p.size()) + " bytes)";
  const auto at = std::mismatch(p.begin(), p.end(), q.begin(), q.end());
  return "DIFFERENT: sizes " + std::to_string(p.size()) + " and " + std::to_string(q.size()) +
         ", first difference at byte " + std::to_string(at.first - p.begin());
}

void CompareWithPeerSyncedAndNot(const std::string& what, bench::SessionSide oursSide,
                                 const std::string& peer, const fs::path& peerOutput,
                                 const fs::path& ourOutput) {
  oursSide.seconds.clear();  // nothing of a warm-up run counts
  oursSide.peakBytes = 0;
  const auto peerPrepare = [peerOutput] { fs::remove(peerOutput); };
  bench::SessionSide peerSide{"gdalbuildvrt && gdal_translate", peer};
  peerSide.prepare = peerPrepare;
  bench::SessionComparison plain{what + " (the peer's output not synced)", oursSide, peerSide, 1.0};
  bench::CompareSessions(plain, bench::Rounds(5));
  bench::SessionSide syncedSide{"gdalbuildvrt && gdal_translate && sync of its output",
                                peer + " && sync " + Quote(peerOutput.string())};
  syncedSide.prepare = peerPrepare;
  bench::SessionComparison synced{what + ", both outputs synced (the fair form)", oursSide,
                                  syncedSide, 1.2};
  bench::CompareSessions(synced, bench::Rounds(5));
  std::printf("%s: our output and the peer's: %s\n", what.c_str(),
              SameBytes(ourOutput, peerOutput).c_str());
}

// A trevik session's mosaic of the DTED catalog beside gdalbuildvrt + gdal_translate.
void DtedAsProcesses() {
  const std::vector<std::string>& cells = DtedCells();
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path lib = bin.parent_path() / "lib";
  const fs::path work = Root() / "session";
  fs::create_directories(work / "out");
  const std::string trevik = "cd " + Quote(work.string()) + " && " + (bin / "trevik").string() +
                             " --root " + Quote((work / "root").string()) + " run ";
  {
    std::ofstream setup(work / "setup.session");
    setup << "host map\nregister " << (lib / "libLumeris.so").string() << "\nregister "
          << (lib / "libCorvane.so").string() << "\nextension Tarvos on\n"
          << "catalog-new zel.gpkg cells dted\ncatalog-load zel.gpkg cells dted "
          << (Root() / "dted").string() << "\n";
    std::ofstream run(work / "mosaic.session");
    run << "host map\nextension Tarvos on\nadd-catalog-layer zel.gpkg cells dted elevation\n"
        << "map-reference 4326\nmap-extent -1 -1 7 7\nclick velkTarvosUI.Mosaic\n"
        << "set 3099 out/all.tif\npick 3553 \"All datasets\"\npress OK\nprint status\n";
    std::ofstream list(work / "cells.txt");
    for (const auto& c : cells) list << c << "\n";
  }
  bench::RunCommand(trevik + "setup.session > /dev/null");
  const std::string ours = trevik + "mosaic.session > /dev/null";
  const std::string peer =
      "gdalbuildvrt -q -input_file_list " + Quote((work / "cells.txt").string()) + " " +
      Quote((work / "peer.vrt").string()) + " && gdal_translate -q " +
      Quote((work / "peer.vrt").string()) + " " + Quote((work / "peer.tif").string());
  bench::SessionSide oursSide{"trevik session, mosaic of the catalog", ours};
  oursSide.prepare = [&] { fs::remove(work / "out/all.tif"); };
  oursSide.check = [&] {
    return fs::exists(work / "out/all.tif") ? std::string()
                                            : std::string("the session wrote no mosaic");
  };
  CompareWithPeerSyncedAndNot("DTED mosaic of 36 cells", oursSide, peer, work / "peer.tif",
                              work / "out/all.tif");
}

// A trevik session's mosaic of a region of CADRG charts beside gdalbuildvrt + gdal_translate.
void ChartsAsProcesses() {
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path lib = bin.parent_path() / "lib";
  const fs::path work = Root() / "charts_session";
  fs::create_directories(work / "out");
  // 5 x 4 frames from 6 east, 2 north: the map view's 1000 x 800 pixels show them exactly.
  test::RpfTocBoundary onc;
  onc.west = 6.0;
  onc.north = 2.0;
  onc.rows = 4;
  onc.columns = 5;
  onc.coding = test::RpfCoding::kVectorQuantised;
  std::vector<std::string> frames;
  for (int i = 0; i < 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%07dA.ON2", i + 1);
    onc.frames.push_back({i / 5, i % 5, name});
    frames.push_back((work / "charts/RPF/CADRG/ONC" / name).string());
  }
  if (!test::MakeRpfTree((work / "charts").string(), {onc})) std::abort();
  const double east = 6.0 + 5 * test::kRpfFrameDegrees, south = 2.0 - 4 * test::kRpfFrameDegrees;
  const std::string trevik = "cd " + Quote(work.string()) + " && " + (bin / "trevik").string() +
                             " --root " + Quote((work / "root").string()) + " run ";
  {
    std::ofstream setup(work / "setup.session");
    setup << "host map\nregister " << (lib / "libLumeris.so").string() << "\nregister "
          << (lib / "libCorvane.so").string() << "\nextension Tarvos on\n"
          << "catalog-new zel.gpkg charts rpf\ncatalog-load zel.gpkg charts rpf charts\n";
    std::ofstream run(work / "mosaic.session");
    run << "host map\nextension Tarvos on\nmap-reference 4326\n"
        << CPLSPrintf("map-extent 6 %.17g %.17g 2\n", south, east)
        << "click velkTarvosUI.SelectedLayer\nclick velkTarvosUI.AddLayer\nfile "
        << (work / "zel.gpkg/charts").string()
        << "\nclick velkTarvosUI.TerrainTools 4\nmap-drag 0 0 1000 800\n"
        << "set 3099 out/region.tif\npress OK\nprint status\n";
  }
  bench::RunCommand(trevik + "setup.session > /dev/null");
  const std::string ours = trevik + "mosaic.session > /dev/null";
  bench::SessionSide oursSide{"trevik session, mosaic of a dragged region", ours};
  oursSide.prepare = [&] { fs::remove(work / "out/region.tif"); };
  oursSide.check = [&] {
    return fs::exists(work / "out/region.tif") ? std::string()
                                               : std::string("the session wrote no mosaic");
  };
  // The peer makes the same cells: our output's extent and cell size.
  bench::RunSide(oursSide, false);
  double gt[6] = {};
  int columns = 0, rows = 0;
  {
    GDALDatasetUniquePtr made(GDALDataset::Open((work / "out/region.tif").c_str(), GDAL_OF_RASTER));
    if (!made || made->GetGeoTransform(gt) != CE_None) std::abort();
    columns = made->GetRasterXSize();
    rows = made->GetRasterYSize();
    std::printf("charts: %d frames into %d x %d paletted cells\n", static_cast<int>(frames.size()),
                columns, rows);
  }
  std::string list;
  for (const auto& f : frames) list += " " + Quote(f);
  const std::string peer =
      std::string("gdalbuildvrt -q") +
      CPLSPrintf(" -te %.17g %.17g %.17g %.17g -tr %.17g %.17g", gt[0], gt[3] + gt[5] * rows,
                 gt[0] + gt[1] * columns, gt[3], gt[1], -gt[5]) +
      " " + Quote((work / "peer.vrt").string()) + list + " && gdal_translate -q " +
      Quote((work / "peer.vrt").string()) + " " + Quote((work / "peer.tif").string());
  CompareWithPeerSyncedAndNot("paletted charts mosaic", oursSide, peer, work / "peer.tif",
                              work / "out/region.tif");
}

// The host's feature translate beside GDALVectorTranslate, both on the open OGDI library.
void VpfInProcess() {
  GDALDatasetUniquePtr ds(GDALDataset::Open(VpfLibrary().c_str(), GDAL_OF_VECTOR));
  const std::string layer = PointLayer(ds.get());
  if (layer.empty()) std::abort();
  fs::create_directories(Root() / "export");
  const std::string peer = (Root() / "peer_points.shp").string();
  std::vector<bench::Side> sides = {
      {"VPF: host feature translate (in process)",
       [&] {
         host::analysis::FeatureTranslateRequest r;
         r.source = ds.get();
         r.layer = layer;
         r.output = (Root() / "export").string();
         r.name = "points";
         if (!host::analysis::TranslateFeatures(r).error.empty()) std::abort();
       }},
      {"VPF: GDALVectorTranslate (in process)",
       [&] {
         fs::remove(peer);
         char* args[] = {const_cast<char*>("-f"), const_cast<char*>("ESRI Shapefile"),
                         const_cast<char*>(layer.c_str()), nullptr};
         GDALVectorTranslateOptions* o = GDALVectorTranslateOptionsNew(args, nullptr);
         GDALDatasetH src = GDALDataset::ToHandle(ds.get());
         GDALDatasetUniquePtr out(GDALDataset::FromHandle(
             GDALVectorTranslate(peer.c_str(), nullptr, 1, &src, o, nullptr)));
         GDALVectorTranslateOptionsFree(o);
         if (!out) std::abort();
       }},
  };
  bench::Alternate(sides, bench::Rounds(5));
  bench::PrintSides(sides);
  bench::PrintRatio("VPF: peer / ours (above 1: ours faster)", sides[1], sides[0]);
}

}  // namespace

// With arguments, only the cases named (dted, charts, frames, vpf).
int main(int argc, char** argv) {
  const auto wanted = [&](const char* name) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]) == name) return true;
    return false;
  };
  if (wanted("dted")) DtedAsProcesses();
  if (wanted("charts")) ChartsAsProcesses();
  if (wanted("frames")) FramesInProcess();
  if (wanted("vpf")) VpfInProcess();
  std::error_code ec;
  fs::remove_all(Root(), ec);
  return 0;
}

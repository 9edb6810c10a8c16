// A big RPF catalog as the user waits for it: one A.TOC of 100,000 frames loaded into a new
// catalog by a whole `trevik` session (a process of its own, its own peak), then loaded again
// into the same catalog (nothing to add), several rounds each, min and median beside the goals
// (load under 10 s, reload under 5 s). The same for a tree of 10,000 frames, so the peaks show
// how memory grows with the entries: the goal is a peak flat in the entries, the 100,000-frame
// peaks within 10 MiB of the 10,000-frame ones.
//
// The trees are honest: every entry is its own frame file (8.3 names under ten boundary
// rectangles of 100 x 100 frames, which overlap as series of a real table do), each a whole
// uncompressed 1536 x 1536 frame whose pixels are left as a hole in the file (a sparse file: a
// few kilobytes on disk, 2.4 MB as GDAL reads it). The load checks every one of them as it
// would a real frame; only their pixels cost no disk. Made once, untimed, and removed at the
// end (about 400 MB of disk for the big tree while it runs).
//
//   bench_big_rpf_catalog_bench [rounds]   (default 3)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/common/machine.h"
#include "bench/side_by_side.h"
#include "tests/fixtures/rpf_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Ten rectangles of 100 x 100 frames (1,000 frames a rectangle when frames is 10,000).
bool MakeTree(const fs::path& root, int frames) {
  std::vector<velk::test::RpfTocBoundary> rectangles(10);
  const int side = frames >= 100000 ? 100 : 32;
  for (int k = 0; k < 10; ++k) {
    velk::test::RpfTocBoundary& b = rectangles[static_cast<std::size_t>(k)];
    b.folder = "./CADRG/ONC" + std::to_string(k) + "/";
    const int row = k / 4;  // four rectangles a row of the world
    b.west = -170 + (k % 4) * 85.0;
    b.north = 85 - row * 40.0;
    b.rows = side;
    b.columns = side;
    b.blank = true;
    const int count = frames / 10;
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%07dA.ON2", i);
      b.frames.push_back({i / side, i % side, name});
    }
  }
  return velk::test::MakeRpfTree(root.string(), rectangles);
}

struct Figures {
  std::vector<double> seconds;
  long long peak = 0;
};

void Print(const char* what, int frames, const Figures& f, double goal) {
  std::printf(
      "  %-7s %6d frames: min %.2f s, median %.2f s, peak %.0f MiB (goal: under %.0f s)%s\n", what,
      frames, bench::MinOf(f.seconds), bench::MedianOf(f.seconds),
      static_cast<double>(f.peak) / (1 << 20), goal,
      bench::MedianOf(f.seconds) < goal ? "" : "  NOT MET");
}

// Loads and reloads of the tree of the given size, each a trevik session.
struct Peaks {
  long long load = 0;
  long long reload = 0;
};
Peaks Measure(const fs::path& work, const fs::path& bin, const fs::path& lib, int frames,
              int rounds) {
  const fs::path tree = work / ("tree" + std::to_string(frames));
  if (!MakeTree(tree, frames)) {
    std::fprintf(stderr, "could not make the tree of %d frames\n", frames);
    std::exit(1);
  }
  const std::string trevik = "cd " + Quote(work.string()) + " && " + (bin / "trevik").string() +
                             " --root " + Quote((work / "root").string()) + " run ";
  {
    std::ofstream setup(work / "setup.session");
    setup << "host map\nregister " << (lib / "libLumeris.so").string() << "\nregister "
          << (lib / "libCorvane.so").string() << "\nextension Tarvos on\n"
          << "catalog-new empty.gpkg charts rpf\n";
    std::ofstream load(work / "load.session");
    load << "host map\nextension Tarvos on\ncatalog-load zel.gpkg charts rpf " << tree.string()
         << "\n";
  }
  fs::remove(work / "empty.gpkg");
  bench::RunCommand(trevik + "setup.session > /dev/null");
  const std::string load = trevik + "load.session > " + Quote((work / "load.out").string());
  auto added = [&](const std::string& expected) {
    std::ifstream in(work / "load.out");
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (out.find(expected) == std::string::npos) {
      std::fprintf(stderr, "the load did not say \"%s\":\n%s\n", expected.c_str(), out.c_str());
      std::exit(1);
    }
  };
  Figures first, again;
  for (int round = 0; round < rounds; ++round) {
    fs::copy_file(work / "empty.gpkg", work / "zel.gpkg", fs::copy_options::overwrite_existing);
    bench::ProcessRun r = bench::RunProcess(load);
    if (r.status != 0) std::exit(1);
    added("Added " + std::to_string(frames) + " RPF frames");
    first.seconds.push_back(r.seconds);
    first.peak = std::max(first.peak, r.peakBytes);
    r = bench::RunProcess(load);
    if (r.status != 0) std::exit(1);
    added("Added 0 RPF frames to \"charts\"; " + std::to_string(frames) + " were in it already.");
    again.seconds.push_back(r.seconds);
    again.peak = std::max(again.peak, r.peakBytes);
  }
  Print("load", frames, first, 10);
  Print("reload", frames, again, 5);
  fs::remove_all(tree);
  return {first.peak, again.peak};
}

// How the peak grows from the small tree to the big one, beside the goal.
void PrintGrowth(const char* what, long long small, long long big, int entries) {
  const double mib = static_cast<double>(big - small) / (1 << 20);
  std::printf(
      "  %-7s peak %.0f MiB at 10,000 frames, %.0f MiB at 100,000: %+.1f MiB, %+.1f KiB per "
      "1,000 entries (goal: within 10 MiB)%s\n",
      what, static_cast<double>(small) / (1 << 20), static_cast<double>(big) / (1 << 20), mib,
      mib * 1024 * 1000 / entries, mib <= 10 ? "" : "  NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  const fs::path lib = bin.parent_path() / "lib";
  const fs::path work =
      fs::temp_directory_path() / ("velk-big-catalog-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::printf("A.TOC catalogs loaded and reloaded by trevik sessions, %d rounds each\n  %s\n",
              rounds, bench::MachineLine().c_str());
  const Peaks small = Measure(work, bin, lib, 10000, rounds);
  const Peaks big = Measure(work, bin, lib, 100000, rounds);
  PrintGrowth("load", small.load, big.load, 90000);
  PrintGrowth("reload", small.reload, big.reload, 90000);
  std::printf("  load %.2f as the runs ended\n", bench::LoadAverage());
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}

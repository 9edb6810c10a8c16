// Shaded relief of the ~10 m DEM (bench/ten_metre_dem.h, 10134 x 10066 Int16): ours beside
// GDAL's GDALDEMProcessing "hillshade" with -compute_edges (every cell shaded, as ours does),
// both the same library call in memory on the same grid (the DEM read once; GDAL's from a MEM
// dataset over it, ours from the cells). The fair comparison: each side writes into fresh memory
// every round (GDAL a new MEM dataset, ours a new buffer), so both pay for the pages they fault
// in. The sides run in turn, several rounds, min and median. Also the kernel alone and the cost
// of cast shadows, each into a buffer faulted once beforehand: shading with shadows beside the
// plain shading, on one thread and on all cores, with the default sun (north-west, a diagonal:
// the sun's lines cross the grid's rows, which are swept in stretches a thread) and suns nearer
// west or east (the lines run along the rows, which are swept in bands of 32, stretches of bands
// a thread): due west, where each ray keeps to its row, and two suns whose rays drift across the
// rows, down and up the grid, crossing between cells.
// The floor: one streaming pass over the same cells (read the 16-bit cell, write a byte), on one
// thread and on all cores; the shading on all cores is wanted within 3x of it.
// The shadow ratio on all cores only means much on a machine with several idle cores.
#include <gdal_priv.h>
#include <gdal_utils.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/ten_metre_dem.h"
#include "platform/com/parallel.h"
#include "platform/host/analysis/hillshade.h"

using velk::host::analysis::Hillshade;
using velk::host::analysis::HillshadeOptions;

int main() {
  const velk::bench::Dem& dem = velk::bench::TheDem();
  if (!dem.error.empty()) {
    std::printf("skipped: %s\n", dem.error.c_str());
    return 0;
  }
  const int w = dem.columns, h = dem.rows;
  std::printf("DEM %d x %d cells of %.1f m, %u hardware threads\n", w, h, dem.cellX,
              std::thread::hardware_concurrency());
  // GDAL's input: a MEM dataset holding the same cells, with the same geotransform and no data.
  GDALDatasetUniquePtr src(
      GetGDALDriverManager()->GetDriverByName("MEM")->Create("", w, h, 1, GDT_Int16, nullptr));
  if (!src || src->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, w, h,
                                              const_cast<std::int16_t*>(dem.values.data()), w, h,
                                              GDT_Int16, 0, 0, nullptr) != CE_None) {
    std::printf("could not copy the DEM into a MEM dataset\n");
    return 1;
  }
  double gt[6] = {0, dem.cellX, 0, 0, 0, -dem.cellY};
  src->SetGeoTransform(gt);
  src->GetRasterBand(1)->SetNoDataValue(-32767);
  char* args[] = {const_cast<char*>("-of"), const_cast<char*>("MEM"),
                  const_cast<char*>("-compute_edges"), nullptr};
  GDALDEMProcessingOptions* gdalOptions = GDALDEMProcessingOptionsNew(args, nullptr);

  std::vector<std::uint8_t> shade(static_cast<size_t>(w) * h, 0);
  const auto grid = dem.View();
  auto ours = [&](int threads, bool shadows, double azimuth = 315.0) {
    return [&, threads, shadows, azimuth] {
      HillshadeOptions o;
      o.threads = threads;
      o.shadows = shadows;
      o.azimuth = azimuth;
      Hillshade(grid, o, shade.data());
    };
  };
  // Ours into fresh memory, as GDAL's side writes into a new dataset every round.
  auto oursFresh = [&](int threads) {
    return [&, threads] {
      std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[static_cast<size_t>(w) * h]);
      HillshadeOptions o;
      o.threads = threads;
      if (!Hillshade(grid, o, out.get()).error.empty()) std::abort();
    };
  };
  // The streaming pass: a byte from each cell, so neither read nor write can be left out.
  auto stream = [&](int threads) {
    return [&, threads] {
      const std::int16_t* in = dem.values.data();
      std::uint8_t* out = shade.data();
      velk::ForEachRowBand(h, velk::ThreadCount(threads, h), [&](int first, int last) {
        const std::size_t from = static_cast<std::size_t>(first) * w;
        const std::size_t to = static_cast<std::size_t>(last) * w;
        for (std::size_t i = from; i < to; ++i) out[i] = static_cast<std::uint8_t>(in[i] > 0);
      });
    };
  };
  std::vector<bench::Side> sides = {
      {"GDALDEMProcessing hillshade -compute_edges (one thread), into fresh memory",
       [&] {
         int usageError = 0;
         GDALDatasetUniquePtr out(GDALDataset::FromHandle(
             GDALDEMProcessing("", GDALDataset::ToHandle(src.get()), "hillshade", nullptr,
                               gdalOptions, &usageError)));
         if (!out) std::abort();
       }},
      {"ours, one thread, into fresh memory", oursFresh(1)},
      {"ours, all cores, into fresh memory", oursFresh(0)},
      {"ours, one thread", ours(1, false)},
      {"ours with cast shadows, one thread", ours(1, true)},
      {"ours, all cores", ours(0, false)},
      {"ours with cast shadows, all cores", ours(0, true)},
      {"ours with cast shadows, sun at 270, all cores", ours(0, true, 270.0)},
      {"ours with cast shadows, sun at 300, all cores", ours(0, true, 300.0)},
      {"ours with cast shadows, sun at 100, all cores", ours(0, true, 100.0)},
      {"streaming pass (the floor), one thread", stream(1)},
      {"streaming pass (the floor), all cores", stream(0)},
  };
  bench::Alternate(sides, bench::Rounds(5));
  bench::PrintSides(sides);
  // The fair pair: both into fresh memory, both shading every cell.
  bench::PrintRatio("GDAL / ours, one thread, both into fresh memory (at least 2 wanted)",
                    sides[0], sides[1]);
  bench::PrintRatio("GDAL / ours, all cores, both into fresh memory", sides[0], sides[2]);
  bench::PrintRatio("ours / floor, one thread", sides[3], sides[10]);
  bench::PrintRatio("ours / floor, all cores (at most 3 wanted)", sides[5], sides[11]);
  bench::PrintRatio("shadows / plain, one thread", sides[4], sides[3]);
  bench::PrintRatio("shadows / plain, all cores (at most 1.5 wanted)", sides[6], sides[5]);
  bench::PrintRatio("shadows with the sun at 270 / plain, all cores (at most 1.5 wanted)", sides[7],
                    sides[5]);
  bench::PrintRatio("shadows with the sun at 300 / plain, all cores (at most 1.5 wanted)", sides[8],
                    sides[5]);
  bench::PrintRatio("shadows with the sun at 100 / plain, all cores (at most 1.5 wanted)", sides[9],
                    sides[5]);
  GDALDEMProcessingOptionsFree(gdalOptions);
  return 0;
}

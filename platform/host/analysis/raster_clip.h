// Clipping a region out of a set of rasters, saved as a GeoTIFF. In the sources' own system the
// clip keeps the finest source's grid: the region widened to the whole cells it touches, cells
// of sources on that grid copied as they are, coarser or shifted sources resampled onto it under
// the finer. In another system the sources (a VRT of them, the finest cell size winning) are
// warped onto a grid over the region. Plain data in, a written file or a reason out.
#pragma once

#include <string>
#include <vector>

namespace velk::host::analysis {

struct RasterClipOptions {
  // 32-bit floats, bilinear where cells are resampled (elevations); else nearest neighbour in
  // the sources' own cell type (chart colours, palette indexes, categories).
  bool bilinear = true;
};

struct RasterClipRequest {
  std::vector<std::string> sources;  // raster files
  std::string targetWkt;             // system of the grid; empty: the first source's
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // the region, in the grid's system
  RasterClipOptions options;
};

// Writes the clip to outPath, whole or not at all; an existing file is never replaced. In
// another system the grid covers the region exactly, its cell count the warper's choice for the
// sources' resolution. Returns an empty string on success, else the reason: no sources, an empty
// region, a source that cannot be read, a system that cannot be used, a write that failed.
std::string ClipRasters(const RasterClipRequest& request, const std::string& outPath);

}  // namespace velk::host::analysis

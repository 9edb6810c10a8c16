// Statistics of one band of an open raster, gathered in one pass over its cells. A file is read
// through a handle of its own that reads the cells straight from the file where the format allows
// (an uncompressed GeoTIFF), past GDAL's block cache: a whole mosaic read once is not worth
// caching.
#pragma once

#include <gdal_priv.h>

#include "platform/host/analysis/cell_statistics.h"

namespace velk::host {

struct BandStatisticsOptions {
  long long chunkBytes = 8 << 20;  // cells read at a time, at most
};

// Gathers the band's cells with a value (not no-data, not NaN) into stats. False when a read
// fails, or when the band has a mask other than its no-data value (such bands are left to
// GDAL's own statistics, which follow the mask).
bool GatherBandStatistics(GDALDataset* dataset, int band, CellStatistics& stats,
                          const BandStatisticsOptions& options = {});

}  // namespace velk::host

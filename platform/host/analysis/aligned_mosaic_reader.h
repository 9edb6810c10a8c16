// A faster reader of a mosaic VRT whose rasters all lie on its own grid: the same cell size,
// offsets of whole cells, integer cells copied unchanged (a no-data value at most, no scaling, no
// masks). Each raster's rows are read once, in its own cell type, into a buffer of its own and
// put in place, later rasters over earlier ones, a raster's no-data cells leaving what lies
// beneath, cells no raster covers taking the mosaic's no-data value (else 0): the cells the VRT
// gives, without its per-block conversions to floating point and the block cache between.
#pragma once

#include <gdal_priv.h>

#include "platform/host/analysis/cell_statistics.h"

namespace velk::host::analysis {

// The mosaic as a dataset with the VRT's grid, reference, bands, no-data values, palettes and
// metadata, for copying out whole (top to bottom); null when the VRT is not of that kind (it is
// then read as it is). The VRT and the rasters it reads must outlive the returned dataset.
GDALDatasetUniquePtr AlignedMosaicReader(GDALDataset* vrt);

// The statistics of a band's cells as the reader gave them out, when it gave every cell once, top
// to bottom in whole rows (a copy of the whole mosaic): what a pass over the copy would find.
// False otherwise.
bool AlignedMosaicStatistics(GDALDataset* reader, int band, CellStatistics& stats);

}  // namespace velk::host::analysis

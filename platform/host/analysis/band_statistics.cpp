/*
 * Gathers the statistics of one band's cells by reading whole rows in chunks. The rows come from a
 * second handle on the same file with GeoTIFF direct reads, or from the band itself when no such
 * handle matches. Bands whose mask is more than a no-data value are refused, as are complex types
 * and cells wider than 8 bytes. `stats` changes only when every read succeeds.
 */
#include "platform/host/analysis/band_statistics.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/host/formats/quiet_gdal.h"

namespace velk::host {

namespace {

// The band's file opened again for reading cells straight from it; null when it cannot be (a
// dataset in memory, a name GDAL does not open again as the same raster).
GDALDatasetUniquePtr DirectReader(GDALDataset* dataset, int band) {
  const char* name = dataset->GetDescription();
  if (!name || !*name) return nullptr;
  GDALDatasetUniquePtr h = Quietly([&] {
    // The option is thread-local and cleared right after the open, so later opens on this thread
    // read through the cache as usual.
    CPLSetThreadLocalConfigOption("GTIFF_DIRECT_IO", "YES");
    GDALDatasetUniquePtr opened(GDALDataset::Open(name, GDAL_OF_RASTER | GDAL_OF_READONLY));
    CPLSetThreadLocalConfigOption("GTIFF_DIRECT_IO", nullptr);
    return opened;
  });
  // A handle of another size or cell type would not give the band's cells, so it is dropped.
  if (!h || h->GetRasterCount() < band || h->GetRasterXSize() != dataset->GetRasterXSize() ||
      h->GetRasterYSize() != dataset->GetRasterYSize() ||
      h->GetRasterBand(band)->GetRasterDataType() !=
          dataset->GetRasterBand(band)->GetRasterDataType())
    return nullptr;
  return h;
}

}  // namespace

bool GatherBandStatistics(GDALDataset* dataset, int band, CellStatistics& stats,
                          const BandStatisticsOptions& options) {
  GDALRasterBand* b = dataset ? dataset->GetRasterBand(band) : nullptr;
  if (!b) return false;
  // Other masks, such as alpha or per-dataset ones, would need cells excluded that the loop does
  // not exclude.
  if (!(b->GetMaskFlags() & (GMF_ALL_VALID | GMF_NODATA))) return false;
  const GDALDataType type = b->GetRasterDataType();
  if (GDALDataTypeIsComplex(type) || GDALGetDataTypeSizeBytes(type) > 8) return false;
  int has = FALSE;
  const double nd = b->GetNoDataValue(&has);
  const std::optional<double> noData = has ? std::optional<double>(nd) : std::nullopt;

  GDALDatasetUniquePtr reader = DirectReader(dataset, band);
  GDALRasterBand* from = reader ? reader->GetRasterBand(band) : b;
  const int width = b->GetXSize(), height = b->GetYSize();
  const long long rowBytes = static_cast<long long>(width) * GDALGetDataTypeSizeBytes(type);
  // Example: chunkBytes 1,048,576 and 1000 Float32 columns give 4000-byte rows, so 262 rows per
  // read. The count is clamped to between 1 and the height.
  const int rows = static_cast<int>(
      std::clamp<long long>(options.chunkBytes / std::max(1LL, rowBytes), 1, std::max(1, height)));
  std::vector<unsigned char> cells(static_cast<std::size_t>(rowBytes) * rows);
  // Gathered apart so that a failed read part-way leaves `stats` as it was.
  CellStatistics gathered;
  const QuietGdalErrors quiet;  // a failed read is told by the result
  bool ok = true;
  for (int row = 0; ok && row < height; row += rows) {
    const int n = std::min(rows, height - row);
    ok = from->RasterIO(GF_Read, 0, row, width, n, cells.data(), width, n, type, 0, 0,
                        nullptr) == CE_None;
    if (ok) gathered.Add(cells.data(), type, static_cast<std::size_t>(width) * n, noData);
  }
  if (ok) stats.Merge(gathered);
  return ok;
}

}  // namespace velk::host

/*
 * Turns an envelope into a cell window of a north-up raster's first band and reads that window.
 * OpenNorthUpRaster opens the file and checks its geotransform. WindowOf maps the envelope onto
 * clamped column and row ranges; AreaInRaster projects it first when the references differ.
 * WindowReader::Open stores that window with its shifted geotransform, reference, type and no-data
 * value. Read and ReadNative then take rows of the window through RasterIO, either all at once via
 * ReadWindowGrid or in slices sized by BlockRows, and return E_INVALIDARG until Open has
 * succeeded. ReadColumnBlocks is a separate path for bands stored in column blocks.
 */
#include "platform/host/data/grid_window.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/host/analysis/cell_numbers.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/formats/gdal_drivers.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/geometry/spatial_reference_data.h"

namespace velk::host {

HRESULT OpenNorthUpRaster(const std::string& path, GDALDatasetUniquePtr* dataset, double gt[6]) {
  EnsureGdalDrivers();
  GDALDatasetUniquePtr src(Quietly([&] {
    return GDALDataset::FromHandle(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
  }));
  if (!src || src->GetRasterCount() < 1) return E_DATA_UNREADABLE;
  // gt[2] and gt[4] are rotation terms and must be zero. gt[5], the row height, must be negative
  // so that row 0 is the northern edge.
  if (src->GetGeoTransform(gt) != CE_None || gt[2] != 0 || gt[4] != 0 || gt[5] >= 0)
    return E_INVALIDARG;
  *dataset = std::move(src);
  return S_OK;
}

std::optional<CellWindow> WindowOf(const double gt[6], int width, int height, IEnvelope* area) {
  if (!area) return CellWindow{0, 0, width, height};
  double x0, y0, x1, y1;
  if (FAILED(area->get_XMin(&x0)) || FAILED(area->get_YMin(&y0)) || FAILED(area->get_XMax(&x1)) ||
      FAILED(area->get_YMax(&y1)))
    return std::nullopt;
  // The tolerance keeps an edge lying on a cell boundary, give or take rounding, from taking the
  // neighbouring cell. Example with gt[0] = 100 and gt[1] = 10: x from 120 to 150 gives c0 =
  // floor(2 + eps) = 2 and c1 = ceil(5 - eps) = 5, which is columns 2 to 4.
  const double eps = 1e-9;
  int c0 = static_cast<int>(std::floor((x0 - gt[0]) / gt[1] + eps));
  int c1 = static_cast<int>(std::ceil((x1 - gt[0]) / gt[1] - eps));
  // Rows count down from gt[3], so y1, the northern edge, gives the first row, and -gt[5] is a
  // positive row height.
  int r0 = static_cast<int>(std::floor((gt[3] - y1) / -gt[5] + eps));
  int r1 = static_cast<int>(std::ceil((gt[3] - y0) / -gt[5] - eps));
  // A degenerate area (a click rather than a drag) still takes the cell it lies in.
  if (c1 == c0) ++c1;
  if (r1 == r0) ++r1;
  // Clamping keeps only the part inside the grid; an area wholly off the grid leaves c1 <= c0 or
  // r1 <= r0 and gives nullopt.
  c0 = std::max(c0, 0);
  r0 = std::max(r0, 0);
  c1 = std::min(c1, width);
  r1 = std::min(r1, height);
  if (c1 <= c0 || r1 <= r0) return std::nullopt;
  return CellWindow{c0, r0, c1 - c0, r1 - r0};
}

bool BlocksAreColumns(GDALRasterBand* band) {
  int blockColumns = 0, blockRows = 0;
  band->GetBlockSize(&blockColumns, &blockRows);
  // Example: a band 100 columns wide and 3000 rows high, stored as blocks 1 column wide and 3000
  // rows high, counts as kept in columns; one stored in 256 × 256 tiles does not.
  return blockRows >= band->GetYSize() && blockColumns < band->GetXSize();
}

bool ReadColumnBlocks(GDALRasterBand* band, const CellWindow& window, GDALDataType type,
                      void* cells) {
  int blockColumns = 0, blockRows = 0;
  band->GetBlockSize(&blockColumns, &blockRows);
  const GDALDataType stored = band->GetRasterDataType();
  const int storedSize = GDALGetDataTypeSizeBytes(stored), size = GDALGetDataTypeSizeBytes(type);
  if (blockColumns < 1 || storedSize < 1 || size < 1) return false;
  std::vector<GByte> block(static_cast<size_t>(blockColumns) * blockRows * storedSize);
  // Blocks are numbered along x only (block row 0), since each spans every row. Example: window
  // columns 5 to 14 with blocks 4 wide use blocks 1 to 3, and block 1 supplies columns 5 to 7.
  const int firstBlock = window.column / blockColumns;
  const int lastBlock = (window.column + window.columns - 1) / blockColumns;
  const auto rowBytes = static_cast<size_t>(window.columns) * size;
  for (int b = firstBlock; b <= lastBlock; ++b) {
    if (band->ReadBlock(b, 0, block.data()) != CE_None) return false;
    const int from = std::max(window.column, b * blockColumns);
    const int to = std::min(window.column + window.columns, (b + 1) * blockColumns);
    // Each column of the block down the window's rows, into its place in every row.
    for (int column = from; column < to; ++column) {
      // The block is row-major, so this column's first window cell lies window.row block rows down
      // and (column - b * blockColumns) cells in.
      const GByte* source = block.data() + (static_cast<size_t>(window.row) * blockColumns +
                                            (column - b * blockColumns)) *
                                               storedSize;
      // Copies window.rows cells of one column, converting from the stored type to type. Each step
      // moves one block row down in the source and one window row down in cells.
      GDALCopyWords64(
          source, stored, blockColumns * storedSize,
          static_cast<GByte*>(cells) + static_cast<size_t>(column - window.column) * size, type,
          static_cast<int>(rowBytes), window.rows);
    }
  }
  return true;
}

namespace {

// The area in the raster's reference: a projected copy when both references are known and
// differ, else the area itself.
ComPtr<IEnvelope> AreaInRaster(IEnvelope* area, const OGRSpatialReference* rasterSrs) {
  // Without an area, or without a raster reference, the area is taken as it is; the same holds
  // below when the area has no reference.
  if (!area || !rasterSrs) return ComPtr<IEnvelope>(area);
  ComPtr<ISpatialReference> areaSr;
  area->get_SpatialReference(areaSr.put());
  const OGRSpatialReference* srs = areaSr ? SrsOf(areaSr.get()) : nullptr;
  if (!srs || srs->IsSame(rasterSrs)) return ComPtr<IEnvelope>(area);
  // A clone is projected rather than the caller's envelope. A failed clone or projection gives an
  // empty pointer, which Open reports as E_INVALIDARG.
  auto clone = QueryAs<IClone>(area);
  ComPtr<IClone> copy;
  if (!clone || FAILED(clone->Clone(copy.put()))) return {};
  auto projected = QueryAs<IEnvelope>(copy.get());
  if (!projected || FAILED(projected->Project(WrapSrs(rasterSrs).get()))) return {};
  return projected;
}

}  // namespace

HRESULT WindowReader::Open(const std::string& path, IEnvelope* area) {
  double gt[6];
  if (HRESULT hr = OpenNorthUpRaster(path, &src_, gt); FAILED(hr)) return hr;
  ComPtr<IEnvelope> local = AreaInRaster(area, src_->GetSpatialRef());
  if (area && !local) return E_INVALIDARG;
  auto window = WindowOf(gt, src_->GetRasterXSize(), src_->GetRasterYSize(), local.get());
  if (!window) return E_INVALIDARG;
  window_ = *window;
  GDALRasterBand* band = src_->GetRasterBand(1);
  WindowGrid& grid = placement_;
  grid.columns = window->columns;
  grid.rows = window->rows;
  // The window's geotransform moves the origin to its first cell: with gt[0] = 100, gt[1] = 10 and
  // column 2, the window starts at x = 120.
  grid.geoTransform = {gt[0] + window->column * gt[1], gt[1], 0,
                       gt[3] + window->row * gt[5],    0,     gt[5]};
  grid.wkt.clear();
  if (const OGRSpatialReference* srs = src_->GetSpatialRef()) {
    char* wkt = nullptr;
    if (srs->exportToWkt(&wkt) == OGRERR_NONE && wkt) grid.wkt = wkt;
    // exportToWkt allocates the text through GDAL, so CPLFree releases it whatever the result.
    CPLFree(wkt);
  }
  grid.gdalType = band->GetRasterDataType();
  grid.values.clear();
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  grid.noData.reset();
  if (hasNoData) grid.noData = noData;
  return S_OK;
}

HRESULT WindowReader::Read(int first, int rows, double* values) {
  // first and rows count within the window, not the band.
  if (!src_ || first < 0 || rows < 1 || first + rows > window_.rows) return E_INVALIDARG;
  const std::size_t n = static_cast<std::size_t>(window_.columns) * rows;
  std::vector<unsigned char> raw(
      n * GDALGetDataTypeSizeBytes(static_cast<GDALDataType>(placement_.gdalType)));
  if (HRESULT hr = ReadNative(first, rows, raw.data()); FAILED(hr)) return hr;
  // ToNumbers turns raw cells of the band's type into doubles, using the band's no-data value to
  // find cells without a value.
  ToNumbers(raw.data(), placement_.gdalType, 0, n, placement_.noData, values);
  return S_OK;
}

HRESULT ReadWindowGrid(const std::string& path, IEnvelope* area, WindowGrid* grid) {
  if (!grid) return E_POINTER;
  WindowReader reader;
  if (HRESULT hr = reader.Open(path, area); FAILED(hr)) return hr;
  *grid = reader.Placement();
  // Sized before Read writes every row of the window into it in one call.
  grid->values.assign(static_cast<std::size_t>(grid->columns) * grid->rows, 0.0);
  return reader.Read(0, grid->rows, grid->values.data());
}

int BlockRows(int columns) {
  // The budget is 1 << 22, about 4.2 million cells per block. Example: 1000 columns give 4194
  // rows, rounded down to 4096; 20000 columns give 209, kept as is; a row wider than the budget
  // still gets 1 row.
  const int rows = std::max(1, (1 << 22) / std::max(1, columns));
  return rows >= 256 ? rows / 256 * 256 : rows;
}

HRESULT WindowReader::ReadNative(int first, int rows, void* values) {
  if (!src_ || first < 0 || rows < 1 || first + rows > window_.rows) return E_INVALIDARG;
  const CPLErr err = Quietly([&] {
    // Reads in the band's own type with packed spacing (0, 0), with rows offset by the window's
    // first row.
    const CPLErr read = src_->GetRasterBand(1)->RasterIO(
        GF_Read, window_.column, window_.row + first, window_.columns, rows, values,
        window_.columns, rows, static_cast<GDALDataType>(placement_.gdalType), 0, 0);
    src_->GetRasterBand(1)->FlushCache(false);  // blocks read are not read again
    return read;
  });
  return err == CE_None ? S_OK : E_DATA_UNREADABLE;
}

}  // namespace velk::host

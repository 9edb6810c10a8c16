// Reading a window of a raster file's first band: the cells an envelope touches, whole or block
// by block.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "platform/com/object.h"

struct IEnvelope;

namespace velk::host {

// Opens a raster file for reading with at least one band and its north-up geotransform:
// E_DATA_UNREADABLE when GDAL cannot read it, E_INVALIDARG for a grid that is not north up
// (only those have rows and columns to work along).
HRESULT OpenNorthUpRaster(const std::string& path, GDALDatasetUniquePtr* dataset, double gt[6]);

// The cell window of a grid (GDAL geotransform, north up) that an envelope touches, or the
// whole grid without envelope; nullopt when they do not meet.
struct CellWindow {
  int column, row, columns, rows;
};
std::optional<CellWindow> WindowOf(const double gt[6], int width, int height, IEnvelope* area);

// Whether a band is kept in whole columns (each block spans every row, as in DTED): read
// through GDAL's block cache, every column would be copied into the cache and held there.
bool BlocksAreColumns(GDALRasterBand* band);
// Reads the window of a band kept in whole columns a block at a time, past GDAL's block cache,
// as cells of type (rows of window.columns cells, one after another); false when a block cannot
// be read.
bool ReadColumnBlocks(GDALRasterBand* band, const CellWindow& window, GDALDataType type,
                      void* cells);

// A window of a raster's first band as doubles (NaN where the band has no value), with its
// placement.
struct WindowGrid {
  int columns = 0, rows = 0;
  std::array<double, 6> geoTransform{};
  std::string wkt;
  int gdalType = 0;  // the band's GDALDataType
  std::optional<double> noData;  // the band's no-data value, if it has one
  std::vector<double> values;
};
// Reads the part of the raster file inside area (projected into the raster's reference when it
// has another). E_DATA_UNREADABLE for a file GDAL cannot read, E_INVALIDARG for a grid that is
// not north up or an area that misses it.
HRESULT ReadWindowGrid(const std::string& path, IEnvelope* area, WindowGrid* grid);
// The rows of a block of a grid columns wide: blocks of a few million cells (whole tiles of
// 256 rows where a row is short enough), so that a grid is worked through in memory that does
// not grow with its size.
int BlockRows(int columns);

// The window of ReadWindowGrid read block by block.
class WindowReader {
 public:
  // The errors of ReadWindowGrid. Placement() then holds everything but the values.
  HRESULT Open(const std::string& path, IEnvelope* area);
  const WindowGrid& Placement() const { return placement_; }
  // Rows first .. first + rows - 1 of the window (columns * rows values, NaN: no value).
  HRESULT Read(int first, int rows, double* values);
  // The same rows as the band's own type, no-data cells as they are.
  HRESULT ReadNative(int first, int rows, void* values);

 private:
  GDALDatasetUniquePtr src_;
  CellWindow window_{};
  WindowGrid placement_;
};

}  // namespace velk::host

// Rasters kept in whole columns read a block at a time past GDAL's block cache: a DTED cell and
// a GeoTIFF of tall tiles made here, every window read checked against GDAL's own RasterIO.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "platform/host/data/grid_window.h"
#include "platform/host/formats/gdal_drivers.h"
#include "tests/fixtures/dted_fixture.h"
#include "tests/fixtures/tool_output.h"

using namespace velk;
using namespace velk::host;
using namespace velk::test;

namespace {

GDALDatasetUniquePtr Open(const std::string& path) {
  EnsureGdalDrivers();
  return GDALDatasetUniquePtr(GDALDataset::FromHandle(GDALOpen(path.c_str(), GA_ReadOnly)));
}

// A GeoTIFF of columns x rows Int16 cells in tiles 16 wide and taller than the raster, so that
// each tile spans every row; the cells' values come from value.
bool MakeTallTiledTiff(const std::string& path, int columns, int rows, int (*value)(int, int)) {
  EnsureGdalDrivers();
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  char** options = nullptr;
  options = CSLSetNameValue(options, "TILED", "YES");
  options = CSLSetNameValue(options, "BLOCKXSIZE", "16");
  options = CSLSetNameValue(options, "BLOCKYSIZE", "128");
  GDALDatasetUniquePtr ds(gtiff->Create(path.c_str(), columns, rows, 1, GDT_Int16, options));
  CSLDestroy(options);
  if (!ds) return false;
  std::vector<std::int16_t> cells(static_cast<size_t>(columns) * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      cells[static_cast<size_t>(r) * columns + c] = static_cast<std::int16_t>(value(c, r));
  return ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, columns, rows, cells.data(), columns, rows,
                                        GDT_Int16, 0, 0, nullptr) == CE_None;
}

int Relief(int column, int row) { return (column * 37 + row * 101) % 3001 - 500; }

// The window of band as type through RasterIO and through ReadColumnBlocks, cell for cell.
template <typename T>
void ExpectSameWindow(GDALRasterBand* band, const CellWindow& w, GDALDataType type,
                      const std::string& what) {
  const size_t cells = static_cast<size_t>(w.columns) * w.rows;
  std::vector<T> expected(cells), read(cells, T(-9999));
  ASSERT_EQ(band->RasterIO(GF_Read, w.column, w.row, w.columns, w.rows, expected.data(), w.columns,
                           w.rows, type, 0, 0, nullptr),
            CE_None);
  ASSERT_TRUE(ReadColumnBlocks(band, w, type, read.data())) << what;
  size_t differing = 0;
  for (size_t i = 0; i < cells; ++i) differing += expected[i] != read[i];
  EXPECT_EQ(differing, 0u) << what << ": window " << w.column << "," << w.row << " " << w.columns
                           << "x" << w.rows;
}

TEST(ColumnBlocks, WindowsOfADtedCellAndOfTallTilesReadAsGdalReadsThem) {
  ScratchDir dir;
  const std::string dted = DtedCellPath(dir.path(), 6, 0, 0);
  ASSERT_TRUE(MakeDtedCell(dted, 6, 0, 0, [](int c, int r) { return Relief(c, r); }));
  const std::string tiff = dir.path() + "/tall.tif";
  ASSERT_TRUE(MakeTallTiledTiff(tiff, 100, 90, Relief));
  for (const std::string& path : {dted, tiff}) {
    GDALDatasetUniquePtr ds = Open(path);
    ASSERT_TRUE(ds) << path;
    GDALRasterBand* band = ds->GetRasterBand(1);
    ASSERT_TRUE(BlocksAreColumns(band)) << path;
    const int columns = band->GetXSize(), rows = band->GetYSize();
    // The whole raster; a window inside it starting and ending within blocks; one column; the
    // last column and row.
    const CellWindow windows[] = {{0, 0, columns, rows},
                                  {5, 7, columns - 23, rows - 30},
                                  {17, 0, 1, rows},
                                  {columns - 1, rows - 1, 1, 1}};
    for (const CellWindow& w : windows) {
      ExpectSameWindow<std::int16_t>(band, w, GDT_Int16, path);
      ExpectSameWindow<float>(band, w, GDT_Float32, path);
    }
  }
}

TEST(ColumnBlocks, RowsAndWholeRasterBlocksAreNotColumns) {
  ScratchDir dir;
  const std::string strips = dir.path() + "/strips.tif";
  GDALDriver* gtiff = (EnsureGdalDrivers(), GetGDALDriverManager()->GetDriverByName("GTiff"));
  { GDALDatasetUniquePtr made(gtiff->Create(strips.c_str(), 300, 200, 1, GDT_Int16, nullptr)); }
  // One tile holding the whole raster.
  const std::string single = dir.path() + "/single.tif";
  ASSERT_TRUE(MakeTallTiledTiff(single, 16, 40, Relief));
  for (const std::string& path : {strips, single}) {
    GDALDatasetUniquePtr ds = Open(path);
    ASSERT_TRUE(ds) << path;
    EXPECT_FALSE(BlocksAreColumns(ds->GetRasterBand(1))) << path;
  }
}

}  // namespace

#include "platform/host/data/grid_writer.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <utility>

#include "platform/host/data/data_errors.h"
#include "platform/host/formats/gdal_drivers.h"
#include "platform/host/formats/quiet_gdal.h"

namespace velk::host {

namespace fs = std::filesystem;

HRESULT GridWriter::WriteNative(int first, int rows, const void* values) {
  if (!dst_) return E_DATA_WRITE_FAILED;
  const CPLErr err = Quietly([&] {
    const CPLErr written = dst_->GetRasterBand(1)->RasterIO(
        GF_Write, 0, first, columns_, rows, const_cast<void*>(values), columns_, rows,
        static_cast<GDALDataType>(type_), 0, 0);
    // Finished tiles leave the block cache at once: memory stays that of a block.
    return written == CE_None ? dst_->GetRasterBand(1)->FlushCache(false) : written;
  });
  return err == CE_None ? S_OK : E_DATA_WRITE_FAILED;
}

GridWriter::~GridWriter() {
  if (!dst_) return;
  Quietly([&] { dst_.reset(); });
  std::error_code ec;
  fs::remove(temp_, ec);
}

HRESULT GridWriter::Create(const std::string& path, const WindowGrid& grid, bool voids) {
  EnsureGdalDrivers();
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (!gtiff || grid.columns < 1 || grid.rows < 1) return E_DATA_WRITE_FAILED;
  const GDALDataType type = static_cast<GDALDataType>(grid.gdalType);
  // The placement's own no-data value marks no cell of its grid; without one, NaN for a
  // floating type or the lowest value of a whole-number type (the map-algebra operator tells
  // cells of that value apart by writing a floating result instead).
  noData_ = NAN;
  if (grid.noData) {
    noData_ = *grid.noData;
  } else if (!GDALDataTypeIsFloating(type)) {
    noData_ = GDALAdjustValueToDataType(type, -1e300, nullptr, nullptr);
  }
  if (!voids) noData_ = NAN;
  path_ = path;
  temp_ = path + ".part.tif";
  columns_ = grid.columns;
  type_ = grid.gdalType;
  // Tiles, and none written that holds no value at all: a result that keeps a few cells of a
  // large area takes little room, and its empty tiles cost nothing to read.
  const char* options[] = {"TILED=YES", "SPARSE_OK=TRUE", nullptr};
  {
    const QuietGdalErrors quiet;
    dst_.reset(gtiff->Create(temp_.c_str(), grid.columns, grid.rows, 1, type,
                             const_cast<char**>(options)));
    if (dst_) {
      std::array<double, 6> gt = grid.geoTransform;
      dst_->SetGeoTransform(gt.data());
      if (!grid.wkt.empty()) dst_->SetProjection(grid.wkt.c_str());
      if (voids) dst_->GetRasterBand(1)->SetNoDataValue(noData_);
    }
  }
  return dst_ ? S_OK : E_DATA_WRITE_FAILED;
}

void GridWriter::SetStatistics(const CellStatistics& statistics) {
  if (dst_) statistics.StoreIn(dst_->GetRasterBand(1));
}

HRESULT GridWriter::Commit() {
  if (!dst_) return E_DATA_WRITE_FAILED;
  const bool ok = Quietly([&] {
    CPLErrorReset();
    dst_.reset();
    return CPLGetLastErrorType() != CE_Failure;
  });
  std::error_code ec;
  if (ok) fs::rename(temp_, path_, ec);
  if (!ok || ec) {
    fs::remove(temp_, ec);
    return E_DATA_WRITE_FAILED;
  }
  return S_OK;
}

}  // namespace velk::host

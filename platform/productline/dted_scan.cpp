// DTED cells of a folder tree, read through GDAL's DTED driver.
#include <cmath>
#include <algorithm>
#include <filesystem>
#include <mutex>

#include <cpl_conv.h>
#include <gdal_priv.h>

#include "platform/productline/catalog_scan.h"
#include "platform/com/plain_text.h"
#include "platform/productline/dted_header.h"
#include "platform/productline/gdal_error_capture.h"

namespace velk::productline {
namespace {

// The level a file's extension names (".dt1" -> 1); -1 for another extension.
int LevelOfName(const std::string& lowerName) {
  // The last dot counts, and exactly three characters must follow it: "n45.dt1" has its dot at 3
  // and size 7, while "n45.dt10" fails.
  const std::size_t dot = lowerName.rfind('.');
  if (dot == std::string::npos || lowerName.size() != dot + 4) return -1;
  if (lowerName.compare(dot, 3, ".dt") != 0) return -1;
  const char digit = lowerName[dot + 3];
  // Only ".dt0" to ".dt5" give a level, so ".dt6" gives -1.
  return digit >= '0' && digit <= '5' ? digit - '0' : -1;
}

std::string LowerName(const std::string& path) {
  return ToLower(std::filesystem::path(path).filename().string());
}

// Reads one cell; false with the reason when it cannot be used.
bool ReadCell(const std::string& path, DtedCellRow& row, std::string& reason) {
  // Our own check first: GDAL takes any origin the header states.
  DtedHeader header;
  if (!ReadDtedHeaderFile(path, header, reason)) return false;
  // Statistics are kept in the catalog, not written beside the user's cells.
  CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
  // Lives across the open and the statistics, whose failures take their reason from it.
  GdalErrorCapture errors;
  // The null-terminated list lets only the DTED driver claim the file.
  const char* drivers[] = {"DTED", nullptr};
  GDALDatasetUniquePtr ds(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                            drivers, nullptr, nullptr));
  if (!ds) {
    reason = errors.Reason("not a DTED cell");
    return false;
  }
  double gt[6];
  // One band and a north-up geotransform (positive x step, negative y step) are required.
  if (ds->GetRasterCount() != 1 || ds->GetGeoTransform(gt) != CE_None || gt[1] <= 0 || gt[5] >= 0) {
    reason = "not a DTED cell";
    return false;
  }
  // gt[5] is a negative step in degrees, so a step of -1/1200 degree becomes a spacing of 3.0 arc
  // seconds. DtedLevelOfSpacing turns that into a level, or a negative value when no level has it.
  const int level = DtedLevelOfSpacing(-gt[5] * 3600.0);
  const int named = LevelOfName(LowerName(path));
  if (level < 0) {
    reason = "not a DTED cell: no DTED level has its post spacing";
    return false;
  }
  // A cell whose spacing gives level 2 but whose name ends ".dt1" is refused, so the name and the
  // contents cannot disagree in the catalog.
  if (named != level) {
    reason = "the file name says DTED level " + std::to_string(named) + " but the cell is level " +
             std::to_string(level);
    return false;
  }
  // Posts lie on the cell's edges; the pixels GDAL shows are centred on them.
  const int columns = ds->GetRasterXSize();
  const int rows = ds->GetRasterYSize();
  // GDAL's origin lies half a pixel outside the first post. With gt[0] -0.125, gt[1] 0.25 and 5
  // columns, west is 0 and east is -0.125 + 0.25 * 4.5 = 1.0.
  row.footprint.west = gt[0] + gt[1] / 2;
  row.footprint.east = gt[0] + gt[1] * (columns - 0.5);
  row.footprint.north = gt[3] + gt[5] / 2;
  row.footprint.south = gt[3] + gt[5] * (rows - 0.5);
  GDALRasterBand* band = ds->GetRasterBand(1);
  double stats[4];
  // With approximation off, every pixel is read. The outputs are minimum, maximum, mean and
  // standard deviation, in that order.
  if (band->ComputeStatistics(FALSE, &stats[0], &stats[1], &stats[2], &stats[3], nullptr,
                              nullptr) != CE_None) {
    reason = errors.Reason("its elevations cannot be read");
    return false;
  }
  row.path = path;
  row.name = std::filesystem::path(path).filename().string();
  row.level = level;
  row.minimum = stats[0];
  row.maximum = stats[1];
  row.mean = stats[2];
  row.stdDev = stats[3];
  return true;
}

}  // namespace

ScanResult<DtedCellRow> ScanDtedTree(const std::string& folder, const ScanOptions& options) {
  // Registers the drivers so that the open with the "DTED" list can find its driver.
  GDALAllRegister();
  ScanResult<DtedCellRow> result;
  std::vector<std::string> files = FindFiles(
      folder, [](const std::string& name) { return LevelOfName(name) >= 0; }, &result.skipped);
  // Counted before known files are removed. For example, 10 found with 3 known leaves 7 to read
  // and alreadyKnown at 3.
  result.filesFound = files.size();
  if (options.known) {
    const std::size_t before = files.size();
    files.erase(std::remove_if(files.begin(), files.end(), options.known), files.end());
    result.alreadyKnown = before - files.size();
  }
  // Each worker writes only its own index, so the slots need no lock. In read, 0 means never
  // reached (as after a cancel), 1 read and 2 refused.
  std::vector<DtedCellRow> rows(files.size());
  std::vector<std::string> reasons(files.size());
  std::vector<char> read(files.size(), 0);
  result.cancelled = !ForEachFile(files.size(), options, [&](std::size_t i) {
    read[i] = ReadCell(files[i], rows[i], reasons[i]) ? 1 : 2;
  });
  // Merging by index keeps the rows and problems in file order, whichever worker finished first.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (read[i] == 1) result.rows.push_back(std::move(rows[i]));
    if (read[i] == 2) result.problems.push_back({files[i], reasons[i]});
  }
  return result;
}

}  // namespace velk::productline

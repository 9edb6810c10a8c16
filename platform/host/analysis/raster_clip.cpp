#include "platform/host/analysis/raster_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include "platform/host/formats/quiet_gdal.h"

namespace velk::host::analysis {

namespace fs = std::filesystem;

namespace {

std::string Number(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// One source, open, with its north-up grid.
struct Source {
  GDALDatasetUniquePtr dataset;
  double gt[6] = {};
  double CellArea() const { return gt[1] * -gt[5]; }
};

// The sources when every one is north-up and in the grid's system (the target, or the first
// source's when none is asked for); else nothing, and the region is warped as a whole.
std::optional<std::vector<Source>> SourcesInTarget(const RasterClipRequest& r) {
  OGRSpatialReference target;
  if (!r.targetWkt.empty() && target.SetFromUserInput(r.targetWkt.c_str()) != OGRERR_NONE)
    return std::nullopt;
  std::vector<Source> sources;
  for (const std::string& path : r.sources) {
    Source s;
    s.dataset.reset(static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly)));
    if (!s.dataset || s.dataset->GetRasterCount() < 1) return std::nullopt;
    const OGRSpatialReference* srs = s.dataset->GetSpatialRef();
    if (s.dataset->GetGeoTransform(s.gt) != CE_None || s.gt[2] != 0 || s.gt[4] != 0 ||
        !(s.gt[1] > 0) || !(s.gt[5] < 0) || !srs)
      return std::nullopt;
    const OGRSpatialReference* system =
        r.targetWkt.empty() ? sources.empty() ? srs : sources.front().dataset->GetSpatialRef()
                            : &target;
    const char* sameSystem[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    if (!srs->IsSame(system, sameSystem)) return std::nullopt;
    sources.push_back(std::move(s));
  }
  return sources;
}

// Whether b's cells lie on a's grid: the same cell size, origins a whole number of cells apart.
bool SameGrid(const Source& a, const Source& b) {
  auto equal = [](double x, double y) { return std::fabs(x - y) <= 1e-9 * std::fabs(x); };
  auto whole = [](double cells) { return std::fabs(cells - std::round(cells)) <= 1e-6; };
  return equal(a.gt[1], b.gt[1]) && equal(a.gt[5], b.gt[5]) &&
         whole((b.gt[0] - a.gt[0]) / a.gt[1]) && whole((b.gt[3] - a.gt[3]) / a.gt[5]);
}

// Runs the warper over the sources with the arguments given and keeps its output as outPath.
std::string Warp(std::vector<GDALDatasetH> sources, std::vector<const char*> args,
                 const std::string& outPath) {
  args.push_back(nullptr);
  GDALWarpAppOptions* options = GDALWarpAppOptionsNew(const_cast<char**>(args.data()), nullptr);
  const std::string part = outPath + ".part";
  std::error_code ec;
  CPLErrorReset();
  int usageError = 0;
  GDALDatasetUniquePtr out(
      options ? GDALDataset::FromHandle(GDALWarp(part.c_str(), nullptr,
                                                 static_cast<int>(sources.size()), sources.data(),
                                                 options, &usageError))
              : nullptr);
  if (options) GDALWarpAppOptionsFree(options);
  if (!out) {
    fs::remove(part, ec);
    return "the rasters cannot be warped onto the region's grid";
  }
  CPLErrorReset();
  out.reset();
  if (CPLGetLastErrorType() == CE_Failure) {
    fs::remove(part, ec);
    return "cannot write " + outPath;
  }
  fs::rename(part, outPath, ec);
  if (ec) {
    fs::remove(part, ec);
    return "cannot write " + outPath;
  }
  return {};
}

// The sources in their own system: the grid of the finest source, the region widened to the
// whole cells it touches. Sources on that grid are copied cell for cell; coarser or shifted
// ones are resampled onto it, laid down first so the finest cells win where they overlap.
std::string ClipOnSourceGrid(const RasterClipRequest& r, std::vector<Source>& sources,
                             const std::string& outPath) {
  std::stable_sort(sources.begin(), sources.end(),
                   [](const Source& a, const Source& b) { return a.CellArea() > b.CellArea(); });
  const Source& grid = sources.back();
  bool shared = true;
  for (const Source& s : sources) shared = shared && SameGrid(grid, s);
  const double ox = grid.gt[0], oy = grid.gt[3], dx = grid.gt[1], dy = -grid.gt[5];
  const double eps = 1e-9;
  const double c0 = std::floor((r.xmin - ox) / dx + eps), c1 = std::ceil((r.xmax - ox) / dx - eps);
  const double r0 = std::floor((oy - r.ymax) / dy + eps), r1 = std::ceil((oy - r.ymin) / dy - eps);
  const std::string te[4] = {Number(ox + c0 * dx), Number(oy - r1 * dy), Number(ox + c1 * dx),
                             Number(oy - r0 * dy)};
  const std::string tr[2] = {Number(dx), Number(dy)};
  std::vector<const char*> args = {"-te",         te[0].c_str(), te[1].c_str(), te[2].c_str(),
                                   te[3].c_str(), "-tr",         tr[0].c_str(), tr[1].c_str(),
                                   "-of",         "GTiff"};
  if (!r.targetWkt.empty()) {
    args.push_back("-t_srs");
    args.push_back(r.targetWkt.c_str());
  }
  args.push_back("-r");
  args.push_back(shared || !r.options.bilinear ? "near" : "bilinear");
  if (r.options.bilinear) {
    args.push_back("-ot");
    args.push_back("Float32");
  }
  std::vector<GDALDatasetH> handles;
  for (const Source& s : sources) handles.push_back(GDALDataset::ToHandle(s.dataset.get()));
  return Warp(handles, args, outPath);
}

// The sources as a mosaic (a VRT, the finest cell size winning) warped onto a grid over the
// region in the target system.
std::string WarpOntoRegion(const RasterClipRequest& r, const std::string& outPath) {
  std::vector<const char*> names;
  for (const std::string& s : r.sources) names.push_back(s.c_str());
  const char* vrtArgs[] = {"-resolution", "highest", nullptr};
  GDALBuildVRTOptions* vrtOptions = GDALBuildVRTOptionsNew(const_cast<char**>(vrtArgs), nullptr);
  int usageError = 0;
  GDALDatasetUniquePtr vrt(GDALDataset::FromHandle(GDALBuildVRT(
      "", static_cast<int>(names.size()), nullptr, names.data(), vrtOptions, &usageError)));
  GDALBuildVRTOptionsFree(vrtOptions);
  if (!vrt || vrt->GetRasterCount() < 1) return "the rasters of the region cannot be read";
  std::string target = r.targetWkt;
  if (target.empty()) {
    const char* own = vrt->GetProjectionRef();
    target = own ? own : "";
  }
  if (target.empty()) return "the rasters have no spatial reference";
  const std::string te[4] = {Number(r.xmin), Number(r.ymin), Number(r.xmax), Number(r.ymax)};
  std::vector<const char*> args = {"-t_srs",      target.c_str(), "-te",
                                   te[0].c_str(), te[1].c_str(),  te[2].c_str(),
                                   te[3].c_str(), "-of",          "GTiff"};
  if (r.options.bilinear) {
    for (const char* a : {"-r", "bilinear", "-ot", "Float32"}) args.push_back(a);
  } else {
    for (const char* a : {"-r", "near"}) args.push_back(a);
  }
  return Warp({GDALDataset::ToHandle(vrt.get())}, args, outPath);
}

}  // namespace

std::string ClipRasters(const RasterClipRequest& r, const std::string& outPath) {
  if (r.sources.empty()) return "there is no raster in the region";
  if (!(r.xmax > r.xmin) || !(r.ymax > r.ymin)) return "the region is empty";
  std::error_code ec;
  if (fs::exists(outPath, ec)) return "a dataset named " + outPath + " exists already";
  GDALAllRegister();
  const QuietGdalErrors quiet;  // GDAL's messages are reasons of ours to give
  if (auto sources = SourcesInTarget(r)) return ClipOnSourceGrid(r, *sources, outPath);
  return WarpOntoRegion(r, outPath);
}

}  // namespace velk::host::analysis

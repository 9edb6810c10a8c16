// RPF frames of a folder tree: the tables of contents found there and the frames they list.
// A frame's place comes from its table of contents (its boundary rectangle, row and column)
// where the table can give it and the frame's own headers agree: the file is as long as they
// state, holds one 1536 x 1536 image, and its corner coordinates lie where the table puts it.
// Any other frame is opened and read through GDAL's NITF driver, which decides. So a table of
// 100,000 frames loads without decoding 100,000 images, and a frame that is missing, cut
// short or not what its table says is still refused.
#include <cmath>
#include <filesystem>
#include <map>
#include <iterator>
#include <vector>

#include <gdal_priv.h>

#include "platform/productline/catalog_scan.h"
#include "platform/productline/compact_sets.h"
#include "platform/com/plain_text.h"
#include "platform/productline/gdal_error_capture.h"
#include "platform/productline/nitf_frame_header.h"
#include "platform/productline/rpf_series_scales.h"
#include "platform/productline/rpf_toc.h"

namespace velk::productline {
namespace {

constexpr int kFrameSide = 1536;

struct FrameJob {
  std::string path;
  std::string tocPath;
  std::string productType;
  std::string tocScale;
  bool placed = false;  // the table gives the frame's place
  RpfTocFramePlace place;
};

// "1:1M", "1:500K", "1:50,000" -> the scale denominator; 0 when the text is none of these.
std::uint32_t ScaleOfText(std::string text) {
  if (text.rfind("1:", 0) == 0) text.erase(0, 2);
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == ',') continue;
    if (text[i] < '0' || text[i] > '9') break;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > 1000000000) return 0;
  }
  const std::string rest = text.substr(i);
  if (rest == "K" || rest == "k")
    value *= 1000;
  else if (rest == "M" || rest == "m")
    value *= 1000000;
  else if (!rest.empty())
    return 0;
  return value <= 0xffffffffu ? static_cast<std::uint32_t>(value) : 0;
}

// Whether the frame's own headers confirm what the table says of it: then the table's place is
// the frame's footprint, and the frame is not decoded.
bool ConfirmedByHeaders(const FrameJob& job) {
  NitfFrameHeader h;
  std::string ignored;
  if (!ReadNitfFrameHeader(job.path, h, ignored) || !NitfFrameWhole(h) || h.rows != kFrameSide ||
      h.columns != kFrameSide || h.bands != 1 || !h.hasCorners)
    return false;
  // The corners name the corner pixels' centres or their outer corners, to a second of arc.
  const RpfTocFramePlace& p = job.place;
  const double toleranceX = p.pixelWidth + 1.0 / 3600, toleranceY = p.pixelHeight + 1.0 / 3600;
  const double lon[4] = {p.west, p.east, p.east, p.west};
  const double lat[4] = {p.north, p.north, p.south, p.south};
  for (int c = 0; c < 4; ++c)
    if (std::fabs(h.cornerLon[c] - lon[c]) > toleranceX ||
        std::fabs(h.cornerLat[c] - lat[c]) > toleranceY)
      return false;
  return true;
}

bool ReadFrame(const FrameJob& job, RpfFrameRow& row, std::string& reason) {
  const std::string name = std::filesystem::path(job.path).filename().string();
  const std::size_t dot = name.rfind('.');
  const std::string series =
      dot == std::string::npos ? std::string() : ToUpper(name.substr(dot + 1, 2));
  const RpfSeriesScale* known = series.size() == 2 ? FindRpfSeriesScale(series) : nullptr;
  std::uint32_t scale = known ? known->scale : ScaleOfText(job.tocScale);
  if (scale == 0) {
    reason = "no RPF series has the code \"" + series + "\" of its name";
    return false;
  }
  auto fill = [&](const Footprint& footprint) {
    row.path = job.path;
    row.name = name;
    row.series = series;
    row.scale = scale;
    row.product = !job.productType.empty() ? job.productType : known ? known->productType : "";
    row.footprint = footprint;
    return true;
  };
  if (job.placed && ConfirmedByHeaders(job))
    return fill({job.place.west, job.place.south, job.place.east, job.place.north});
  GdalErrorCapture errors;
  const char* drivers[] = {"NITF", nullptr};
  GDALDatasetUniquePtr ds(GDALDataset::Open(job.path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                            drivers, nullptr, nullptr));
  if (!ds) {
    reason = errors.Reason("not an RPF frame");
    return false;
  }
  double gt[6];
  if (ds->GetRasterCount() != 1 || ds->GetRasterXSize() != kFrameSide ||
      ds->GetRasterYSize() != kFrameSide || ds->GetGeoTransform(gt) != CE_None || gt[1] <= 0 ||
      gt[5] >= 0 || gt[2] != 0 || gt[4] != 0) {
    reason = "not an RPF frame: not a georeferenced 1536 x 1536 image";
    return false;
  }
  // Real frames are compressed (vector quantisation, JPEG), so a file far smaller than its
  // pixels is no fault; a frame cut short opens but its last line of blocks cannot be read.
  // A JPEG stream that ends early is read with a warning and padded: cut short too.
  std::vector<GByte> last(kFrameSide);
  const std::size_t before = errors.Messages().size();
  if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, kFrameSide - 1, kFrameSide, 1, last.data(),
                                     kFrameSide, 1, GDT_Byte, 0, 0, nullptr) != CE_None ||
      errors.Messages().size() != before) {
    reason = errors.Reason("the frame is cut short");
    return false;
  }
  return fill({gt[0], gt[3] + gt[5] * kFrameSide, gt[0] + gt[1] * kFrameSide, gt[3]});
}

}  // namespace

ScanResult<RpfFrameRow> ScanRpfTreeInBatches(const std::string& folder, const ScanOptions& options,
                                             const RpfRowBatch& take) {
  GDALAllRegister();
  ScanResult<RpfFrameRow> result;
  const std::vector<std::string> tocs =
      FindFiles(
          folder, [](const std::string& name) { return name == "a.toc"; }, &result.skipped);
  // The frames listed so far, so a frame listed twice is taken once.
  PathSet seen;
  // Whether a frame lies in the loaded tree, told once for each folder frames lie in.
  std::map<std::string, bool> folderInside;
  auto Inside = [&](const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos || name.empty() || name == "." || name == "..")
      return PathInside(folder, path);
    const std::string parent = path.substr(0, slash);
    auto at = folderInside.find(parent);
    if (at == folderInside.end())
      at = folderInside.emplace(parent, PathInside(folder, parent + "/frame")).first;
    return at->second;
  };
  // Frames are read a batch at a time on the workers; progress counts the frames listed.
  constexpr std::size_t kBatch = 4096;
  std::vector<FrameJob> jobs;
  std::vector<RpfFrameRow> rows;
  std::vector<std::string> reasons;
  std::vector<char> read;
  // Frames a table lists that are not there, by table: the first few are named, the others
  // only counted, so a table listing a million absent frames costs what one listing a few does.
  constexpr std::size_t kMissingNamed = 10;
  std::map<std::string, std::size_t> missing;
  std::size_t listed = 0, handled = 0, toRead = 0;
  const RpfToc* listing = nullptr;  // the table whose frames are counted in listed
  bool stopped = false;
  auto Flush = [&] {
    if (stopped) return;
    ScanOptions batch = options;
    const std::size_t before = handled;
    if (options.progress)
      batch.progress = [&](std::size_t done, std::size_t) {
        return options.progress(before + done, listed);
      };
    rows.assign(jobs.size(), RpfFrameRow{});
    reasons.assign(jobs.size(), std::string());
    read.assign(jobs.size(), 0);
    result.cancelled = !ForEachFile(jobs.size(), batch, [&](std::size_t i) {
      std::error_code ec;
      read[i] = !std::filesystem::is_regular_file(jobs[i].path, ec) ? 3
                : ReadFrame(jobs[i], rows[i], reasons[i])              ? 1
                                                                       : 2;
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      if (read[i] == 1) {
        if (kept != i) rows[kept] = std::move(rows[i]);
        ++kept;
      }
      if (read[i] == 2) result.problems.push_back({jobs[i].path, reasons[i]});
      if (read[i] == 3 && ++missing[jobs[i].tocPath] <= kMissingNamed)
        result.problems.push_back({jobs[i].path, "listed in " + jobs[i].tocPath + " but missing"});
    }
    rows.resize(kept);
    handled += jobs.size();
    jobs.clear();
    if (!rows.empty() && !take(rows)) stopped = true;
    stopped = stopped || result.cancelled;
  };
  for (const std::string& tocPath : tocs) {
    if (stopped) break;
    RpfToc toc;
    listing = nullptr;
    std::string reason;
    const bool tocRead = ReadRpfTocFrames(
        tocPath, toc,
        [&](RpfTocFrameInfo&& f) {
          if (stopped) return;
          if (listing != &toc) {
            listing = &toc;
            listed += toc.listed;
          }
          if (!seen.Insert(f.path)) {
            ++handled;
            return;
          }
          // A table may name frames anywhere ("../", absolute folders): only the loaded tree
          // loads.
          if (!Inside(f.path)) {
            ++handled;
            result.problems.push_back(
                {f.path,
                 "it lies outside the folder being loaded (listed by " + tocPath + "); skipped"});
            return;
          }
          if (options.known && options.known(f.path)) {
            ++handled;
            ++result.alreadyKnown;
            return;
          }
          const RpfTocBoundaryInfo& b = toc.boundaries[f.boundary];
          FrameJob job;
          job.path = std::move(f.path);
          job.tocPath = tocPath;
          job.productType = b.productType;
          job.tocScale = b.scale;
          job.placed = RpfTocFrameExtent(toc, f, job.place);
          jobs.push_back(std::move(job));
          ++toRead;
          if (jobs.size() == kBatch) Flush();
        },
        reason);
    if (!tocRead) result.problems.push_back({tocPath, reason});
  }
  if (!jobs.empty()) Flush();
  for (const auto& [tocPath, count] : missing)
    if (count > kMissingNamed)
      result.problems.push_back(
          {std::to_string(count - kMissingNamed) + " more frames listed in " + tocPath,
           "missing, as are the " + std::to_string(kMissingNamed) + " named before (" +
               std::to_string(count) + " in all)"});
  result.filesFound = tocs.size() + toRead + result.alreadyKnown;
  return result;
}

ScanResult<RpfFrameRow> ScanRpfTree(const std::string& folder, const ScanOptions& options) {
  std::vector<RpfFrameRow> all;
  ScanResult<RpfFrameRow> result =
      ScanRpfTreeInBatches(folder, options, [&](std::vector<RpfFrameRow>& rows) {
        all.insert(all.end(), std::make_move_iterator(rows.begin()),
                   std::make_move_iterator(rows.end()));
        return true;
      });
  result.rows = std::move(all);
  return result;
}

}  // namespace velk::productline

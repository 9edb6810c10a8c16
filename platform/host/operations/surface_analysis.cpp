#include "platform/host/operations/surface_analysis.h"

#include <array>
#include <cmath>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <gdal_priv.h>

#include "platform/com/failure_reason.h"
#include "platform/com/text.h"
#include "platform/host/analysis/azimuthal_resample.h"
#include "platform/host/analysis/hillshade.h"
#include "platform/host/analysis/large_buffer.h"
#include "platform/host/analysis/observer_visibility.h"
#include "platform/host/analysis/raster_points.h"
#include "platform/host/analysis/visibility_raster.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/dataset_paths.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/grid_window.h"
#include "platform/host/formats/gdal_drivers.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/raster_objects.h"
#include "platform/host/data/workspace.h"
#include "platform/host/data/workspace_objects.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/operations/analysis_op_root.h"

namespace velk::host {
namespace {

// Optional VARIANT arguments: missing or empty gives the fallback.
bool ReadBool(VARIANT* v, bool fallback) {
  if (!v || v->vt == VT_EMPTY || v->vt == VT_ERROR) return fallback;
  if (v->vt == VT_BOOL) return v->boolVal != VARIANT_FALSE;
  if (v->vt == VT_R8) return v->dblVal != 0.0;
  if (v->vt == VT_R4) return v->fltVal != 0.0f;
  if (v->vt == VT_I4) return v->lVal != 0;
  if (v->vt == VT_I2) return v->iVal != 0;
  return fallback;
}
bool ReadDouble(VARIANT* v, double& out) {
  if (!v || v->vt == VT_EMPTY || v->vt == VT_ERROR) return true;
  if (v->vt == VT_R8)
    out = v->dblVal;
  else if (v->vt == VT_R4)
    out = v->fltVal;
  else if (v->vt == VT_I4)
    out = v->lVal;
  else if (v->vt == VT_I2)
    out = v->iVal;
  else
    return false;
  return true;
}

// The hillshade's arguments as options; E_INVALIDARG for a z factor that is no number.
HRESULT ReadHillshadeOptions(double azimuth, double altitude, VARIANT_BOOL shadows,
                             VARIANT* zFactor, analysis::HillshadeOptions* options) {
  options->azimuth = azimuth;
  options->altitude = altitude;
  options->shadows = shadows != VARIANT_FALSE;
  if (zFactor && zFactor->vt != VT_EMPTY) {
    Variant z;
    if (FAILED(VariantChangeType(&z, zFactor, 0, VT_R8))) return E_INVALIDARG;
    options->zFactor = z.dblVal;
  }
  return S_OK;
}

// The cells of a surface to shade: the input's over the environment's extent, at its cell size.
struct ShadedSurface {
  GDALDatasetUniquePtr source;
  double geoTransform[6] = {};  // the source's
  CellWindow window{};          // the source's cells read
  int columns = 0, rows = 0;    // the cells made of them
  double cellX = 0, cellY = 0;
  bool int16 = false;             // Int16 cells read as they are
  std::optional<double> voids;    // the source's no-data value
  std::vector<std::int16_t> i16;  // Int16 cells read as they are
  std::vector<float> f32;         // any other cells, or resampled ones
  analysis::Int16Grid int16Grid;  // over i16 when the cells were read as they are
  analysis::FloatGrid floatGrid;  // over f32 otherwise

  bool IsInt16() const { return int16Grid.values != nullptr; }
  // The cells are the source's own, not resampled to another cell size.
  bool AsStored() const { return columns == window.columns && rows == window.rows; }
  std::string Check(const analysis::HillshadeOptions& o) const {
    return IsInt16() ? analysis::CheckHillshadeInput(int16Grid, o)
                     : analysis::CheckHillshadeInput(floatGrid, o);
  }
  analysis::HillshadeOutcome Shade(const analysis::HillshadeOptions& o, std::uint8_t* out) const {
    return IsInt16() ? analysis::Hillshade(int16Grid, o, out) : analysis::Hillshade(floatGrid, o, out);
  }

  // The result's geotransform: the window's corner, the cells' size.
  std::array<double, 6> ResultGeoTransform() const {
    const double* gt = geoTransform;
    return {gt[0] + window.column * gt[1], cellX, 0, gt[3] + window.row * gt[5], 0, -cellY};
  }
};

// GDAL's progress over the reading, passed on as the first share of the run.
struct ReadProgress {
  const std::function<bool(double)>* progress;
  double share;
  bool stopped = false;
};
int CPL_STDCALL OnReadProgress(double done, const char*, void* data) {
  auto* read = static_cast<ReadProgress*>(data);
  read->stopped = read->stopped || !(*read->progress)(done * read->share);
  return read->stopped ? FALSE : TRUE;
}

// Opens the input and finds the cells the environment asks for: the extent's window, at the
// input's cell size or at a given one (to be resampled bilinearly). Nothing is read yet.
HRESULT OpenShadedSurface(const std::string& path, IRasterAnalysisEnvironment* env,
                          ShadedSurface* s) {
  double* gt = s->geoTransform;
  // Rows read at their full size come straight from an uncompressed GeoTIFF, past GDAL's block
  // cache (which GDAL takes from the dataset's opening).
  CPLSetThreadLocalConfigOption("GTIFF_DIRECT_IO", "YES");
  const HRESULT opened = OpenNorthUpRaster(path, &s->source, gt);
  CPLSetThreadLocalConfigOption("GTIFF_DIRECT_IO", nullptr);
  if (FAILED(opened)) return opened;
  LONG extentKind = 0;
  ComPtr<IUnknown> extent;
  env->GetExtent(&extentKind, extent.put());
  auto envelope = QueryAs<IEnvelope>(extent.get());
  auto window = WindowOf(gt, s->source->GetRasterXSize(), s->source->GetRasterYSize(),
                         extentKind == kExtentValue ? envelope.get() : nullptr);
  if (!window) return E_INVALIDARG;
  s->window = *window;
  LONG cellKind = 0;
  double cellSize = 0;
  env->GetCellSize(&cellKind, &cellSize);
  s->cellX = gt[1];
  s->cellY = -gt[5];
  s->columns = window->columns;
  s->rows = window->rows;
  if (cellKind == kCellSizeValue && cellSize > 0) {
    s->columns = std::max(1, static_cast<int>(std::lround(window->columns * gt[1] / cellSize)));
    s->rows = std::max(1, static_cast<int>(std::lround(window->rows * -gt[5] / cellSize)));
    s->cellX = window->columns * gt[1] / s->columns;
    s->cellY = window->rows * -gt[5] / s->rows;
  }
  GDALRasterBand* band = s->source->GetRasterBand(1);
  int hasNoData = 0;
  const double noData = band->GetNoDataValue(&hasNoData);
  s->voids = hasNoData ? std::optional<double>(noData) : std::nullopt;
  s->int16 = band->GetRasterDataType() == GDT_Int16 && s->AsStored();
  return S_OK;
}

// Reads the whole of the surface's cells. E_ABORT when progress stopped it.
HRESULT ReadShadedSurface(const std::function<bool(double)>& progress, double progressShare,
                          ShadedSurface* s) {
  const CellWindow* window = &s->window;
  GDALRasterBand* band = s->source->GetRasterBand(1);
  const size_t cells = static_cast<size_t>(s->columns) * s->rows;
  GDALRasterIOExtraArg extra;
  INIT_RASTERIO_EXTRA_ARG(extra);
  extra.eResampleAlg = GRIORA_Bilinear;
  ReadProgress read{&progress, progressShare};
  if (progress) {
    extra.pfnProgress = OnReadProgress;
    extra.pProgressData = &read;
  }
  void* cellsRead = nullptr;
  if (s->int16) {
    s->i16.resize(cells);
    cellsRead = s->i16.data();
  } else {
    s->f32.resize(cells);
    cellsRead = s->f32.data();
  }
  const CPLErr err = Quietly([&] {
    return band->RasterIO(GF_Read, window->column, window->row, window->columns, window->rows,
                          cellsRead, s->columns, s->rows, s->int16 ? GDT_Int16 : GDT_Float32, 0, 0,
                          &extra);
  });
  if (err != CE_None) return read.stopped ? E_ABORT : E_DATA_UNREADABLE;
  if (s->int16) {
    s->int16Grid = {s->i16.data(), s->columns, s->rows, s->cellX, s->cellY, s->voids};
  } else {
    s->floatGrid = {s->f32.data(), s->columns, s->rows, s->cellX, s->cellY, std::nullopt};
    if (s->voids) s->floatGrid.noData = static_cast<float>(*s->voids);
  }
  return S_OK;
}

// A new "hillshd<n>.tif" of folder for the surface's grey levels, its rows yet to be written;
// E_DATA_WRITE_FAILED when it cannot be made.
HRESULT CreateShade(const std::string& folder, const ShadedSurface& s, std::string* path,
                    GDALDatasetUniquePtr* made) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The first free "hillshd<n>.tif" of the folder, claimed until the relief is written.
  const NumberedPath claimed = NewNumberedPath(folder, L"hillshd", ".tif", 1);
  const std::string& out = claimed.path;
  GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (!gtiff) return E_DATA_WRITE_FAILED;
  GDALDatasetUniquePtr dst;
  {
    const QuietGdalErrors quiet;
    dst.reset(gtiff->Create(out.c_str(), s.columns, s.rows, 1, GDT_Byte, nullptr));
    if (dst) {
      std::array<double, 6> gt = s.ResultGeoTransform();
      dst->SetGeoTransform(gt.data());
      if (const OGRSpatialReference* srs = s.source->GetSpatialRef()) dst->SetSpatialRef(srs);
      dst->GetRasterBand(1)->SetNoDataValue(analysis::kHillshadeNoData);
    }
  }
  if (!dst) {
    std::filesystem::remove(out, ec);
    return E_DATA_WRITE_FAILED;
  }
  *path = out;
  *made = std::move(dst);
  return S_OK;
}

// Writes rows first .. first + count - 1 of the grey levels; false when they could not be
// written. The rows are handed to the file at once, not kept in GDAL's block cache.
bool WriteShadeRows(GDALDataset* dst, int first, int count, const std::uint8_t* rows) {
  GDALRasterBand* band = dst->GetRasterBand(1);
  const QuietGdalErrors quiet;
  CPLErrorReset();
  bool ok = band->RasterIO(GF_Write, 0, first, dst->GetRasterXSize(), count,
                           const_cast<std::uint8_t*>(rows), dst->GetRasterXSize(), count,
                           GDT_Byte, 0, 0, nullptr) == CE_None;
  band->FlushCache();
  return ok && CPLGetLastErrorType() != CE_Failure;
}

// Closes a written "hillshd<n>.tif"; on failure (or when !ok) removes it and gives
// E_DATA_WRITE_FAILED.
HRESULT FinishShade(GDALDatasetUniquePtr dst, const std::string& path, bool ok) {
  {
    const QuietGdalErrors quiet;
    if (ok) {
      CPLErrorReset();
      dst->FlushCache();
      ok = CPLGetLastErrorType() != CE_Failure;
    }
    dst.reset();
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (!ok && gtiff) gtiff->Delete(path.c_str());
  }
  std::error_code ec;
  if (!ok) std::filesystem::remove(path, ec);
  return ok ? S_OK : E_DATA_WRITE_FAILED;
}

// Writes the grey levels as a new "hillshd<n>.tif" of folder; E_DATA_WRITE_FAILED (and nothing
// left) when it cannot be written.
HRESULT WriteShade(const std::string& folder, const ShadedSurface& s,
                   const std::vector<std::uint8_t>& shade, std::string* path) {
  GDALDatasetUniquePtr dst;
  std::string out;
  if (HRESULT hr = CreateShade(folder, s, &out, &dst); FAILED(hr)) return hr;
  const bool ok = WriteShadeRows(dst.get(), 0, s.rows, shade.data());
  if (HRESULT hr = FinishShade(std::move(dst), out, ok); FAILED(hr)) return hr;
  *path = out;
  return S_OK;
}

// Rows of the surface shaded at a time when it is streamed (at least).
constexpr int kStreamRows = 256;

// Surfaces of fewer cells are shaded on the calling thread alone: one thread shades them in about
// two milliseconds, less than starting the others costs, and on a busy machine it waits for no
// other thread to be given a core.
constexpr double kOneThreadCells = 2 << 20;

// Rows of the surface read and shaded at a time: kStreamRows rounded up to whole blocks of the
// source (each band reads its blocks, and a row beside it, once: bands of at least four blocks
// keep the rows beside them a small share), or the whole surface where its blocks span the
// source's rows (a format kept in columns gives every column whole, so bands would read the
// file again for each band) or where two bands would hold it anyway.
int StreamBandRows(const ShadedSurface& s) {
  int blockColumns = 0, blockRows = 0;
  s.source->GetRasterBand(1)->GetBlockSize(&blockColumns, &blockRows);
  blockRows = std::max(1, blockRows);
  if (blockRows >= s.source->GetRasterYSize() || s.rows <= 2 * kStreamRows) return s.rows;
  const int wanted = std::max(kStreamRows, 4 * blockRows);
  const int rows = (wanted + blockRows - 1) / blockRows * blockRows;
  return rows >= s.rows ? s.rows : rows;
}

// A band of the surface's rows as read for shading: rows first - 1 .. last (those of them in
// the surface) and the grey levels of first .. last - 1.
// Its cells are left unset until read (every one is read before it is shaded), in large pages
// where the system offers them: a few page faults rather than one for every 4 KiB, which on a
// small surface cost more than shading it.
struct StreamBand {
  int first = 0, last = 0, readFirst = 0, readRows = 0;
  std::optional<analysis::LargeBuffer<std::int16_t>> i16;
  std::optional<analysis::LargeBuffer<float>> f32;
  std::vector<std::uint8_t> shade;
  CPLErr read = CE_None;
};

// A band's cells: its buffer, made anew only when it is too small.
template <typename T>
T* BandCells(std::optional<analysis::LargeBuffer<T>>& buffer, size_t cells) {
  if (!buffer || buffer->size() < cells) {
    buffer.reset();
    buffer.emplace(cells);
  }
  return buffer->get();
}

// Reads band's rows of the surface straight from the file where GDAL can (an uncompressed
// GeoTIFF, a file kept in columns), else through its block cache, which is emptied again: the
// band is read once and nothing of it stays behind.
void ReadStreamBand(const ShadedSurface& s, StreamBand& band) {
  const size_t cells = static_cast<size_t>(s.columns) * band.readRows;
  void* data = s.int16 ? static_cast<void*>(BandCells(band.i16, cells))
                       : static_cast<void*>(BandCells(band.f32, cells));
  GDALRasterBand* source = s.source->GetRasterBand(1);
  const QuietGdalErrors quiet;
  if (BlocksAreColumns(source)) {
    const CellWindow rows{s.window.column, s.window.row + band.readFirst, s.columns, band.readRows};
    band.read = ReadColumnBlocks(source, rows, s.int16 ? GDT_Int16 : GDT_Float32, data)
                    ? CE_None
                    : CE_Failure;
    return;
  }
  CPLSetThreadLocalConfigOption("GTIFF_DIRECT_IO", "YES");
  band.read = source->RasterIO(GF_Read, s.window.column, s.window.row + band.readFirst,
                               s.columns, band.readRows, data, s.columns, band.readRows,
                               s.int16 ? GDT_Int16 : GDT_Float32, 0, 0, nullptr);
  CPLSetThreadLocalConfigOption("GTIFF_DIRECT_IO", nullptr);
  source->FlushCache();
}

// The shaded relief without cast shadows streamed a band of rows at a time from the surface
// into a new "hillshd<n>.tif" of folder: each band is read (while the band before is shaded and
// written), shaded on all cores and written, so that neither the surface nor its relief is held
// whole. progress is told the share done up to `share`; E_ABORT when it stopped the run (nothing
// left), E_DATA_UNREADABLE or E_DATA_WRITE_FAILED when the surface could not be read or the
// result written.
HRESULT StreamShade(const ShadedSurface& s, analysis::HillshadeOptions options,
                    const std::string& folder, const std::function<bool(double)>& progress,
                    double share, std::string* path) {
  GDALDatasetUniquePtr dst;
  std::string out;
  if (HRESULT hr = CreateShade(folder, s, &out, &dst); FAILED(hr)) return hr;
  if (options.threads == 0 && double(s.columns) * s.rows < kOneThreadCells) options.threads = 1;
  const int bandRows = StreamBandRows(s);
  const int bandCount = (s.rows + bandRows - 1) / bandRows;
  auto plan = [&](int b, StreamBand& band) {
    band.first = b * bandRows;
    band.last = std::min(s.rows, band.first + bandRows);
    band.readFirst = std::max(0, band.first - 1);
    band.readRows = std::min(s.rows, band.last + 1) - band.readFirst;
  };
  // Two bands in turn: one read while the other is shaded and written (the first is read here,
  // as nothing is done beside it).
  StreamBand bands[2];
  auto readAhead = [&](int b) -> std::future<void> {
    StreamBand& band = bands[b % 2];
    plan(b, band);
    try {
      return std::async(std::launch::async, [&s, &band] { ReadStreamBand(s, band); });
    } catch (const std::system_error&) {
      ReadStreamBand(s, band);  // no thread to read beside: read it here
      return {};
    }
  };
  plan(0, bands[0]);
  ReadStreamBand(s, bands[0]);
  std::future<void> reading;
  HRESULT result = S_OK;
  const double total = double(s.rows);
  for (int b = 0; b < bandCount && SUCCEEDED(result); ++b) {
    if (reading.valid()) reading.get();
    StreamBand& band = bands[b % 2];
    if (b + 1 < bandCount) reading = readAhead(b + 1);
    if (band.read != CE_None) {
      result = E_DATA_UNREADABLE;
      break;
    }
    // The band's grey levels are made and written kStreamRows at a time, into one buffer.
    const int first = band.first - band.readFirst;
    band.shade.resize(static_cast<size_t>(s.columns) *
                      std::min(kStreamRows, band.last - band.first));
    for (int row = band.first; row < band.last && SUCCEEDED(result); row += kStreamRows) {
      const int rows = std::min(kStreamRows, band.last - row);
      if (progress)
        options.progress = [&](double done) {
          return progress(share * (row + done * rows) / total);
        };
      const int from = first + (row - band.first);
      const auto shaded =
          s.int16 ? analysis::HillshadeRows(
                        analysis::Int16Grid{band.i16->get(), s.columns, band.readRows, s.cellX,
                                            s.cellY, s.voids},
                        options, from, from + rows, band.shade.data())
                  : analysis::HillshadeRows(
                        analysis::FloatGrid{
                            band.f32->get(), s.columns, band.readRows, s.cellX, s.cellY,
                            s.voids ? std::optional<double>(static_cast<float>(*s.voids))
                                    : std::nullopt},
                        options, from, from + rows, band.shade.data());
      if (!shaded.error.empty())
        result = shaded.cancelled ? E_ABORT : E_INVALIDARG;
      else if (!WriteShadeRows(dst.get(), row, rows, band.shade.data()))
        result = E_DATA_WRITE_FAILED;
    }
  }
  if (reading.valid()) reading.get();
  const HRESULT finished = FinishShade(std::move(dst), out, SUCCEEDED(result));
  if (FAILED(result)) return result;
  if (FAILED(finished)) return finished;
  *path = out;
  return S_OK;
}

class RasterSurfaceOp : public AnalysisOpRoot<RasterSurfaceOp, ISurfaceOp, ISurfacePreparationOp,
                                              IAnalysisProgress> {
 public:
  using ISurfaceOp::QueryInterface;
  RasterSurfaceOp() : AnalysisOpRoot(L"hillshd") {}

  HRESULT SetProgress(const std::function<bool(double)>& progress) override {
    progress_ = progress;
    return S_OK;
  }

  HRESULT HillShade(IGeoDataset* input, double azimuth, double altitude, VARIANT_BOOL shadows,
                    VARIANT* zFactor, IGeoDataset** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!input) return E_POINTER;
    VELK_TRY
    analysis::HillshadeOptions options;
    if (HRESULT hr = ReadHillshadeOptions(azimuth, altitude, shadows, zFactor, &options);
        FAILED(hr))
      return hr;
    const std::string path = RasterPath(input);
    if (path.empty()) return E_INVALIDARG;
    // Shares of the run: reading the cells, shading them, writing the result.
    constexpr double kRead = 0.3, kShade = 0.6;
    ShadedSurface surface;
    if (HRESULT hr = OpenShadedSurface(path, Environment(), &surface); FAILED(hr)) return hr;
    // The output workspace's folder, else the host's scratch folder.
    ComPtr<IWorkspace> workspace;
    Environment()->get_OutWorkspace(workspace.put());
    std::string folder = WorkspaceFolder(workspace.get());
    if (folder.empty()) folder = ScratchFolderPath();
    std::string out;
    const bool withShadows = options.shadows && options.altitude < 90.0;
    if (surface.AsStored() && !withShadows) {
      // Each cell needs only its neighbours: the surface streams through in bands of rows.
      // The options and the surface's size are checked before anything is made (no cell read).
      const float probe = 0.0f;
      if (!analysis::CheckHillshadeInput(analysis::FloatGrid{&probe, surface.columns,
                                                             surface.rows, surface.cellX,
                                                             surface.cellY, {}},
                                         options)
               .empty())
        return E_INVALIDARG;
      if (HRESULT hr = StreamShade(surface, options, folder, progress_, kRead + kShade, &out);
          FAILED(hr))
        return hr;
    } else {
      // Cast shadows fall across the whole surface (and resampled cells are made whole): the
      // surface is read and shaded whole.
      if (HRESULT hr = ReadShadedSurface(progress_, kRead, &surface); FAILED(hr)) return hr;
      if (!surface.Check(options).empty()) return E_INVALIDARG;
      if (progress_)
        options.progress = [this](double done) { return progress_(kRead + kShade * done); };
      std::vector<std::uint8_t> shade(static_cast<size_t>(surface.columns) * surface.rows);
      if (const auto shaded = surface.Shade(options, shade.data()); !shaded.error.empty())
        return shaded.cancelled ? E_ABORT : E_INVALIDARG;
      surface.i16 = {};
      surface.f32 = {};
      if (HRESULT hr = WriteShade(folder, surface, shade, &out); FAILED(hr)) return hr;
    }
    ComPtr<IRasterDataset> dataset;
    HRESULT hr = OpenRasterFile(out, workspace.get(), dataset.put(), true);
    if (FAILED(hr)) return hr;
    if (progress_) progress_(1.0);  // the run is done: nothing left to stop
    return dataset->QueryInterface(IidOf<IGeoDataset>(), reinterpret_cast<void**>(result));
    VELK_CATCH
  }

  HRESULT Visibility(IGeoDataset* surface, IGeoDataset* observers, LONG kind, VARIANT* useCurvature,
                     VARIANT* refraction, IGeoDataset** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!surface || !observers) return E_POINTER;
    if (kind != kVisibilityFrequency) return E_INVALIDARG;
    analysis::ObserverVisibilityOptions options;
    options.curvature.useCurvature = ReadBool(useCurvature, false);
    if (!ReadDouble(refraction, options.curvature.refraction)) return E_INVALIDARG;
    const std::string surfacePath = RasterPath(surface);
    const std::string observersPath = ShapefilePath(observers);
    if (surfacePath.empty() || observersPath.empty()) return E_FAIL;
    ComPtr<IWorkspace> workspace;
    Environment()->get_OutWorkspace(workspace.put());
    std::string folder = WorkspaceFolder(workspace.get());
    if (folder.empty()) folder = std::filesystem::path(surfacePath).parent_path().string();
    const NumberedPath claimed = NewNumberedPath(folder, L"viz", ".tif");
    const std::string& out = claimed.path;
    options.progress = progress_;
    try {
      const auto computed =
          analysis::ComputeObserverVisibility(surfacePath, observersPath, out, options);
      if (computed.cancelled) return E_ABORT;
      if (!computed.error.empty()) {
        // GDAL's allocations that failed come back as errors, not exceptions.
        const bool noMemory = CPLGetLastErrorNo() == CPLE_OutOfMemory;
        SetFailureReason(
            noMemory ? E_OUTOFMEMORY : E_FAIL,
            FromUtf8(computed.error) +
                (noMemory ? L": there is not enough memory for the visibility analysis" : L""));
        return noMemory ? E_OUTOFMEMORY : E_FAIL;
      }
      ComPtr<IRasterDataset> dataset;
      HRESULT hr = OpenRasterFile(out, workspace.get(), dataset.put());
      if (FAILED(hr)) return hr;
      return dataset->QueryInterface(IidOf<IGeoDataset>(), reinterpret_cast<void**>(result));
    } catch (...) {
      // Memory ran out on the way (the count raster, GDAL's blocks): say so.
      const HRESULT hr = HresultFromCurrentException();
      SetFailureReason(hr, hr == E_OUTOFMEMORY
                               ? L"there is not enough memory for the visibility analysis"
                               : L"the visibility analysis failed");
      return hr;
    }
  }

  HRESULT PrepareAzimuthalGrid(IGeoDataset* source, IEnvelope* area, IWorkspace* workspace,
                               BSTR name, IGeoDataset** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (!source || !area || !workspace) return E_POINTER;
    VELK_TRY
    analysis::ResampleRequest request;
    request.sourcePath = RasterPath(source);
    const std::string folder = WorkspaceFolder(workspace);
    const std::string file = ToUtf8(BstrToWstring(name));
    if (request.sourcePath.empty() || folder.empty() || file.empty()) return E_INVALIDARG;
    area->QueryCoords(&request.west, &request.south, &request.east, &request.north);
    request.centreLongitude = (request.west + request.east) / 2.0;
    request.centreLatitude = (request.south + request.north) / 2.0;
    const std::string out = analysis::GridRasterPath(folder, file);
    // Why the grid could not be made goes to the failure record for the caller to name.
    const std::string error = analysis::ResampleToAzimuthalEquidistant(request, out).error;
    if (!error.empty()) {
      SetFailureReason(E_INVALIDARG, FromUtf8(error));
      return E_INVALIDARG;
    }
    ComPtr<IRasterDataset> dataset;
    HRESULT hr = OpenRasterFile(out, workspace, dataset.put());
    if (FAILED(hr)) return hr;
    return dataset->QueryInterface(IidOf<IGeoDataset>(), reinterpret_cast<void**>(result));
    VELK_CATCH
  }

 private:
  std::function<bool(double)> progress_;
};

class ConversionOp : public ComObjectRoot<ConversionOp, IConversionOp> {
 public:
  HRESULT RasterDataToPolygonFeatureData(IGeoDataset* raster, IWorkspace* workspace, BSTR name,
                                         VARIANT_BOOL, IGeoDataset** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    ComPtr<IFeatureClass> fc;
    HRESULT hr = Convert(raster, workspace, name, fc, [](const std::string& in, const std::string& out) {
      return analysis::PolygonizeCountRaster(in, out).empty();
    });
    if (FAILED(hr)) return hr;
    return QueryAs<IGeoDataset>(fc.get()).CopyTo(result);
  }
  HRESULT RasterDataToPointFeatureData(IGeoDataset* raster, IWorkspace* workspace, BSTR name,
                                       IFeatureClass** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    ComPtr<IFeatureClass> fc;
    bool tooMany = false;
    HRESULT hr = Convert(raster, workspace, name, fc, [&](const std::string& in, const std::string& out) {
      const analysis::RasterPointsResult points = analysis::RasterToPoints(in, out);
      tooMany = points.tooMany;
      return points.error.empty();
    });
    if (tooMany) return E_DATA_TOO_MANY_FEATURES;
    if (FAILED(hr)) return hr;
    *result = fc.Detach();
    return S_OK;
  }

 private:
  // Runs convert(raster file, shapefile path) and opens the new feature class.
  template <class Converter>
  static HRESULT Convert(IGeoDataset* raster, IWorkspace* workspace, BSTR name,
                         ComPtr<IFeatureClass>& fc, Converter convert) {
    if (!raster || !workspace) return E_POINTER;
    const std::string rasterPath = RasterPath(raster);
    const std::string folder = WorkspaceFolder(workspace);
    std::string file = ToUtf8(BstrToWstring(name));
    if (rasterPath.empty() || folder.empty() || file.empty()) return E_INVALIDARG;
    if (std::filesystem::path(file).extension() != ".shp") file += ".shp";
    if (!convert(rasterPath, (std::filesystem::path(folder) / file).string())) return E_FAIL;
    auto features = QueryAs<IFeatureWorkspace>(workspace);
    if (!features) return E_NOINTERFACE;
    return features->OpenFeatureClass(
        Bstr(FromUtf8(std::filesystem::path(file).stem().string())), fc.put());
  }
};

}  // namespace

HRESULT CreateRasterSurfaceOpObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RasterSurfaceOp>(outer, riid, ppv);
}

HRESULT CreateConversionOpObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<ConversionOp>(outer, riid, ppv);
}

}  // namespace velk::host

/*
 * Holds an ordered list of rasters, an optional extent and save settings behind several COM
 * interfaces, and writes the rasters to one new file. SaveAs takes one of two paths: with
 * KeepCells set, SaveMosaic writes in one of five named formats through WriteCollectionMosaic,
 * which reads the collection back through its own methods, carries the Replace flag and cancel
 * tracker into the mosaic options and records the failure text for get_LastFailure. Otherwise the
 * rasters' files are clipped or mosaicked into a GeoTIFF. Either path then opens the written file
 * as a raster dataset for the caller.
 */
#include "platform/host/data/raster_collection.h"

#include <filesystem>
#include <optional>
#include <vector>

#include <gdal_priv.h>

#include "platform/com/out_param.h"
#include "platform/com/text.h"
#include "platform/host/analysis/raster_clip.h"
#include "platform/host/analysis/raster_mosaic.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/dataset_paths.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/raster_objects.h"
#include "platform/host/data/track_cancel.h"
#include "platform/host/data/workspace.h"
#include "platform/host/formats/gdal_drivers.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/geometry/spatial_reference.h"

namespace velk::host {
namespace {

// The first raster's spatial reference, or null.
ComPtr<ISpatialReference> FirstRasterReference(IRasterCollection* c) {
  ComPtr<IRaster> first;
  ComPtr<ISpatialReference> sr;
  // An empty collection makes get_Raster fail, so the reference stays null.
  if (SUCCEEDED(c->get_Raster(0, first.put())))
    if (auto props = first.As<IRasterProps>()) props->get_SpatialReference(sr.put());
  return sr;
}

// Whether the cancel tracker (may be null) still lets the run go on.
bool KeepGoing(IUnknown* tracker) {
  auto t = QueryAs<ITrackCancel>(tracker);
  VARIANT_BOOL go = VARIANT_TRUE;
  // A missing tracker, or one whose Continue call fails, lets the run go on; only VARIANT_FALSE
  // stops it.
  return !t || FAILED(t->Continue(&go)) || go != VARIANT_FALSE;
}

class RasterCollection
    : public ComObjectRoot<RasterCollection, IRasterCollection, ISaveAs, IRasterMosaicProps,
                           IRasterResampling> {
 public:
  using IRasterCollection::QueryInterface;
  HRESULT get_KeepCells(VARIANT_BOOL* keep) override {
    return Out(keep, ToVariantBool(keepCells_));
  }
  HRESULT put_KeepCells(VARIANT_BOOL keep) override {
    keepCells_ = keep != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_Replace(VARIANT_BOOL* replace) override {
    return Out(replace, ToVariantBool(replace_));
  }
  HRESULT put_Replace(VARIANT_BOOL replace) override {
    replace_ = replace != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT putref_CancelTracker(IUnknown* tracker) override {
    tracker_ = ComPtr<IUnknown>(tracker);
    return S_OK;
  }
  // Not an interface method: WriteCollectionMosaic reads the tracker through it, borrowed with no
  // reference added.
  IUnknown* CancelTracker() const { return tracker_.get(); }
  HRESULT get_LastFailure(BSTR* text) override {
    return OutText(text, FromUtf8(lastFailure_));
  }
  // Set after each mosaic by WriteCollectionMosaic; empty text means the last one succeeded.
  void SetLastFailure(std::string reason) { lastFailure_ = std::move(reason); }
  // resampling_ stays -1 until put_ResamplingMode sets it; until then the mode is the first
  // raster's own, or nearest neighbour when the collection is empty or the first raster offers no
  // IRasterResampling.
  HRESULT get_ResamplingMode(LONG* mode) override {
    if (!mode) return E_POINTER;
    *mode = resampling_;
    if (resampling_ < 0) {
      *mode = kRasterResampleNearest;
      if (!rasters_.empty())
        if (auto first = rasters_.front().As<IRasterResampling>()) first->get_ResamplingMode(mode);
    }
    return S_OK;
  }
  HRESULT put_ResamplingMode(LONG mode) override {
    // Only the three known modes are kept; any other leaves the setting as it was.
    if (mode != kRasterResampleNearest && mode != kRasterResampleBilinear &&
        mode != kRasterResampleCubic)
      return E_INVALIDARG;
    resampling_ = mode;
    return S_OK;
  }
  HRESULT get_RasterCount(LONG* count) override {
    return Out(count, static_cast<LONG>(rasters_.size()));
  }
  HRESULT get_Raster(LONG index, IRaster** raster) override {
    if (!raster) return E_POINTER;
    *raster = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= rasters_.size()) return E_INVALIDARG;
    return rasters_[static_cast<std::size_t>(index)].CopyTo(raster);
  }
  HRESULT Append(IRaster* raster) override {
    if (!raster) return E_POINTER;
    // Order matters: index 0 supplies the spatial reference and the default resampling mode.
    rasters_.emplace_back(raster);
    return S_OK;
  }
  HRESULT get_Extent(IEnvelope** extent) override {
    return GiveEnvelopeCopy(extent_.get(), extent);
  }
  HRESULT putref_Extent(IEnvelope* extent) override { return KeepEnvelopeCopy(extent, extent_); }

  // The rasters put together into one GeoTIFF, as the raster dataset's own save does: "GRID" or
  // "TIFF", never over an existing file. An extent with a spatial reference is a region clipped
  // through GDAL's warper onto a grid in that system (bilinear into 32-bit floats when the first
  // raster resamples other than by nearest neighbour); one without is the area, in the rasters'
  // own system, the rasters are cut to; no extent, their union.
  HRESULT SaveAs(BSTR name, IUnknown* workspace, BSTR format, IUnknown** saved) override {
    if (!saved) return E_POINTER;
    *saved = nullptr;
    const std::wstring kind = BstrToWstring(format);
    auto ws = QueryAs<IWorkspace>(workspace);
    // KeepCells is looked at before the format check, so that path accepts SaveMosaic's wider list
    // of formats.
    if (keepCells_) return SaveMosaic(name, ws.get(), kind, saved);
    if (kind != L"GRID" && kind != L"TIFF") return E_INVALIDARG;
    if (!ws || !name || !*name) return E_INVALIDARG;
    ComPtr<ISpatialReference> sr;
    if (extent_) extent_->get_SpatialReference(sr.put());
    // With a spatial reference (a clip), missing data gives E_DATA_NOT_FOUND; without one,
    // E_INVALIDARG.
    if (rasters_.empty()) return sr ? E_DATA_NOT_FOUND : E_INVALIDARG;
    VELK_TRY
    std::vector<std::string> files;
    for (const auto& r : rasters_) {
      const std::string path = RasterPath(r.get());
      if (path.empty()) return sr ? E_DATA_NOT_FOUND : E_INVALIDARG;
      files.push_back(path);
    }
    const std::string path = (std::filesystem::path(WorkspaceFolder(ws.get())) /
                              ToUtf8(GridDatasetFileName(BstrToWstring(name))))
                                 .string();
    std::error_code ec;
    // A failed existence check reads as no file, leaving any problem for the writer to meet.
    if (std::filesystem::exists(path, ec)) return E_DATA_WRITE_FAILED;
    if (sr) {
      analysis::RasterClipRequest request;
      Check(extent_->QueryCoords(&request.xmin, &request.ymin, &request.xmax, &request.ymax));
      Bstr wkt;
      if (SUCCEEDED(sr->ExportToWkt(&wkt))) request.targetWkt = ToUtf8(wkt.str());
      request.sources = std::move(files);
      LONG mode = kRasterResampleNearest;
      // Asked through get_ResamplingMode, so an unset mode follows the first raster.
      get_ResamplingMode(&mode);
      request.options.bilinear = mode != kRasterResampleNearest;
      // A nonempty text from the clip or mosaic means failure; it is dropped here and becomes
      // E_DATA_WRITE_FAILED.
      if (!analysis::ClipRasters(request, path).empty()) return E_DATA_WRITE_FAILED;
    } else {
      analysis::MosaicOptions options;
      // These coordinates are used as they stand, taken to be in the rasters' own system; with no
      // extent the mosaic covers the rasters' union.
      if (extent_) {
        analysis::MosaicBounds b{};
        extent_->QueryCoords(&b.xmin, &b.ymin, &b.xmax, &b.ymax);
        options.bounds = b;
      }
      if (!analysis::MosaicRasters(files, path, options).empty()) return E_DATA_WRITE_FAILED;
    }
    ComPtr<IRasterDataset> out;
    HRESULT hr = OpenRasterFile(path, ws.get(), out.put());
    if (FAILED(hr)) return hr;
    *saved = out.As<IUnknown>().Detach();
    return S_OK;
    VELK_CATCH
  }

 private:
  HRESULT SaveMosaic(BSTR name, IWorkspace* ws, const std::wstring& kind, IUnknown** saved) {
    struct Format {
      const wchar_t* kind;
      const char* driver;
      const wchar_t* suffix;
    };
    // GRID and TIFF both write GeoTIFF; GRID differs only in that its file name goes through
    // GridDatasetFileName.
    static const Format kFormats[] = {{L"GRID", "GTiff", L""},      {L"TIFF", "GTiff", L".tif"},
                                      {L"IMAGINE", "HFA", L".img"}, {L"NITF", "NITF", L".ntf"},
                                      {L"PCIDSK", "PCIDSK", L".pix"}};
    const Format* f = nullptr;
    for (const auto& k : kFormats)
      if (kind == k.kind) f = &k;
    LONG type = -1;
    // An unknown format, a missing workspace or name, a failed type query or a workspace that is
    // not a file system all give E_INVALIDARG.
    if (!f || !ws || !name || !*name || FAILED(ws->get_Type(&type)) || type != kWorkspaceFileSystem)
      return E_INVALIDARG;
    std::wstring file = BstrToWstring(name);
    if (f->kind == std::wstring(L"GRID")) file = GridDatasetFileName(file);
    const std::string path =
        (std::filesystem::path(WorkspaceFolder(ws)) / ToUtf8(file)).string();
    analysis::MosaicOptions options;
    options.format = f->driver;
    // Statistics the copy gathered go with the open dataset: its first band need not be read
    // again for them.
    std::optional<CellStatistics> statistics;
    // The callback captures a local by reference, so it is used only within this call.
    options.statistics = [&statistics](const CellStatistics& s) { statistics = s; };
    std::string error;
    VELK_TRY
    HRESULT hr = WriteCollectionMosaic(this, path, options, &error);
    if (FAILED(hr)) return hr;
    ComPtr<IRasterDataset> out;
    hr = OpenRasterFile(path, ws, out.put());
    if (FAILED(hr)) return hr;
    ComPtr<IRaster> raster;
    // Storing statistics is best effort: a failed step leaves the dataset as written and the save
    // still succeeds.
    if (statistics && SUCCEEDED(out->CreateDefaultRaster(raster.put())))
      if (DatasetPtr handle = OpenRasterHandle(raster.get()))
        statistics->StoreIn(handle->get()->GetRasterBand(1));
    *saved = out.As<IUnknown>().Detach();
    return S_OK;
    VELK_CATCH
  }

  std::vector<ComPtr<IRaster>> rasters_;
  ComPtr<IEnvelope> extent_;
  bool keepCells_ = false;
  bool replace_ = false;
  LONG resampling_ = -1;
  ComPtr<IUnknown> tracker_;
  std::string lastFailure_;
};

}  // namespace

HRESULT WriteCollectionMosaic(IRasterCollection* collection, const std::string& output,
                              analysis::MosaicOptions options, std::string* error) {
  // CancelTracker and SetLastFailure belong only to this file's RasterCollection, so any other
  // implementation gives E_INVALIDARG.
  auto* self = dynamic_cast<RasterCollection*>(collection);
  if (!self) return E_INVALIDARG;
  LONG count = 0;
  collection->get_RasterCount(&count);
  // Returns before SetLastFailure, so an earlier failure text stays.
  if (count == 0) return E_DATA_NOT_FOUND;
  std::vector<std::string> files;
  // The rasters are read as the collection holds them open, when every one is: none is opened
  // again.
  std::vector<DatasetPtr> held;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IRaster> r;
    collection->get_Raster(i, r.put());
    const std::string path = RasterPath(r.get());
    if (path.empty()) return E_DATA_NOT_FOUND;
    files.push_back(path);
    if (DatasetPtr open = OpenRasterHandle(r.get())) held.push_back(std::move(open));
  }
  // options.opened is filled only when every raster has an open handle, so when filled it lines up
  // one to one with files.
  if (held.size() == files.size())
    for (const auto& h : held) options.opened.push_back(h->get());
  ComPtr<IEnvelope> extent;
  collection->get_Extent(extent.put());
  if (extent) {
    // The region in the rasters' own system: the grid is cut, never warped.
    ComPtr<ISpatialReference> own = FirstRasterReference(collection);
    ComPtr<ISpatialReference> given;
    extent->get_SpatialReference(given.put());
    VARIANT_BOOL same = VARIANT_TRUE;
    // Reprojected only when both systems are known and differ; otherwise the coordinates are taken
    // as they stand.
    if (own && given && SUCCEEDED(own->IsSame(given.get(), &same)) && !same)
      Check(extent->Project(own.get()));
    analysis::MosaicBounds b{};
    Check(extent->QueryCoords(&b.xmin, &b.ymin, &b.xmax, &b.ymax));
    options.bounds = b;
  }
  options.firstBandOnly = false;
  VARIANT_BOOL replace = VARIANT_FALSE;
  self->get_Replace(&replace);
  options.replace = replace != VARIANT_FALSE;
  bool cancelled = false;
  IUnknown* tracker = self->CancelTracker();
  if (tracker) {
    // The fraction done is ignored; each report asks the tracker, and cancelled keeps the last
    // answer so that a failure after a stop gives E_ABORT.
    options.progress = [tracker, &cancelled](double) {
      cancelled = !KeepGoing(tracker);
      return !cancelled;
    };
  }
  std::string reason = analysis::MosaicRasters(files, output, options);
  // Recorded even when empty, so a success clears an earlier failure text.
  self->SetLastFailure(reason);
  if (error) *error = reason;
  if (reason.empty()) return S_OK;
  return cancelled ? E_ABORT : E_DATA_WRITE_FAILED;
}

HRESULT CreateRasterCollectionObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RasterCollection>(outer, riid, ppv);
}

}  // namespace velk::host

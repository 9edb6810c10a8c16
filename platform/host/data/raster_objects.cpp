/*
 * Puts COM objects over an open GDAL raster: a dataset object, a default raster over it, one
 * object per band, and a surface that samples elevations from one band. The dataset, raster and
 * band objects share one DatasetPtr, so once Delete closes it they all see a closed dataset. Grid
 * reads size, geotransform, its inverse and spatial reference from GDAL each time it is built, and
 * PropsImpl gives raster and band objects the same property code by calling the derived class's
 * Handle and BandNumber. IRasterBandData is how the surface and OpenRasterHandle reach the GDAL
 * handle behind a raster or band, and OpenRasterFile creates the dataset object.
 */
#include "platform/host/data/raster_objects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <filesystem>
#include <vector>
#include <unistd.h>

#include <gdal_priv.h>

#include "platform/com/out_param.h"
#include "platform/com/text.h"
#include "platform/host/analysis/band_statistics.h"
#include "platform/host/analysis/sight_line.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/gdal_dataset_handle.h"
#include "platform/host/data/surface_sight_line.h"
#include "platform/host/data/workspace_objects.h"
#include "platform/host/formats/gdal_drivers.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/geometry/geometry_data.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/geometry/spatial_reference_data.h"

namespace velk::host {

namespace {

// Gives out self as Base, reached through Via so that a Base inherited along several paths
// resolves to one, and AddRefs it as QueryInterface must; for any other IID it returns false and
// leaves ppv alone.
template <class Base, class Via, class Self>
bool Answer(Self* self, REFIID riid, void** ppv) {
  if (riid != IidOf<Base>()) return false;
  *ppv = static_cast<Base*>(static_cast<Via*>(self));
  static_cast<IUnknown*>(*ppv)->AddRef();
  return true;
}

// Placement of a GDAL raster: size, geotransform, reference, no-data of a band.
struct Grid {
  int width = 0;
  int height = 0;
  double gt[6] = {0, 1, 0, 0, 0, -1};
  double inv[6] = {0, 1, 0, 0, 0, -1};
  ComPtr<ISpatialReference> sr;

  explicit Grid(GDALDataset* ds) {
    width = ds->GetRasterXSize();
    height = ds->GetRasterYSize();
    // A raster without a geotransform is placed with one-unit cells, origin at 0,0 and rows
    // running toward negative y.
    if (ds->GetGeoTransform(gt) != CE_None) {
      gt[0] = 0;
      gt[1] = 1;
      gt[2] = 0;
      gt[3] = 0;
      gt[4] = 0;
      gt[5] = -1;
    }
    if (!GDALInvGeoTransform(gt, inv)) {
      inv[0] = inv[2] = inv[3] = inv[4] = 0;
      inv[1] = inv[5] = 0;
    }
    sr = WrapSrs(ds->GetSpatialRef());
  }
  // Transforms the four corner points (column 0 or width, row 0 or height) and takes their
  // bounding box, so a rotated grid still gets an envelope that encloses it. Example: gt {100, 10,
  // 0, 500, 0, -10} on 3 x 2 cells gives x 100..130 and y 480..500.
  void Extent(double& x0, double& y0, double& x1, double& y1) const {
    double xs[4], ys[4];
    int k = 0;
    for (int r : {0, height})
      for (int c : {0, width}) {
        xs[k] = gt[0] + c * gt[1] + r * gt[2];
        ys[k] = gt[3] + c * gt[4] + r * gt[5];
        ++k;
      }
    x0 = std::min(std::min(xs[0], xs[1]), std::min(xs[2], xs[3]));
    x1 = std::max(std::max(xs[0], xs[1]), std::max(xs[2], xs[3]));
    y0 = std::min(std::min(ys[0], ys[1]), std::min(ys[2], ys[3]));
    y1 = std::max(std::max(ys[0], ys[1]), std::max(ys[2], ys[3]));
  }
  // The cell holding the location; false outside the raster.
  bool Cell(double x, double y, int& col, int& row) const {
    // Fractional pixel coordinates via the inverse. With the example above, x 125 and y 485 give
    // px 2.5 and py 1.5, so column 2, row 1; a point on the right or bottom raster edge (px ==
    // width) falls outside.
    double px = inv[0] + x * inv[1] + y * inv[2];
    double py = inv[3] + x * inv[4] + y * inv[5];
    // NaN or infinite coordinates are never placed in a cell.
    if (!std::isfinite(px) || !std::isfinite(py)) return false;
    double fc = std::floor(px), fr = std::floor(py);
    if (fc < 0 || fr < 0 || fc >= width || fr >= height) return false;
    col = static_cast<int>(fc);
    row = static_cast<int>(fr);
    return true;
  }
};

// Any other GDAL type, such as the complex ones, becomes kPixelUnknown.
LONG PixelTypeOf(GDALDataType t) {
  switch (t) {
    case GDT_Byte: return kPixelU8;
    case GDT_Int16: return kPixelS16;
    case GDT_UInt16: return kPixelU16;
    case GDT_Int32: return kPixelS32;
    case GDT_UInt32: return kPixelU32;
    case GDT_Float32: return kPixelFloat;
    case GDT_Float64: return kPixelDouble;
    default: return kPixelUnknown;
  }
}

// Props shared by the raster and the band objects (band 1 stands for the raster).
template <class Derived>
class PropsImpl {
 public:
  // Each property is read from the live dataset; nothing is cached.
  HRESULT PropsWidth(LONG* v) {
    return Out(v, Ds()->GetRasterXSize());
  }
  HRESULT PropsHeight(LONG* v) {
    return Out(v, Ds()->GetRasterYSize());
  }
  HRESULT PropsExtent(IEnvelope** extent) {
    if (!extent) return E_POINTER;
    *extent = nullptr;
    VELK_TRY
    Grid g(Ds());
    double x0, y0, x1, y1;
    g.Extent(x0, y0, x1, y1);
    *extent = NewEnvelope(x0, y0, x1, y1, g.sr.get()).Detach();
    return S_OK;
    VELK_CATCH
  }
  HRESULT PropsReference(ISpatialReference** sr) {
    if (!sr) return E_POINTER;
    VELK_TRY
    *sr = WrapSrs(Ds()->GetSpatialRef()).Detach();
    return S_OK;
    VELK_CATCH
  }
  // The lengths of the column and row step vectors, so a rotated grid keeps its true cell size and
  // a north-up gt[5] of -10 gives a positive cy of 10.
  HRESULT PropsCellSize(double* cx, double* cy) {
    if (!cx || !cy) return E_POINTER;
    Grid g(Ds());
    *cx = std::hypot(g.gt[1], g.gt[4]);
    *cy = std::hypot(g.gt[2], g.gt[5]);
    return S_OK;
  }
  HRESULT PropsNoData(VARIANT* value) {
    if (!value) return E_POINTER;
    // The value stays VT_EMPTY when the band has no no-data value.
    VariantInit(value);
    int has = FALSE;
    double nd = Band()->GetNoDataValue(&has);
    if (has) {
      value->vt = VT_R8;
      value->dblVal = nd;
    }
    return S_OK;
  }
  HRESULT PropsPixelType(LONG* type) {
    return Out(type, PixelTypeOf(Band()->GetRasterDataType()));
  }

 private:
  // The derived class must provide Handle() and BandNumber(); the raster object answers band 1.
  GDALDataset* Ds() { return static_cast<Derived*>(this)->Handle()->get(); }
  GDALRasterBand* Band() { return Ds()->GetRasterBand(static_cast<Derived*>(this)->BandNumber()); }
};

#define VELK_RASTER_PROPS                                                                      \
  HRESULT get_Width(LONG* v) override { return PropsWidth(v); }                                \
  HRESULT get_Height(LONG* v) override { return PropsHeight(v); }                              \
  HRESULT get_Extent(IEnvelope** e) override { return PropsExtent(e); }                        \
  HRESULT get_SpatialReference(ISpatialReference** sr) override { return PropsReference(sr); } \
  HRESULT QueryCellSize(double* cx, double* cy) override { return PropsCellSize(cx, cy); }     \
  HRESULT get_NoDataValue(VARIANT* v) override { return PropsNoData(v); }                      \
  HRESULT get_PixelType(LONG* t) override { return PropsPixelType(t); }

// A fixed copy of one band's statistics at the moment they were asked for.
class RasterStatisticsObject : public ComObjectRoot<RasterStatisticsObject, IRasterStatistics> {
 public:
  void Init(double mn, double mx, double mean, double sd) {
    min_ = mn;
    max_ = mx;
    mean_ = mean;
    sd_ = sd;
  }
  HRESULT get_Minimum(double* v) override { return Out(v, min_); }
  HRESULT get_Maximum(double* v) override { return Out(v, max_); }
  HRESULT get_Mean(double* v) override { return Out(v, mean_); }
  HRESULT get_StandardDeviation(double* v) override { return Out(v, sd_); }

 private:
  double min_ = 0, max_ = 0, mean_ = 0, sd_ = 0;
};

// Platform-internal: the GDAL band behind a band object.
struct IRasterBandData : IUnknown {
  // Lets code holding only an interface reach the shared handle and GDAL's 1-based band number.
  VELK_INTERFACE_ID("{0DC8F6EA-8A6F-42C8-8679-92A0208164ED}")
  virtual const DatasetPtr& Handle() = 0;
  virtual int BandNumber() = 0;
};

// A band is also a one-band raster and a geodataset of its own (its extent and spatial
// reference are those of IRasterProps).
class RasterBandObject : public ComObjectRoot<RasterBandObject, IRasterBand, IRasterProps,
                                              IRasterBandData, IRaster, IGeoDataset>,
                         public PropsImpl<RasterBandObject> {
 public:
  using IRasterBand::QueryInterface;
  // band is GDAL's 1-based number; the handle is shared with the dataset and every other band
  // object.
  void Init(DatasetPtr handle, int band, IRasterDataset* dataset) {
    handle_ = std::move(handle);
    band_ = band;
    dataset_ = dataset;
  }
  const DatasetPtr& Handle() override { return handle_; }
  int BandNumber() override { return band_; }
  VELK_RASTER_PROPS

  HRESULT get_Statistics(IRasterStatistics** stats) override {
    if (!stats) return E_POINTER;
    *stats = nullptr;
    // Statistics are worked out once per band object and reused on later calls.
    if (!statsKnown_) {
      GDALRasterBand* b = handle_->get()->GetRasterBand(band_);
      // Statistics stored with the raster (the analysis operators store theirs) are taken as
      // they are.
      CPLErr err =
          Quietly([&] { return b->GetStatistics(FALSE, FALSE, &min_, &max_, &mean_, &sd_); });
      // Else every cell is read, on every core, and the statistics are kept with the open
      // raster; a band masked otherwise than by its no-data value is left to GDAL.
      CellStatistics cells;
      if (err != CE_None && GatherBandStatistics(handle_->get(), band_, cells)) {
        if (cells.count == 0) return E_FAIL;  // no valid cell
        cells.StoreIn(b);
        min_ = cells.minimum;
        max_ = cells.maximum;
        mean_ = cells.Mean();
        sd_ = cells.Deviation();
        err = CE_None;
      }
      // With neither stored nor gathered statistics, GDAL reads the whole band (not approximated);
      // a failure here, as with an all-no-data band, gives E_FAIL.
      if (err != CE_None)
        err = Quietly([&] {
          return b->ComputeStatistics(FALSE, &min_, &max_, &mean_, &sd_, nullptr, nullptr);
        });
      if (err != CE_None) return E_FAIL;  // no valid cell
      statsKnown_ = true;
    }
    // Each call returns a fresh object holding the cached values.
    ComObject<RasterStatisticsObject>* s = nullptr;
    HRESULT hr = ComObject<RasterStatisticsObject>::Create(&s);
    if (FAILED(hr)) return hr;
    s->Init(min_, max_, mean_, sd_);
    *stats = s;
    return S_OK;
  }
  HRESULT get_RasterDataset(IRasterDataset** dataset) override { return dataset_.CopyTo(dataset); }
  // values must hold columns * rows doubles in row order, read as doubles whatever the band's
  // type; a 4 x 3 window fills values[r * 4 + c]. The window must lie wholly inside the raster,
  // and cells equal to the no-data value come back as NaN.
  HRESULT ReadBlock(LONG column, LONG row, LONG columns, LONG rows, double* values) override {
    if (!values) return E_POINTER;
    GDALDataset* ds = handle_->get();
    if (column < 0 || row < 0 || columns <= 0 || rows <= 0 ||
        column + columns > ds->GetRasterXSize() || row + rows > ds->GetRasterYSize())
      return E_INVALIDARG;
    GDALRasterBand* b = ds->GetRasterBand(band_);
    const CPLErr err = Quietly([&] {
      return b->RasterIO(GF_Read, column, row, columns, rows, values, columns, rows, GDT_Float64, 0,
                         0, nullptr);
    });
    if (err != CE_None) return E_DATA_UNREADABLE;
    int has = FALSE;
    double nd = b->GetNoDataValue(&has);
    if (has) {
      // The count is multiplied in size_t so large windows do not overflow int.
      std::size_t n = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
      for (std::size_t i = 0; i < n; ++i)
        if (values[i] == nd) values[i] = kNaN;
    }
    return S_OK;
  }

 private:
  DatasetPtr handle_;
  int band_ = 1;
  ComPtr<IRasterDataset> dataset_;
  bool statsKnown_ = false;
  double min_ = 0, max_ = 0, mean_ = 0, sd_ = 0;
};

// index is zero-based here and becomes GDAL's band number index + 1; every band object shares the
// caller's handle and so sees the same open dataset.
template <class Self>
HRESULT BandItem(Self* self, const DatasetPtr& handle, IRasterDataset* dataset, LONG index,
                 IRasterBand** band) {
  (void)self;
  if (!band) return E_POINTER;
  *band = nullptr;
  if (index < 0 || index >= handle->get()->GetRasterCount()) return E_INVALIDARG;
  ComObject<RasterBandObject>* b = nullptr;
  HRESULT hr = ComObject<RasterBandObject>::Create(&b);
  if (FAILED(hr)) return hr;
  b->Init(handle, index + 1, dataset);
  *band = b;
  return S_OK;
}

// The default raster of a dataset: its properties describe band 1, its band collection is all of
// the dataset's bands, and its resampling mode is only stored here for callers that read it.
class RasterObject
    : public ComObjectRoot<RasterObject, IRaster, IRasterProps, IRasterBandCollection,
                           IRasterResampling, IGeoDataset, IRasterBandData>,
      public PropsImpl<RasterObject> {
 public:
  using IRaster::QueryInterface;
  HRESULT get_ResamplingMode(LONG* mode) override { return Out(mode, resampling_); }
  HRESULT put_ResamplingMode(LONG mode) override {
    // Relies on the modes from nearest to cubic being consecutive values.
    if (mode < kRasterResampleNearest || mode > kRasterResampleCubic) return E_INVALIDARG;
    resampling_ = mode;
    return S_OK;
  }
  void Init(DatasetPtr handle, IRasterDataset* dataset) {
    handle_ = std::move(handle);
    dataset_ = dataset;
  }
  const DatasetPtr& Handle() override { return handle_; }
  int BandNumber() override { return 1; }
  VELK_RASTER_PROPS
  HRESULT get_RasterDataset(IRasterDataset** dataset) override { return dataset_.CopyTo(dataset); }
  HRESULT get_Count(LONG* count) override {
    return Out(count, handle_->get()->GetRasterCount());
  }
  HRESULT Item(LONG index, IRasterBand** band) override {
    return BandItem(this, handle_, dataset_.get(), index, band);
  }

 private:
  DatasetPtr handle_;
  ComPtr<IRasterDataset> dataset_;
  LONG resampling_ = kRasterResampleNearest;
};

// Owns the handle that the rasters and bands it creates share; most methods check handle_->get()
// because Delete closes the handle while the object lives on.
class RasterDatasetObject
    : public ComObjectRoot<RasterDatasetObject, IRasterDataset, IDataset, IGeoDataset,
                           IRasterBandCollection, ITemporaryDataset, ISaveAs> {
 public:
  using IRasterDataset::QueryInterface;
  void Init(DatasetPtr handle, IWorkspace* workspace, bool temporary) {
    handle_ = std::move(handle);
    workspace_ = workspace;
    temporary_ = temporary;
  }
  // ITemporaryDataset
  HRESULT get_IsTemporary(VARIANT_BOOL* temporary) override {
    return Out(temporary, ToVariantBool(temporary_));
  }
  // ISaveAs
  HRESULT SaveAs(BSTR name, IUnknown* workspace, BSTR format, IUnknown** saved) override {
    if (!saved) return E_POINTER;
    *saved = nullptr;
    if (!handle_->get()) return E_DATA_NOT_FOUND;
    const std::wstring kind = BstrToWstring(format);
    if (kind != L"GRID" && kind != L"TIFF") return E_INVALIDARG;
    auto ws = QueryAs<IWorkspace>(workspace);
    if (!ws || !name || !*name) return E_INVALIDARG;
    VELK_TRY
    Bstr folder;
    HRESULT hr = ws->get_PathName(&folder);
    if (FAILED(hr)) return hr;
    const std::string path = (std::filesystem::path(ToUtf8(BstrToWstring(folder.get()))) /
                              ToUtf8(GridDatasetFileName(BstrToWstring(name))))
                                 .string();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return E_DATA_WRITE_FAILED;
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (!gtiff) return E_DATA_WRITE_FAILED;
    bool ok = false;
    {
      const QuietGdalErrors quiet;
      // Clears the error state first so that CPLGetLastErrorType reports only this copy and its
      // flush.
      CPLErrorReset();
      GDALDatasetUniquePtr copy(
          gtiff->CreateCopy(path.c_str(), handle_->get(), FALSE, nullptr, nullptr, nullptr));
      ok = copy != nullptr;
      if (copy) {
        // Flushing before the check lets errors from writing cached blocks count as failure.
        copy->FlushCache();
        ok = CPLGetLastErrorType() != CE_Failure;
      }
      // The copy is closed before it is deleted on failure or reopened on success.
      copy.reset();
      if (!ok) gtiff->Delete(path.c_str());
    }
    if (!ok) {
      // Removes whatever the driver's Delete left; ec keeps this from throwing.
      std::filesystem::remove(path, ec);
      return E_DATA_WRITE_FAILED;
    }
    ComPtr<IRasterDataset> out;
    hr = OpenRasterFile(path, ws.get(), out.put());
    if (FAILED(hr)) return hr;
    *saved = out.As<IUnknown>().Detach();
    return S_OK;
    VELK_CATCH
  }
  HRESULT get_Format(BSTR* format) override {
    if (!format) return E_POINTER;
    if (!handle_->get()) return E_DATA_NOT_FOUND;
    *format = AllocBstr(FromUtf8(handle_->get()->GetDriver()->GetDescription()));
    return S_OK;
  }
  HRESULT get_CompleteName(BSTR* path) override {
    return OutText(path, FromUtf8(handle_->path()));
  }
  HRESULT CreateDefaultRaster(IRaster** raster) override {
    if (!raster) return E_POINTER;
    *raster = nullptr;
    if (!handle_->get()) return E_DATA_NOT_FOUND;
    ComObject<RasterObject>* r = nullptr;
    HRESULT hr = ComObject<RasterObject>::Create(&r);
    if (FAILED(hr)) return hr;
    // The raster shares this dataset's handle and keeps a reference to this object for
    // get_RasterDataset.
    r->Init(handle_, this);
    *raster = r;
    return S_OK;
  }
  // IDataset
  HRESULT get_Name(BSTR* name) override {
    // The file-name part of the stored path; it stays available after Delete.
    return OutText(name, FromUtf8(std::filesystem::path(handle_->path()).filename().string()));
  }
  HRESULT get_Type(LONG* type) override { return Out(type, kDatasetRasterDataset); }
  HRESULT get_Workspace(IWorkspace** workspace) override { return workspace_.CopyTo(workspace); }
  HRESULT get_FullName(IName** name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    VELK_TRY
    std::filesystem::path p(handle_->path());
    *name =
        RasterDatasetFullName(FromUtf8(p.parent_path().string()), FromUtf8(p.filename().string()))
            .Detach();
    return S_OK;
    VELK_CATCH
  }
  // Judged by write access to the folder holding the dataset, not to the file itself.
  HRESULT CanDelete(VARIANT_BOOL* can) override {
    return Out(can, ToVariantBool(
        handle_->get() &&
        access(std::filesystem::path(handle_->path()).parent_path().c_str(), W_OK) == 0));
  }
  HRESULT Delete() override {
    if (!handle_->get()) return E_DATA_NOT_FOUND;
    // The driver and path are taken before Close, since after it the handle no longer reaches
    // them.
    GDALDriver* driver = handle_->get()->GetDriver();
    std::string path = handle_->path();
    handle_->Close();  // bands and rasters of this dataset are unusable from here on
    const CPLErr err = Quietly([&] { return driver->Delete(path.c_str()); });
    return err == CE_None ? S_OK : E_DATA_WRITE_FAILED;
  }
  // Renaming is not supported: CanRename is always false and Rename returns E_NOTIMPL.
  HRESULT CanRename(VARIANT_BOOL* can) override { return Out(can, VARIANT_FALSE); }
  HRESULT Rename(BSTR) override { return E_NOTIMPL; }
  // IGeoDataset (IRasterDataset and IDataset share no method of it)
  HRESULT get_SpatialReference(ISpatialReference** sr) override {
    if (!sr) return E_POINTER;
    if (!handle_->get()) return E_DATA_NOT_FOUND;
    VELK_TRY
    *sr = WrapSrs(handle_->get()->GetSpatialRef()).Detach();
    return S_OK;
    VELK_CATCH
  }
  HRESULT get_Extent(IEnvelope** extent) override {
    if (!extent) return E_POINTER;
    *extent = nullptr;
    if (!handle_->get()) return E_DATA_NOT_FOUND;
    VELK_TRY
    Grid g(handle_->get());
    double x0, y0, x1, y1;
    g.Extent(x0, y0, x1, y1);
    *extent = NewEnvelope(x0, y0, x1, y1, g.sr.get()).Detach();
    return S_OK;
    VELK_CATCH
  }
  // IRasterBandCollection
  HRESULT get_Count(LONG* count) override {
    // Zero bands once the dataset has been deleted.
    return Out(count, handle_->get() ? handle_->get()->GetRasterCount() : 0);
  }
  HRESULT Item(LONG index, IRasterBand** band) override {
    if (!handle_->get()) return E_DATA_NOT_FOUND;
    return BandItem(this, handle_, this, index, band);
  }

 private:
  DatasetPtr handle_;
  ComPtr<IWorkspace> workspace_;
  bool temporary_ = false;
};

// An elevation surface over one band. putref_RasterBand captures the band's grid and no-data value
// once; until a band is set, or after a null one clears it, the surface calls return E_FAIL.
class RasterSurfaceObject : public ComObjectRoot<RasterSurfaceObject, ISurface, IRasterSurface> {
 public:
  using ISurface::QueryInterface;
  HRESULT get_RasterBand(IRasterBand** band) override { return band_.CopyTo(band); }
  HRESULT putref_RasterBand(IRasterBand* band) override {
    auto data = QueryAs<IRasterBandData>(band);
    // Only band and raster objects of this file are accepted, as the surface needs the GDAL handle
    // behind them.
    if (band && !data) return E_INVALIDARG;
    band_ = band;
    handle_ = data ? data->Handle() : nullptr;
    bandNumber_ = data ? data->BandNumber() : 0;
    grid_.reset();
    if (handle_ && handle_->get()) {
      grid_ = std::make_unique<Grid>(handle_->get());
      GDALRasterBand* b = handle_->get()->GetRasterBand(bandNumber_);
      int has = FALSE;
      noData_ = b->GetNoDataValue(&has);
      hasNoData_ = has != 0;
    }
    return S_OK;
  }

  // A point in another known spatial reference is projected into the raster's; when either
  // reference is unknown the coordinates are used as given. An empty point gives NaN with S_OK;
  // anything but a point gives E_POINTER.
  HRESULT GetElevation(IPoint* point, double* z) override {
    if (!z) return E_POINTER;
    *z = kNaN;
    GeomData* d = DataOf(point);
    if (!d || d->type != kGeometryPoint) return E_POINTER;
    if (!grid_) return E_FAIL;
    if (d->IsEmpty()) return S_OK;
    double x = d->parts[0][0].x, y = d->parts[0][0].y;
    if (SrsOf(d->sr.get()) && SrsOf(grid_->sr.get()) &&
        !SameReference(d->sr.get(), grid_->sr.get())) {
      std::vector<double> xs{x}, ys{y};
      if (!TransformXY(d->sr.get(), grid_->sr.get(), xs, ys))
        return S_OK;  // cannot be placed: no elevation
      x = xs[0];
      y = ys[0];
    }
    return GetElevationAt(x, y, z);
  }
  HRESULT GetElevationAt(double x, double y, double* z) override {
    if (!z) return E_POINTER;
    *z = kNaN;
    if (!grid_) return E_FAIL;
    int col = 0, row = 0;
    // Outside the raster the result is NaN with S_OK.
    if (!grid_->Cell(x, y, col, row)) return S_OK;
    // Interpolated between the cell centres around the place, as the surface's line of sight
    // samples the ground: the 2 x 2 cells around it (fewer at the raster's edge).
    const analysis::GridPlace place{grid_->inv[0] + x * grid_->inv[1] + y * grid_->inv[2] - 0.5,
                                    grid_->inv[3] + x * grid_->inv[4] + y * grid_->inv[5] - 0.5};
    const int c0 = std::max(0, static_cast<int>(std::floor(place.column)));
    const int r0 = std::max(0, static_cast<int>(std::floor(place.row)));
    // Subtracting 0.5 puts cell centres on whole numbers. Example: px 2.5 and py 1.5 give place
    // 2.0, 1.0, so columns 2..3 and rows 1..2 are read; at px 0.2 the place is -0.3 and only
    // column 0 is read.
    const int c1 = std::min(grid_->width - 1, static_cast<int>(std::floor(place.column)) + 1);
    const int r1 = std::min(grid_->height - 1, static_cast<int>(std::floor(place.row)) + 1);
    // Up to 2 x 2 values, packed as columns by rows; unread entries stay zero.
    float cells[4] = {};
    const int columns = c1 - c0 + 1, rows = r1 - r0 + 1;
    GDALRasterBand* b = handle_->get()->GetRasterBand(bandNumber_);
    const CPLErr err = Quietly([&] {
      return b->RasterIO(GF_Read, c0, r0, columns, rows, cells, columns, rows, GDT_Float32, 0, 0,
                         nullptr);
    });
    if (err != CE_None) return E_DATA_UNREADABLE;
    // The no-data value is cast to float to compare it with cells read as Float32.
    for (float& v : cells)
      if (hasNoData_ && v == static_cast<float>(noData_))
        v = std::numeric_limits<float>::quiet_NaN();
    // Cells of size 1 in pixel units, with the place shifted to the window's own origin.
    const analysis::GridView<float> window{cells, columns, rows, 1.0, 1.0, std::nullopt};
    const double v = analysis::InterpolateAt(window, {place.column - c0, place.row - r0});
    if (std::isnan(v)) return S_OK;
    *z = v * zFactor_;
    return S_OK;
  }
  HRESULT IsVoidZ(double z, VARIANT_BOOL* isVoid) override {
    // NaN is the void marker GetElevation and GetElevationAt return.
    return Out(isVoid, ToVariantBool(std::isnan(z)));
  }
  HRESULT get_ZFactor(double* f) override { return Out(f, zFactor_); }
  HRESULT put_ZFactor(double f) override {
    if (!std::isfinite(f)) return E_INVALIDARG;
    zFactor_ = f;
    return S_OK;
  }
  HRESULT get_Extent(IEnvelope** extent) override {
    if (!extent) return E_POINTER;
    *extent = nullptr;
    if (!grid_) return E_FAIL;
    VELK_TRY
    double x0, y0, x1, y1;
    grid_->Extent(x0, y0, x1, y1);
    *extent = NewEnvelope(x0, y0, x1, y1, grid_->sr.get()).Detach();
    return S_OK;
    VELK_CATCH
  }
  HRESULT get_Domain(IPolygon** domain) override {
    if (!domain) return E_POINTER;
    *domain = nullptr;
    if (!grid_) return E_FAIL;
    VELK_TRY
    double x0, y0, x1, y1;
    grid_->Extent(x0, y0, x1, y1);
    GeomData d;
    d.type = kGeometryPolygon;
    // The extent's rectangle as a closed ring (first vertex repeated), not the outline of valid
    // cells.
    d.parts = {{Vertex{x0, y0}, Vertex{x0, y1}, Vertex{x1, y1}, Vertex{x1, y0}, Vertex{x0, y0}}};
    d.sr = grid_->sr;
    ComPtr<IGeometry> g = MakeGeometry(std::move(d));
    return g->QueryInterface(IidOf<IPolygon>(), reinterpret_cast<void**>(domain));
    VELK_CATCH
  }
  HRESULT get_SpatialReference(ISpatialReference** sr) override {
    if (!sr) return E_POINTER;
    *sr = nullptr;
    if (!grid_) return E_FAIL;
    return grid_->sr.CopyTo(sr);
  }
  HRESULT get_CanDoCurvature(VARIANT_BOOL* can) override {
    // True only with a band set and ground units that SurfaceKnowsGroundUnits accepts.
    return Out(can, ToVariantBool(grid_ && SurfaceKnowsGroundUnits(Band())));
  }
  HRESULT GetLineOfSight(IPoint* observer, IPoint* target, IPoint** obstruction,
                         IPolyline** visibleLines, IPolyline** invisibleLines,
                         VARIANT_BOOL* targetIsVisible, VARIANT_BOOL applyCurvature,
                         VARIANT_BOOL applyRefraction, VARIANT* refractionFactor) override {
    VELK_TRY
    return SurfaceLineOfSight(Band(), observer, target, obstruction, visibleLines, invisibleLines,
                              targetIsVisible, applyCurvature, applyRefraction, refractionFactor);
    VELK_CATCH
  }
  HRESULT InterpolateShape(IGeometry* shape, IGeometry** result, VARIANT* stepSize) override {
    VELK_TRY
    return SurfaceInterpolateShape(Band(), shape, result, stepSize);
    VELK_CATCH
  }

 private:
  // A plain description of the band for the shared line-of-sight and interpolation helpers; with
  // no band set it returns a default SurfaceBand.
  SurfaceBand Band() const {
    SurfaceBand b;
    if (!grid_) return b;
    b.band = handle_->get()->GetRasterBand(bandNumber_);
    b.width = grid_->width;
    b.height = grid_->height;
    b.gt = grid_->gt;
    b.inv = grid_->inv;
    b.sr = grid_->sr.get();
    if (hasNoData_) b.noData = noData_;
    b.zFactor = zFactor_;
    return b;
  }

  ComPtr<IRasterBand> band_;
  DatasetPtr handle_;
  int bandNumber_ = 0;
  std::unique_ptr<Grid> grid_;
  double noData_ = 0;
  bool hasNoData_ = false;
  double zFactor_ = 1.0;
};

}  // namespace

// The handle behind any raster or band object of this file; null for other objects or a dataset
// already deleted.
DatasetPtr OpenRasterHandle(IUnknown* raster) {
  auto data = QueryAs<IRasterBandData>(raster);
  if (!data || !data->Handle() || !data->Handle()->get()) return nullptr;
  return data->Handle();
}

// Turns GDAL's open outcome into an HRESULT; a file GDAL opens but that has no band counts as
// unreadable. temporary is only reported through ITemporaryDataset.
HRESULT OpenRasterFile(const std::string& path, IWorkspace* workspace, IRasterDataset** dataset,
                       bool temporary) {
  if (!dataset) return E_POINTER;
  *dataset = nullptr;
  DatasetPtr handle;
  OpenResult r = OpenGdalDataset(path, DataKind::kRaster, handle);
  if (r == OpenResult::kMissing) return E_DATA_NOT_FOUND;
  if (r == OpenResult::kNotAFile) return E_DATA_NOT_A_FILE;
  if (r != OpenResult::kOk || handle->get()->GetRasterCount() < 1) return E_DATA_UNREADABLE;
  ComObject<RasterDatasetObject>* d = nullptr;
  HRESULT hr = ComObject<RasterDatasetObject>::Create(&d);
  if (FAILED(hr)) return hr;
  d->Init(std::move(handle), workspace, temporary);
  *dataset = d;
  return S_OK;
}

HRESULT CreateRasterSurfaceObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RasterSurfaceObject>(outer, riid, ppv);
}

}  // namespace velk::host

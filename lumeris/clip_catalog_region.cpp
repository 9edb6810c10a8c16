/*
 * Builds one raster of a region from the catalog rasters under it and saves it as GRID in a
 * folder. ClipCatalogRegion searches the catalog layer's table for shown rows whose footprints
 * meet the envelope. It searches again a turn of the earth away when a geographic envelope crosses
 * ±180. Each row's raster is opened through RowRasters, which keeps one raster workspace per
 * folder, and appended to a collection. The collection's extent is the envelope in the target
 * reference: an azimuthal equidistant one at the region's centre, or the table's own. Thrown host
 * errors after VELK_TRY end at VELK_CATCH.
 */
#include "lumeris/clip_catalog_region.h"

#include <filesystem>
#include <map>

#include "common/wgs84_system.h"
#include "platform/com/text.h"
#include "platform/com/variant.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/raster_collection.h"
#include "platform/host/data/table.h"
#include "platform/host/data/workspace.h"
#include "platform/host/display/raster_catalog_layer.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/registry/host_object_creation.h"

namespace velk::lumeris {

namespace {


// The envelope's centre in geographic degrees.
ComPtr<IPoint> CentreInDegrees(IEnvelope* envelope) {
  ComPtr<IPoint> centre;
  Check(envelope->get_Center(centre.put()));
  if (!centre) ThrowComError(E_POINTER);
  ComPtr<ISpatialReference> sr;
  centre->get_SpatialReference(sr.put());
  // Only a projected reference is projected to WGS84; a geographic or missing one leaves the
  // centre's coordinates as they are.
  if (QueryAs<IProjectedCoordinateSystem>(sr.get())) {
    Check(centre->Project(MakeWgs84().get()));
  }
  return centre;
}

// The projection is centred on the point's longitude and latitude, so distances and directions
// from the region's centre are true.
ComPtr<ISpatialReference> AzimuthalEquidistantAt(IPoint* centre) {
  auto factory = CreateHostObject<ISpatialReferenceFactory>(host::CLSID_SpatialReferenceFactory);
  ComPtr<IProjectedCoordinateSystem> pcs;
  Check(factory->CreateProjectedCoordinateSystem(kFactoryCodeWorldAzimuthalEquidistant, pcs.put()));
  double x = 0, y = 0;
  Check(centre->QueryCoords(&x, &y));
  Check(pcs->put_CentralMeridian(VARIANT_TRUE, x));
  Check(pcs->put_LatitudeOfOrigin(y));
  return pcs.As<ISpatialReference>();
}

// Opens the raster files of catalog rows through one raster workspace per folder.
class RowRasters {
 public:
  ComPtr<IRasterDataset> Open(const std::wstring& path) {
    const std::filesystem::path p(ToUtf8(path));
    const std::wstring folder = FromUtf8(p.parent_path().string());
    // A folder is opened at most once per RowRasters; a folder that failed to open stays cached as
    // a null entry and is not tried again.
    auto it = workspaces_.find(folder);
    if (it == workspaces_.end()) {
      ComPtr<IWorkspace> ws;
      factory_->OpenFromFile(Bstr(folder), nullptr, ws.put());
      it = workspaces_.emplace(folder, ws).first;
    }
    ComPtr<IRasterDataset> dataset;
    if (auto rasters = it->second.As<IRasterWorkspace>())
      rasters->OpenRasterDataset(Bstr(FromUtf8(p.filename().string())), dataset.put());
    return dataset;
  }

 private:
  ComPtr<IWorkspaceFactory> factory_ =
      CreateHostObject<IWorkspaceFactory>(host::CLSID_RasterWorkspaceFactory);
  std::map<std::wstring, ComPtr<IWorkspace>> workspaces_;
};

}  // namespace

HRESULT ClipCatalogRegion(IEnvelope* envelope, BSTR folder, BSTR name, VARIANT_BOOL reproject,
                          IUnknown* catalogObject, IUnknown* catalogLayer, IGeoDataset** geoDataset,
                          LONG rasterMode, const std::wstring& shown) {
  // The output is cleared first, so every failure path leaves *geoDataset null.
  if (!geoDataset) return E_POINTER;
  *geoDataset = nullptr;
  ComPtr<IUnknown> heldCatalog(catalogObject);
  VELK_TRY
  auto factory = CreateHostObject<IWorkspaceFactory>(host::CLSID_RasterWorkspaceFactory);
  ComPtr<IWorkspace> workspace;
  // The destination folder is checked before the envelope, so a bad folder gives E_INVALIDARG even
  // with a null envelope.
  if (FAILED(factory->OpenFromFile(folder, nullptr, workspace.put())) || !workspace)
    return E_INVALIDARG;
  if (!envelope) return E_INVALIDARG;
  ComPtr<IPoint> centre = CentreInDegrees(envelope);
  auto collection = CreateHostObject<IRasterCollection>(host::CLSID_RasterCollection);

  auto layer = RequireInterface<IRasterCatalogLayer>(catalogLayer);
  ComPtr<ITable> table;
  Check(layer->get_Table(table.put()));
  auto features = RequireInterface<IFeatureClass>(table.get());
  Bstr shapeField, pathField;
  Check(features->get_ShapeFieldName(&shapeField));
  Check(layer->get_RasterPathField(&pathField));
  LONG pathIndex = -1;
  Check(table->FindField(pathField, &pathIndex));
  // A layer whose raster path field is missing from its table throws E_POINTER.
  if (pathIndex < 0) ThrowComError(E_POINTER);

  ComPtr<ISpatialReference> envelopeSr;
  envelope->get_SpatialReference(envelopeSr.put());
  RowRasters rasters;
  // The rows whose footprints meet the region, their rasters appended to the collection.
  auto gather = [&](IEnvelope* region) {
    auto filter = CreateHostObject<ISpatialFilter>(host::CLSID_SpatialFilter);
    Check(filter->putref_Geometry(region));
    Check(filter->put_SpatialRel(kSpatialRelIntersects));
    Check(filter->put_GeometryField(shapeField));
    Check(filter->put_WhereClause(Bstr(shown)));
    // The where clause keeps to the rows currently shown. Geometries come back in the envelope's
    // reference, so the shifted region is compared in the same units.
    Check(filter->putref_OutputSpatialReference(envelopeSr.get()));
    ComPtr<ICursor> cursor;
    Check(table->Search(filter.get(), VARIANT_FALSE, cursor.put()));
    if (!cursor) ThrowComError(E_POINTER);
    ComPtr<IRow> row;
    while (cursor->NextRow(row.put()) == S_OK && row) {
      Variant value;
      // Rows whose path is not a string, or whose raster will not open, are skipped without
      // failing the clip.
      if (FAILED(row->get_Value(pathIndex, &value)) || value.vt != VT_BSTR) continue;
      ComPtr<IRasterDataset> dataset = rasters.Open(BstrToWstring(value.bstrVal));
      ComPtr<IRaster> raster;
      if (!dataset || FAILED(dataset->CreateDefaultRaster(raster.put())) || !raster) continue;
      // Bilinear is used only for elevation rasters being reprojected; every other case uses
      // nearest, so class values are never blended.
      if (auto resampling = raster.As<IRasterResampling>())
        resampling->put_ResamplingMode(rasterMode == kClipElevationRasters && reproject
                                           ? kRasterResampleBilinear
                                           : kRasterResampleNearest);
      Check(collection->Append(raster.get()));
    }
  };
  gather(envelope);
  // A region in degrees that runs on past 180 (or below -180) meets the cells on the far side
  // of the antimeridian there: they are searched where they lie, a turn of the earth away.
  if (QueryAs<IGeographicCoordinateSystem>(envelopeSr.get())) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    envelope->QueryCoords(&x0, &y0, &x1, &y1);
    // Example: x from 170 to 190 gives a turn of -360, so the second search covers -190 to -170
    // and meets cells from -180 to -170. Only one side is shifted; x1 above 180 is tested first.
    const double turn = x1 > 180.0 ? -360.0 : x0 < -180.0 ? 360.0 : 0.0;
    if (turn != 0.0) {
      auto beyond = CreateHostObject<IEnvelope>(host::CLSID_Envelope);
      Check(beyond->PutCoords(x0 + turn, y0, x1 + turn, y1));
      Check(beyond->put_SpatialReference(envelopeSr.get()));
      gather(beyond.get());
    }
  }

  // With no target reference, the extent is set in the envelope's own reference.
  ComPtr<ISpatialReference> target;
  if (reproject) {
    target = AzimuthalEquidistantAt(centre.get());
  } else {
    auto geo = RequireInterface<IGeoDataset>(table.get());
    Check(geo->get_SpatialReference(target.put()));
  }
  ComPtr<IEnvelope> extent;
  Check(envelope->get_Envelope(extent.put()));
  if (!extent) ThrowComError(E_POINTER);
  if (target) Check(extent->Project(target.get()));
  Check(collection->putref_Extent(extent.get()));

  ComPtr<IUnknown> saved;
  // A failed save returns its own HRESULT. On success, Detach passes the reference to the caller.
  HRESULT hr = RequireInterface<ISaveAs>(collection.get())
                   ->SaveAs(name, workspace.As<IUnknown>().get(), Bstr(L"GRID"), saved.put());
  if (FAILED(hr)) return hr;
  auto out = RequireInterface<IGeoDataset>(saved.get());
  *geoDataset = out.Detach();
  return S_OK;
  VELK_CATCH
}

}  // namespace velk::lumeris

/*
 * Turns a surface layer into a raster dataset and a layer that a surface run can read, on the grid
 * the caller asks for. Prepare chooses the path. A non-catalog layer kept on its own grid is used
 * as it is. A DTED catalog layer is clipped or saved as a GRID, then warped when asked. Another
 * raster layer is warped through its first band. Every dataset written along the way is recorded
 * in made by Keep, so DiscardPreparedSurface can delete them when preparation throws or the result
 * is dropped. failure tells why nothing usable came out.
 */
#include "corvane/framework/files/surface_preparation.h"

#include "corvane/framework/files/datasets.h"
#include "corvane/framework/files/raster_datasets.h"
#include "interfaces/zel_layer_interfaces.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/raster.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/host/operations/surface_analysis.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

bool HasReference(IGeoDataset* dataset) {
  ComPtr<ISpatialReference> sr;
  // A spatial reference counts only when its exported WKT text is not empty.
  if (!dataset || FAILED(dataset->get_SpatialReference(sr.put())) || !sr) return false;
  Bstr wkt;
  sr->ExportToWkt(&wkt);
  return !wkt.str().empty();
}

void Keep(PreparedSurface& out, IUnknown* written) {
  if (auto dataset = QueryAs<IDataset>(written)) out.made.push_back(dataset);
}

ComPtr<IWorkspace> WorkspaceOf(const SurfacePreparation& p) {
  // The caller's workspace is preferred. Without one, the work folder is opened again on each
  // call.
  if (p.workspace) return p.workspace;
  return QueryAs<IWorkspace>(OpenWorkspaceFromFolder(Bstr(p.workFolder)).get());
}

// The catalog layer's cells: its clip over the area, or its datasets saved as one grid.
ComPtr<IGeoDataset> CatalogCellsOf(const SurfacePreparation& p, const std::wstring& name,
                                   PreparedSurface& out) {
  if (p.catalogCells == CatalogCells::kClip) {
    auto helper = QueryAs<IInternalZelHelper>(p.surfaceLayer.get());
    // A clip needs the layer's internal helper and an area. The clip is reprojected unless the
    // caller keeps the layer's own grid.
    if (!helper || !p.area) return nullptr;
    const VARIANT_BOOL reproject = ToVariantBool(p.grid != SurfaceGrid::kOwn);
    ComPtr<IGeoDataset> clip;
    if (FAILED(helper->ClipRegion(p.area.get(), Bstr(p.workFolder), Bstr(name), reproject,
                                  clip.put())))
      return nullptr;
    Keep(out, clip.get());
    return clip;
  }
  // The rasters are only the selected datasets for kSelectedDatasets and all datasets otherwise,
  // both limited to the area. The result is null when nothing matches.
  auto rasters = GetRasterFromCatalogLayer(p.catalogCells == CatalogCells::kSelectedDatasets,
                                           p.surfaceLayer.get(), p.area.get());
  if (!rasters) return nullptr;
  auto workspace = WorkspaceOf(p);
  if (!workspace) return nullptr;
  ComPtr<IUnknown> saved;
  RequireInterface<ISaveAs>(rasters.get())
      ->SaveAs(Bstr(name), workspace.get(), Bstr(L"GRID"), saved.put());
  Keep(out, saved.get());
  return QueryAs<IGeoDataset>(saved.get());
}

// The source warped into the azimuthal equidistant grid over the area.
ComPtr<IGeoDataset> Warp(const SurfacePreparation& p, IGeoDataset* source, PreparedSurface& out) {
  // When a reference is required, the missing reference is recorded as its own failure, which
  // Prepare does not overwrite.
  if (p.requireReference && !HasReference(source)) {
    out.failure = SurfaceFailure::kNoReference;
    return nullptr;
  }
  auto workspace = WorkspaceOf(p);
  if (!workspace) return nullptr;
  auto op = CreateHostObject<ISurfacePreparationOp>(host::CLSID_RasterSurfaceOp);
  ComPtr<IGeoDataset> saved;
  // If the call gives no dataset, saved stays null: Keep records nothing and the caller sees the
  // warp as failed.
  op->PrepareAzimuthalGrid(source, p.area.get(), workspace.get(), Bstr(p.name), saved.put());
  Keep(out, saved.get());
  return saved;
}

void Prepare(const SurfacePreparation& p, PreparedSurface& out) {
  const bool catalog = QueryAs<IZelDtedLayer>(p.surfaceLayer.get()) != nullptr;
  if (!catalog && p.grid == SurfaceGrid::kOwn) {
    out.layer = p.surfaceLayer;
    out.dataset = FirstBandOf(p.surfaceLayer.get());
    // The layer is handed back as it is. When it is not a raster layer, the failure is recorded
    // and the dataset from FirstBandOf is null.
    if (!QueryAs<IRasterLayer>(p.surfaceLayer.get())) out.failure = SurfaceFailure::kNotARaster;
    return;
  }
  ComPtr<IGeoDataset> prepared;
  if (catalog) {
    const bool warped = p.grid == SurfaceGrid::kAzimuthalWarped;
    // The clip takes the name with "c" added so the warp can write under the plain name, for
    // example "demc" and then "dem".
    prepared = CatalogCellsOf(p, warped ? p.name + L"c" : p.name, out);
    if (prepared && warped) {
      // The warp reads the clip's first band through a layer of it, as for a raster layer; the
      // clip was only the way to it.
      auto clipLayer = RasterLayerOfDataset(prepared.get());
      auto band = FirstBandOf(clipLayer.get());
      prepared = band ? Warp(p, band.get(), out) : nullptr;
      if (prepared) {
        // The band and the layer of the clip are released before the clip is deleted. The clip is
        // the front of made because it was the first dataset recorded.
        band.Reset();
        clipLayer.Reset();
        auto clip = out.made.front();
        out.made.erase(out.made.begin());
        clip->Delete();
      }
    }
  } else if (auto band = FirstBandOf(p.surfaceLayer.get())) {
    prepared = Warp(p, band.get(), out);
  }
  if (!prepared) {
    // A failure already recorded, such as kNoReference, is kept; only an unexplained failure
    // becomes kNotPrepared.
    if (out.failure == SurfaceFailure::kNone) out.failure = SurfaceFailure::kNotPrepared;
    return;
  }
  out.dataset = prepared;
  // A grid of the catalog's datasets is read as it is saved; a clip or a warp through a layer.
  if (!catalog || p.catalogCells == CatalogCells::kClip) {
    auto layer = RasterLayerOfDataset(prepared.get());
    if (!layer) {
      out.failure = SurfaceFailure::kNotPrepared;
      return;
    }
    out.layer = RequireInterface<ILayer>(layer.get());
  }
}

}  // namespace

PreparedSurface PrepareSurface(const SurfacePreparation& p) {
  PreparedSurface out;
  // A missing layer is reported through failure and not thrown.
  if (!p.surfaceLayer) {
    out.failure = SurfaceFailure::kNotARaster;
    return out;
  }
  try {
    Prepare(p, out);
  } catch (...) {
    // Datasets already written are deleted before the exception goes on to the caller.
    DiscardPreparedSurface(out);
    throw;
  }
  return out;
}

void DiscardPreparedSurface(PreparedSurface& surface) {
  surface.layer.Reset();
  surface.dataset.Reset();
  // Deletion runs in reverse order of creation, and a failed Delete does not stop the others from
  // being deleted. The layer and dataset are released first so that they no longer hold what is
  // being deleted.
  for (auto it = surface.made.rbegin(); it != surface.made.rend(); ++it) {
    try {
      (*it)->Delete();
    } catch (...) {
      // Nothing more can be cleared.
    }
  }
  surface.made.clear();
}

}  // namespace velk::corvane

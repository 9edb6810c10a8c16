/*
 * Finds a terrain surface for a map layer. GetSurfaceFromLayer returns a surface layer's own
 * surface and refuses a layer answering IZelDtedLayer. For a raster layer it builds a new raster
 * surface over band 0, but only when FindLayerBaseSurface finds no base surface in the layer's 3-D
 * properties extensions.
 */
#include "corvane/framework/host_queries/surface_lookup.h"

#include "interfaces/catalog_layer_ids.h"
#include "platform/com/answers.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

ComPtr<ISurface> FindLayerBaseSurface(ILayer* layer) {
  if (!layer) return nullptr;
  auto extensions = RequireInterface<ILayerExtensions>(layer);
  LONG count = 0;
  extensions->get_ExtensionCount(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IUnknown> item;
    extensions->get_Extension(i, item.put());
    auto props = QueryAs<I3DProperties>(item.get());
    if (!props) continue;
    LONG kind = 0;
    props->get_BaseOption(&kind);
    // Extensions with any other base option are skipped, because only the surface option carries a
    // base surface.
    if (kind != kBaseOptionSurface) continue;
    ComPtr<IUnknown> base;
    props->get_BaseSurface(base.put());
    // The first extension with a base decides: a base that does not answer ISurface returns null
    // at once, and later extensions are not tried.
    if (base) return QueryAs<ISurface>(base.get());
  }
  return nullptr;
}

ComPtr<ISurface> GetSurfaceFromLayer(ILayer* layer) {
  if (!layer) return nullptr;
  if (Answers(layer, ids::IID_IZelDtedLayer)) return nullptr;
  if (auto surfaceLayer = QueryAs<ISurfaceLayer>(layer)) {
    ComPtr<ISurface> surface;
    surfaceLayer->get_Surface(surface.put());
    return surface;
  }
  auto rasterLayer = QueryAs<IRasterLayer>(layer);
  if (!rasterLayer) return nullptr;
  // A raster layer whose 3-D properties already name a base surface yields null rather than a
  // surface over its own band.
  if (FindLayerBaseSurface(layer)) return nullptr;
  ComPtr<IRaster> raster;
  rasterLayer->get_Raster(raster.put());
  auto bands = RequireInterface<IRasterBandCollection>(raster.get());
  ComPtr<IRasterBand> band;
  // Only the first band is used; a raster without one is an E_POINTER error.
  bands->Item(0, band.put());
  if (!band) ThrowComError(E_POINTER);
  auto surface = CreateHostObject<IRasterSurface>(host::CLSID_RasterSurface);
  surface->putref_RasterBand(band.get());
  return surface.As<ISurface>();
}

}  // namespace velk::corvane

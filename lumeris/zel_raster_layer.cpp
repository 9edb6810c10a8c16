/*
 * Implements the raster chart layer around two host objects: FinalConstruct aggregates a
 * raster-catalog layer as the inner object and creates a separate footprint feature layer. Setup
 * binds an RPF catalog table to both and records its datasets and scales. Draw, in the geography
 * phase only, narrows the inner layer's definition either to the products in use or, with
 * UseBestMap, to a scale picked by SearchScale, then draws the rasters and the outlines. scales_
 * and lastExtent_ are shared by Setup, SearchScale and Draw. ClipRegion reuses the inner
 * definition, and Save and Load write the common catalog layer record plus the layer id.
 */
#include "lumeris/zel_raster_layer.h"

#include "lumeris/catalog_layer_support.h"
#include "lumeris/clip_catalog_region.h"
#include "lumeris/layer_stream.h"
#include "lumeris/new_guid_string.h"
#include "lumeris/scale_choice.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/data/raster_catalog.h"
#include "platform/host/display/raster_catalog_layer.h"
#include "platform/host/data/table.h"
#include "platform/productline/data_manager.h"
#include "platform/registry/host_object_creation.h"

namespace velk::lumeris {

namespace {
constexpr const wchar_t* kProductField = L"PRODUCT";
bool IsTrue(VARIANT_BOOL b) { return b == VARIANT_TRUE; }
}  // namespace

// QueryExtra answers E_NOINTERFACE for this interface even though the inner object has it, so
// clients cannot reach the inner catalog Setup and must bind through this class's Setup.
bool ZelRasterLayer::IsRefusedIid(REFIID riid) { return riid == IidOf<IRasterCatalogLayer>(); }

HRESULT ZelRasterLayer::FinalConstruct() {
  // A failed inner creation aborts construction. A failed footprint creation is only returned at
  // the end, after the layer id is set.
  HRESULT hr = CreateInner(host::CLSID_RasterCatalogLayer);
  if (FAILED(hr)) return hr;
  wireframeDisplay_ = velkWireframeDisplayNone;
  // PRODUCT is the field that ApplyWireframeQuery hands to FootprintQueryFor.
  AddKeyField(kProductField);
  hr = CoCreateInstance(host::CLSID_FeatureLayer, nullptr, kHostCreationContext, IidOf<IUnknown>(),
                        footprint_.put_void());
  layerId_ = Bstr::Attach(NewGuidString());
  return hr;
}

// ---------------------------------------------------------------- binding

HRESULT ZelRasterLayer::Setup(ITable* pTable, VARIANT_BOOL* isSuccessful) {
  if (!isSuccessful) return E_POINTER;
  *isSuccessful = VARIANT_FALSE;
  // *isSuccessful is cleared first, so every early return below, including a rejected table,
  // leaves it false.
  VELK_TRY
  if (!pTable || !IsCatalogOfKind(velkZelCatalogRPF, pTable)) return E_INVALIDARG;
  auto catalog = RequireInterface<IRasterCatalogLayer>(InnerUnknown());
  HRESULT hr = catalog->Setup(pTable, isSuccessful);
  // When the inner Setup reports no success, its result is returned and the footprint is left
  // unbound.
  if (!IsTrue(*isSuccessful)) return hr;
  LoadCatalogDatasets(pTable);
  scales_ = CatalogScalesAfterLoad(*this, pTable);
  // Clearing the cached extent forces the next SearchScale to search the new scales even if the
  // view has not moved.
  lastExtent_.Reset();
  ApplyGlobeInitialScale(InnerUnknown(), scales_);
  Check(RequireInterface<IFeatureLayer>(footprint_.get())
            ->putref_FeatureClass(RequireInterface<IFeatureClass>(pTable).get()));
  Check(RequireInterface<IGeoFeatureLayer>(footprint_.get())->putref_Renderer(FootprintRenderer()));
  // The inner layer gets the same series renderer as the footprint layer.
  Check(RequireInterface<IGeoFeatureLayer>(InnerUnknown())->putref_Renderer(FootprintRenderer()));
  Check(catalog->put_FinestResolution(VARIANT_TRUE));
  return catalog->put_ResamplingType(0);
  VELK_CATCH
}

void ZelRasterLayer::BuildFootprintRenderer() {
  SetFootprintRenderer(BuildRpfSeriesRenderer().get());
}

HRESULT ZelRasterLayer::get_InternalObject(IRasterCatalog** catalog) {
  if (!catalog) return E_POINTER;
  *catalog = nullptr;
  IUnknown* inner = InnerUnknown();
  // Without an inner object the call still succeeds, with a null catalog.
  if (!inner) return S_OK;
  auto found = QueryAs<IRasterCatalog>(inner);
  *catalog = found.Detach();
  return S_OK;
}

// ---------------------------------------------------------------- settings

HRESULT ZelRasterLayer::get_ResamplingType(velkRasterResamplingType* value) {
  return GetCatalogResampling(InnerUnknown(), value);
}

HRESULT ZelRasterLayer::put_ResamplingType(velkRasterResamplingType value) {
  return PutCatalogResampling(InnerUnknown(), value);
}

// ---------------------------------------------------------------- drawing

std::wstring ZelRasterLayer::ApplyWireframeQuery(bool* changed) {
  std::wstring clause = BuildDatasetWhereClause();
  *changed = clause != cachedWhereClause_;
  if (*changed) cachedWhereClause_ = clause;
  std::wstring footprintQuery;
  // The footprint definition changes only when FootprintQueryFor returns true; otherwise it keeps
  // its previous query.
  if (FootprintQueryFor(wireframeDisplay_, kProductField, clause, &footprintQuery))
    SetDefinition(footprint_.get(), footprintQuery);
  return clause;
}

void ZelRasterLayer::SearchScale(IDisplay* display) {
  double scale = 0;
  ComPtr<IEnvelope> extent = DisplayScaleAndExtent(display, &scale);
  // An unchanged view skips the search, so the definition chosen last time stays.
  if (EnvelopesEqual(extent.get(), lastExtent_.get())) return;
  ComPtr<ITable> table = CatalogTableOf(InnerUnknown());
  if (!table) ThrowComError(E_POINTER);
  if (!scales_.empty()) {
    auto filter = ViewFilter(extent.get(), L"");
    const std::vector<long> scales(scales_.begin(), scales_.end());
    // The predicate sets the filter to scale n and asks whether any catalog row lies in the view
    // extent; ChooseScale uses this answer to pick among the catalog scales.
    auto chosen = ChooseScale(scales, scale, [&](long n) {
      Check(filter->put_WhereClause(Bstr(ScaleClause(static_cast<LONG>(n)))));
      return HasRow(table.get(), filter.get());
    });
    // When no scale qualifies, the inner definition is left as it was.
    if (chosen) SetDefinition(InnerUnknown(), ScaleClause(static_cast<LONG>(*chosen)));
  }
  // The extent is stored even when there are no scales, so no further search runs until the view
  // moves.
  lastExtent_ = extent;
}

HRESULT ZelRasterLayer::Draw(LONG phase, IDisplay* display, ITrackCancel* cancel) {
  // Every other phase returns S_OK without drawing.
  if (phase != kDrawPhaseGeography) return S_OK;
  VELK_TRY
  VARIANT_BOOL valid = VARIANT_FALSE;
  auto inner = Inner();
  if (!inner || FAILED(inner->get_Valid(&valid)) || !valid) return S_OK;
  bool changed = false;
  const std::wstring clause = ApplyWireframeQuery(&changed);
  // Without best map, the products clause reaches the inner layer only when it changed. With best
  // map, the inner definition comes from the scale search, while the footprint still follows the
  // products clause.
  if (!IsTrue(useBestMap_)) {
    if (changed) SetDefinition(InnerUnknown(), clause);
  } else {
    SearchScale(display);
  }
  // The raster draw's result is ignored; only the footprint draw's result is returned.
  if (IsTrue(displayRasters_)) DrawHostLayer(InnerUnknown(), kDrawPhaseGeography, display, cancel);
  return DrawHostLayer(footprint_.get(), kDrawPhaseGeography, display, cancel);
  VELK_CATCH
}

// ---------------------------------------------------------------- clip

HRESULT ZelRasterLayer::ClipRegion(IEnvelope* Envelope, BSTR folder, BSTR Name,
                                   VARIANT_BOOL blnReproject, IGeoDataset** GeoDataset) {
  ComPtr<IRasterCatalog> catalog;
  // A failure here leaves the catalog null, and that is passed on to ClipCatalogRegion.
  get_InternalObject(catalog.put());
  // The frames the inner layer draws (the chosen scale or the products in use); before the
  // first draw, the products in use.
  std::wstring shown;
  VELK_TRY
  shown = DefinitionOf(InnerUnknown());
  if (shown.empty()) shown = BuildDatasetWhereClause();
  VELK_CATCH
  return ClipCatalogRegion(Envelope, folder, Name, blnReproject, catalog.get(), InnerUnknown(),
                           GeoDataset, kClipChartRasters, shown);
}

// ---------------------------------------------------------------- persistence

HRESULT ZelRasterLayer::IsDirty() {
  auto persist = QueryAs<IPersistStream>(InnerUnknown());
  // Without an inner IPersistStream, the layer reports itself not dirty.
  return persist ? persist->IsDirty() : S_FALSE;
}

HRESULT ZelRasterLayer::Save(IStream* stream, BOOL) {
  VELK_TRY
  return SaveCatalogLayerRecord(
      stream, kVersion, {InnerUnknown(), footprint_.get()},
      {useBestMap_, displayRasters_, static_cast<LONG>(wireframeDisplay_)}, *this,
      [this] { return std::vector<Bstr>{layerId_}; });
  VELK_CATCH
}

HRESULT ZelRasterLayer::Load(IStream* stream) {
  VELK_TRY
  CatalogLayerRecord record;
  HRESULT hr =
      ReadCatalogLayerRecord(stream, kVersion, {InnerUnknown(), footprint_.get()}, 1, &record);
  if (FAILED(hr)) return hr;
  // The flags are restored through the property setters rather than by writing the fields
  // directly.
  put_UseBestMap(record.flags.first);
  put_DisplayRasters(record.flags.second);
  put_DisplayWireframe(static_cast<velkZelWireframeDisplayEnum>(record.flags.wireframe));
  // Without saved strings, the layer keeps the fresh id made in FinalConstruct.
  if (record.HasStrings()) layerId_ = record.tail.TakeString(0);
  return BindLoadedCatalog(*this, CatalogTableOf(InnerUnknown()).get(), record, stream);
  VELK_CATCH
}

}  // namespace velk::lumeris

/*
 * Draws an RPF catalog whose rows name raster frame files, behind an aggregated inner feature
 * layer that holds the catalog feature class. A second feature layer, footprint_, reads the same
 * class and draws the frame outlines under its own definition query. Setup must run first: it
 * binds both layers, loads the scale list and sets renderers. Draw then applies the wireframe
 * query, picks a scale clause when UseBestMap is on and the extent changed, and draws the matching
 * frames through one raster workspace per folder. The footprint layer is drawn last; Save and Load
 * carry the flags and the layer id through shared record helpers.
 */
#include "lumeris/zel_referenced_rpf_layer.h"

#include "lumeris/catalog_layer_support.h"
#include "lumeris/layer_stream.h"
#include "lumeris/new_guid_string.h"
#include "lumeris/scale_choice.h"
#include "platform/com/out_param.h"
#include "platform/com/variant.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/raster_catalog.h"
#include "platform/host/data/table.h"
#include "platform/host/data/track_cancel.h"
#include "platform/host/data/workspace.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/raster_catalog_layer.h"
#include "platform/host/geometry/geometry.h"
#include "platform/productline/data_manager.h"
#include "platform/registry/host_object_creation.h"

namespace velk::lumeris {

namespace {
// Registered as the key field in FinalConstruct and passed as the field the footprint query
// filters on.
constexpr const wchar_t* kProductField = L"PRODUCT";
bool IsTrue(VARIANT_BOOL b) { return b == VARIANT_TRUE; }

// Returns an empty string for a negative index (field not found), a failed read or a non-string
// value such as a null field, so callers treat all three the same way.
std::wstring TextOf(IRow* row, LONG index) {
  Variant v;
  if (index < 0 || FAILED(row->get_Value(index, &v)) || v.vt != VT_BSTR) return {};
  return BstrToWstring(v.bstrVal);
}

// A missing tracker means "go on".
bool KeepGoing(ITrackCancel* cancel) {
  VARIANT_BOOL go = VARIANT_TRUE;
  // A failed Continue call also counts as going on; only an explicit VARIANT_FALSE stops the
  // caller.
  return !cancel || FAILED(cancel->Continue(&go)) || go != VARIANT_FALSE;
}
}  // namespace

bool ZelReferencedRpfLayer::IsRefusedIid(REFIID riid) { return riid == IidOf<IFeatureSelection>(); }

HRESULT ZelReferencedRpfLayer::FinalConstruct() {
  visible_ = VARIANT_TRUE;
  // If the inner layer cannot be made, its HRESULT is returned before the key field and the layer
  // id are set.
  HRESULT hr = CreateInner(host::CLSID_FeatureLayer);
  if (FAILED(hr)) return hr;
  resampling_ = 0;
  wireframeDisplay_ = velkWireframeDisplayNone;
  AddKeyField(kProductField);
  // Each new layer gets a fresh GUID string as its id; Load replaces it only when the saved record
  // carries strings.
  layerId_ = Bstr::Attach(NewGuidString());
  return S_OK;
}

// ---------------------------------------------------------------- binding

HRESULT ZelReferencedRpfLayer::Setup(ITable* pTable, VARIANT_BOOL* isSuccessful) {
  if (!isSuccessful) return E_POINTER;
  *isSuccessful = VARIANT_FALSE;
  VELK_TRY
  if (!pTable || !IsCatalogOfKind(velkZelCatalogRPF, pTable)) return E_INVALIDARG;
  auto features = RequireInterface<IFeatureClass>(pTable);
  Check(RequireInterface<IFeatureLayer>(InnerUnknown())->putref_FeatureClass(features.get()));
  ComPtr<IUnknown> footprint;
  // The footprint is a separate feature layer over the same class, so its definition query can
  // differ from the inner layer's.
  Check(CoCreateInstance(host::CLSID_FeatureLayer, nullptr, kHostCreationContext,
                         IidOf<IUnknown>(), footprint.put_void()));
  Check(RequireInterface<IFeatureLayer>(footprint.get())->putref_FeatureClass(features.get()));
  // footprint_ is replaced only after both bindings succeed; a throw before this line keeps the
  // earlier footprint.
  footprint_ = footprint;
  // Without a companion "_uids" table the products and scales come from the catalog itself.
  LoadCatalogDatasets(pTable);
  scales_ = CatalogScalesAfterLoad(*this, pTable);
  // Clearing the remembered extent and scale clause makes the first Draw after Setup search the
  // scale again, even for an unchanged view.
  lastExtent_.Reset();
  lastScaleClause_.clear();
  ApplyGlobeInitialScale(InnerUnknown(), scales_);
  // Both layers take the renderer that BuildFootprintRenderer stores through SetFootprintRenderer.
  Check(RequireInterface<IGeoFeatureLayer>(footprint_.get())->putref_Renderer(FootprintRenderer()));
  Check(RequireInterface<IGeoFeatureLayer>(InnerUnknown())->putref_Renderer(FootprintRenderer()));
  // The frames lie flat at their shapes' heights, whatever a 3-D view draped the layer on.
  HRESULT hr = S_OK;
  if (auto extensions = QueryAs<ILayerExtensions>(InnerUnknown())) {
    LONG count = 0;
    Check(extensions->get_ExtensionCount(&count));
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IUnknown> item;
      Check(extensions->get_Extension(i, item.put()));
      if (auto props = QueryAs<I3DProperties>(item.get()))
        hr = props->put_BaseOption(kBaseOptionShape);
    }
  }
  // isSuccessful stays false: callers judge this layer's setup by the result alone.
  return hr;
  VELK_CATCH
}

void ZelReferencedRpfLayer::BuildFootprintRenderer() {
  SetFootprintRenderer(BuildRpfSeriesRenderer().get());
}

HRESULT ZelReferencedRpfLayer::get_InternalObject(IRasterCatalog** catalog) {
  if (!catalog) return E_POINTER;
  *catalog = nullptr;
  // A missing inner layer or feature class yields S_OK with a null catalog; otherwise the result
  // is that of the QueryInterface call.
  auto layer = QueryAs<IFeatureLayer>(InnerUnknown());
  if (!layer) return S_OK;
  ComPtr<IFeatureClass> features;
  layer->get_FeatureClass(features.put());
  if (!features) return S_OK;
  return features->QueryInterface(IidOf<IRasterCatalog>(), reinterpret_cast<void**>(catalog));
}

// ---------------------------------------------------------------- settings

HRESULT ZelReferencedRpfLayer::get_ResamplingType(velkRasterResamplingType* value) {
  return Out(value, resampling_);
}
HRESULT ZelReferencedRpfLayer::put_ResamplingType(velkRasterResamplingType value) {
  // Only stored here; DrawFrames sets it on each frame raster at the next draw.
  resampling_ = value;
  return S_OK;
}

// ---------------------------------------------------------------- host layer

HRESULT ZelReferencedRpfLayer::get_Visible(VARIANT_BOOL* visible) {
  return Out(visible, visible_);
}
HRESULT ZelReferencedRpfLayer::put_Visible(VARIANT_BOOL visible) {
  // Kept on this object rather than the inner layer; Draw returns S_OK at once unless it is
  // VARIANT_TRUE.
  visible_ = visible;
  return S_OK;
}

// ---------------------------------------------------------------- drawing

std::wstring ZelReferencedRpfLayer::ApplyWireframeQuery() {
  // The dataset clause is returned unchanged so Draw can filter frames with it; the footprint
  // definition changes only when FootprintQueryFor yields a query for the current wireframe mode.
  std::wstring clause = BuildDatasetWhereClause();
  if (clause != cachedWhereClause_) cachedWhereClause_ = clause;
  std::wstring footprintQuery;
  if (FootprintQueryFor(wireframeDisplay_, kProductField, clause, &footprintQuery))
    SetDefinition(footprint_.get(), footprintQuery);
  return clause;
}

std::wstring ZelReferencedRpfLayer::SearchScale(IFeatureClass* frames, IEnvelope* extent,
                                                double mapScale) {
  auto table = RequireInterface<ITable>(frames);
  auto filter = ViewFilter(extent, L"");
  // The probes only need to know whether a row exists, so only ObjectID and SHAPE are fetched.
  Check(filter->put_SubFields(Bstr(L"ObjectID,SHAPE")));
  const std::vector<long> scales(scales_.begin(), scales_.end());
  auto chosen = ChooseScale(
      scales, mapScale,
      [&](long n) {
        // Each probe reuses one filter, swapping in the clause for scale n, so only the view
        // extent and that scale decide whether the scale has frames.
        Check(filter->put_WhereClause(Bstr(ScaleClause(static_cast<LONG>(n)))));
        return HasRow(table.get(), filter.get());
      },
      ScaleChoiceOptions{.largerFirst = false});
  // Empty when ChooseScale picks no scale, which Draw reads as nothing to draw.
  return chosen ? ScaleClause(static_cast<LONG>(*chosen)) : std::wstring();
}

ComPtr<IWorkspace> ZelReferencedRpfLayer::FolderWorkspace(const std::wstring& folder) {
  auto factory = factories_.find(folder);
  if (factory == factories_.end())
    factory = factories_
                  .emplace(folder, CreateHostObject<IWorkspaceFactory>(
                                       host::CLSID_RasterWorkspaceFactory))
                  .first;
  auto ws = workspaces_.find(folder);
  // A null cached workspace is reopened; the OpenFromFile result is not checked, so a failed open
  // is stored as null and DrawFrames skips the frames of that folder.
  if (ws == workspaces_.end() || !ws->second) {
    // A folder that did not open is tried again on a later draw.
    ComPtr<IWorkspace> opened;
    factory->second->OpenFromFile(Bstr(folder), nullptr, opened.put());
    ws = workspaces_.insert_or_assign(folder, opened).first;
  }
  return ws->second;
}

void ZelReferencedRpfLayer::DrawFrames(IFeatureClass* frames, IEnvelope* extent,
                                       const std::wstring& clause, IDisplay* display,
                                       ITrackCancel* cancel) {
  auto table = RequireInterface<ITable>(frames);
  auto filter = ViewFilter(extent, clause);
  ComPtr<ISelectionSet> selection;
  // Counting by an ID set first avoids opening rasters when the frames in view will be drawn as
  // outlines.
  Check(table->Select(filter.get(), kSelectionTypeIDSet, kSelectionOptionNormal, nullptr,
                      selection.put()));
  LONG count = 0;
  if (selection) Check(selection->get_Count(&count));
  // At 101 frames in view the footprint, limited to the same clause, draws outlines instead; at
  // 100 each frame is opened and drawn.
  if (count > kMaxFramesDrawn) {
    SetDefinition(footprint_.get(), clause);
    DrawHostLayer(footprint_.get(), kDrawPhaseGeography, display, cancel);
    return;
  }
  Check(filter->put_SubFields(Bstr(L"NAME,FULL_NAME")));
  ComPtr<ICursor> cursor;
  // A recycling cursor, so row is reused on each NextRow.
  Check(table->Search(filter.get(), VARIANT_TRUE, cursor.put()));
  if (!cursor) ThrowComError(E_POINTER);
  LONG fullIndex = -1, nameIndex = -1;
  Check(cursor->FindField(Bstr(L"FULL_NAME"), &fullIndex));
  Check(cursor->FindField(Bstr(L"NAME"), &nameIndex));
  ComPtr<IRow> row;
  while (cursor->NextRow(row.put()) == S_OK && row) {
    if (!KeepGoing(cancel)) break;
    const std::wstring full = TextOf(row.get(), fullIndex);
    const std::wstring name = TextOf(row.get(), nameIndex);
    // The folder is FULL_NAME with NAME's length cut from its end: full "maps/a/f1" and name "f1"
    // give "maps/a/"; a name longer than the full name gives an empty folder.
    const std::wstring folder =
        name.size() > full.size() ? std::wstring() : full.substr(0, full.size() - name.size());
    ComPtr<IWorkspace> ws = FolderWorkspace(folder);
    auto rasters = QueryAs<IRasterWorkspace>(ws.get());
    ComPtr<IRasterDataset> dataset;
    // A frame that fails at any step is skipped and the loop goes on with the next row.
    if (!rasters || FAILED(rasters->OpenRasterDataset(Bstr(name), dataset.put())) || !dataset)
      continue;
    ComPtr<IRaster> raster;
    if (FAILED(dataset->CreateDefaultRaster(raster.put())) || !raster) continue;
    if (auto resampling = raster.As<IRasterResampling>()) resampling->put_ResamplingMode(resampling_);
    ComPtr<IRasterLayer> layer;
    if (FAILED(CoCreateInstance(host::CLSID_RasterLayer, nullptr, kHostCreationContext,
                                IidOf<IRasterLayer>(), layer.put_void())) ||
        !layer || FAILED(layer->CreateFromRaster(raster.get())))
      continue;
    // Each frame is drawn through a temporary raster layer made from its default raster.
    DrawHostLayer(layer.get(), kDrawPhaseGeography, display, cancel);
  }
}

HRESULT ZelReferencedRpfLayer::Draw(LONG phase, IDisplay* display, ITrackCancel* cancel) {
  // A hidden layer and every phase other than geography return S_OK without touching the inner
  // layer.
  if (!IsTrue(visible_) || phase != kDrawPhaseGeography) return S_OK;
  VELK_TRY
  VARIANT_BOOL valid = VARIANT_FALSE;
  auto inner = Inner();
  if (!inner || FAILED(inner->get_Valid(&valid)) || !valid) return S_OK;
  // Without a footprint (Setup not yet run) the draw fails with E_POINTER.
  if (!footprint_) return E_POINTER;
  const std::wstring datasetClause = ApplyWireframeQuery();
  double scale = 0;
  ComPtr<IEnvelope> extent = DisplayScaleAndExtent(display, &scale);
  ComPtr<IFeatureClass> frames;
  Check(RequireInterface<IFeatureLayer>(footprint_.get())->get_FeatureClass(frames.put()));
  if (!frames) return E_POINTER;
  // The search runs only when UseBestMap is on and the view extent differs from the last one
  // searched.
  if (IsTrue(useBestMap_) && !EnvelopesEqual(extent.get(), lastExtent_.get())) {
    // The chosen scale is kept, so a redraw of the same view shows the same frames.
    lastScaleClause_ = SearchScale(frames.get(), extent.get(), scale);
    lastExtent_ = extent;
  }
  if (IsTrue(displayRasters_)) {
    // Without UseBestMap frames follow the dataset clause; with it they follow the chosen scale
    // clause, and nothing is drawn when no scale had frames in view.
    if (!IsTrue(useBestMap_))
      DrawFrames(frames.get(), extent.get(), datasetClause, display, cancel);
    else if (!lastScaleClause_.empty())
      DrawFrames(frames.get(), extent.get(), lastScaleClause_, display, cancel);
  }
  // Applied again because DrawFrames may have set the footprint definition to a frame clause when
  // more than 100 frames were in view.
  ApplyWireframeQuery();
  return DrawHostLayer(footprint_.get(), kDrawPhaseGeography, display, cancel);
  VELK_CATCH
}

// ---------------------------------------------------------------- persistence

HRESULT ZelReferencedRpfLayer::IsDirty() {
  auto persist = QueryAs<IPersistStream>(InnerUnknown());
  // Dirty state belongs to the inner layer; S_FALSE when it has no IPersistStream.
  return persist ? persist->IsDirty() : S_FALSE;
}

HRESULT ZelReferencedRpfLayer::Save(IStream* stream, BOOL) {
  VELK_TRY
  return SaveCatalogLayerRecord(
      stream, kVersion, {InnerUnknown()},
      {useBestMap_, displayRasters_, static_cast<LONG>(wireframeDisplay_)}, *this,
      [this] { return std::vector<Bstr>{layerId_}; });
  VELK_CATCH
}

HRESULT ZelReferencedRpfLayer::Load(IStream* stream) {
  VELK_TRY
  CatalogLayerRecord record;
  HRESULT hr = ReadCatalogLayerRecord(stream, kVersion, {InnerUnknown()}, 1, &record);
  if (FAILED(hr)) return hr;
  // Applied through the put_ setters rather than by setting the fields directly.
  put_UseBestMap(record.flags.first);
  put_DisplayRasters(record.flags.second);
  put_DisplayWireframe(static_cast<velkZelWireframeDisplayEnum>(record.flags.wireframe));
  if (record.HasStrings()) layerId_ = record.tail.TakeString(0);
  ComPtr<IFeatureClass> features;
  if (auto layer = QueryAs<IFeatureLayer>(InnerUnknown())) layer->get_FeatureClass(features.put());
  auto table = QueryAs<ITable>(features.get());
  // The table is null when the inner layer has no feature class.
  return BindLoadedCatalog(*this, table.get(), record, stream);
  VELK_CATCH
}

}  // namespace velk::lumeris

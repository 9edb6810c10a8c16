/*
 * Implements the raster catalog layer and the host stretch renderer. The layer binds to a feature
 * table through Setup. Paths then runs a where clause over that table and reads each row's path
 * field: catalog enumeration opens every path as a raster, selection keeps the paths, and Draw
 * hands the layer and its definition query to the catalog drawing. The renderer list starts with
 * one stretch renderer. Save writes the first stretch renderer's settings with the table's
 * location, and Load rebuilds both and reopens the table. The stretch renderer keeps its settings
 * live and copies them into the drawn snapshot only on Update.
 */
#include "platform/host/display/raster_catalog_layer.h"

#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/enum_list.h"
#include "platform/com/out_param.h"
#include "platform/com/stream.h"
#include "platform/com/text.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/persist_bytes.h"
#include "platform/host/data/raster_catalog.h"
#include "platform/host/data/raster_objects.h"
#include "platform/host/data/table.h"
#include "platform/host/data/table_location.h"
#include "platform/host/data/table_objects.h"
#include "platform/host/data/workspace.h"
#include "platform/host/data/workspace_objects.h"
#include "platform/host/display/color_ramp.h"
#include "platform/host/display/layer.h"
#include "platform/host/display/layer_base.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map_picture.h"
#include "platform/host/geometry/geometry_objects.h"

namespace velk::host {
namespace {

// Getters and setters work on the live fields, but drawing reads only inEffect_, so a change is
// not drawn until Update. StretchType and StretchSetting are stored and returned, but Update does
// not take them into the snapshot.
class RasterStretchRenderer
    : public ComObjectRoot<RasterStretchRenderer, IRasterStretchRenderer, IRasterRendererColorRamp,
                           IRasterRenderer, IStretchInEffect> {
 public:
  using IRasterStretchRenderer::QueryInterface;
  HRESULT get_StretchType(LONG* kind) override { return Out(kind, stretchType_); }
  HRESULT put_StretchType(LONG kind) override {
    stretchType_ = kind;
    return S_OK;
  }
  HRESULT get_StretchSetting(LONG* setting) override { return Out(setting, stretchSetting_); }
  HRESULT put_StretchSetting(LONG setting) override {
    stretchSetting_ = setting;
    return S_OK;
  }
  // IRasterRenderer: a catalog's stretch has no raster of its own; it draws the rasters in view.
  HRESULT get_Raster(IRaster** raster) override { return Out(raster, nullptr); }
  HRESULT putref_Raster(IRaster*) override { return E_NOTIMPL; }
  HRESULT Update() override {
    // Copies custom_, minimum_, maximum_ and ramp_ as they stand now; later setter calls do not
    // reach the drawing until the next Update.
    inEffect_ = {custom_, minimum_, maximum_, ramp_};
    return S_OK;
  }
  StretchInEffect InEffect() override { return inEffect_; }
  HRESULT get_DisplayOption(LONG* option) override { return Out(option, kRasterDisplayDefault); }
  HRESULT put_DisplayOption(LONG option) override {
    // Only the default display option is accepted; any other value gives E_INVALIDARG, and nothing
    // is stored either way.
    return option == kRasterDisplayDefault ? S_OK : E_INVALIDARG;
  }
  HRESULT get_ColorRamp(IColorRamp** ramp) override { return ramp_.CopyTo(ramp); }
  HRESULT putref_ColorRamp(IColorRamp* ramp) override {
    ramp_ = ramp;
    return S_OK;
  }
  HRESULT get_UseCustomStatistics(VARIANT_BOOL* custom) override { return Out(custom, ToVariantBool(custom_)); }
  HRESULT put_UseCustomStatistics(VARIANT_BOOL custom) override {
    // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
    custom_ = custom != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_Minimum(double* value) override { return Out(value, minimum_); }
  HRESULT put_Minimum(double value) override {
    minimum_ = value;
    return S_OK;
  }
  HRESULT get_Maximum(double* value) override { return Out(value, maximum_); }
  HRESULT put_Maximum(double value) override {
    maximum_ = value;
    return S_OK;
  }

 private:
  bool custom_ = false;
  LONG stretchType_ = 5;
  LONG stretchSetting_ = 1;
  double minimum_ = 0;
  double maximum_ = 0;
  ComPtr<IColorRamp> ramp_;
  // Default-constructed until the first Update, so a new renderer draws with custom off, 0 to 0
  // and no ramp.
  StretchInEffect inEffect_;
};

// table_ stays null until Setup succeeds or Load reopens the table, and every method that reads
// rows refuses while it is null. selected_ holds path strings, not row ids, and each SelectWhere
// replaces it whole.
class RasterCatalogLayer
    : public PersistentLayerBase<RasterCatalogLayer, CLSID_RasterCatalogLayer, IRasterCatalogLayer,
                                 IRasterCatalog, IRasterCatalogSelection, IGeoFeatureLayer> {
 public:
  // IRasterCatalog: the rasters of every record, in the table's order; a raster that does not
  // open fails the whole (E_DATA_NOT_FOUND), so that nothing is put together without it.
  HRESULT get_RasterDatasets(IEnumDataset** datasets) override {
    if (!datasets) return E_POINTER;
    *datasets = nullptr;
    // An unbound layer answers E_POINTER, the same code as a null out pointer.
    if (!table_) return E_POINTER;
    // Paths reports its failures by throwing, so the calls that reach it sit between VELK_TRY and
    // VELK_CATCH.
    VELK_TRY
    std::vector<ComPtr<IDataset>> found;
    // An empty clause reads every row. Rows whose path is not a string are skipped, so the list
    // can be shorter than the table.
    for (const std::wstring& path : Paths(L"")) {
      ComPtr<IRasterDataset> raster;
      HRESULT hr = OpenRasterFile(ToUtf8(path), nullptr, raster.put());
      // Any open failure becomes E_DATA_NOT_FOUND. The rasters opened so far go out of scope with
      // found, and *datasets stays null.
      if (FAILED(hr)) return E_DATA_NOT_FOUND;
      found.push_back(raster.As<IDataset>());
    }
    *datasets = MakeListEnum<IEnumDataset, IDataset>(std::move(found)).Detach();
    return S_OK;
    VELK_CATCH
  }
  HRESULT get_SelectedCount(LONG* count) override {
    return Out(count, static_cast<LONG>(selected_.size()));
  }
  HRESULT get_SelectedName(LONG index, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    // The index is checked against the current selection; after ClearSelection every index is out
    // of range.
    if (index < 0 || static_cast<std::size_t>(index) >= selected_.size()) return E_INVALIDARG;
    *name = AllocBstr(selected_[static_cast<std::size_t>(index)]);
    return S_OK;
  }
  HRESULT SelectWhere(BSTR whereClause, LONG* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (!table_) return E_POINTER;
    VELK_TRY
    std::vector<std::wstring> paths = Paths(BstrToWstring(whereClause));
    // The old selection is replaced only once Paths returns; if Paths throws, the previous
    // selection stays.
    selected_ = std::move(paths);
    *count = static_cast<LONG>(selected_.size());
    return S_OK;
    VELK_CATCH
  }
  HRESULT ClearSelection() override {
    selected_.clear();
    return S_OK;
  }

  // Each new layer starts with one stretch renderer. If it cannot be made, its failure code is
  // returned and the list stays empty.
  HRESULT FinalConstruct() {
    ComPtr<IUnknown> stretch;
    HRESULT hr =
        CreateInstance<RasterStretchRenderer>(nullptr, IidOf<IUnknown>(), stretch.put_void());
    if (SUCCEEDED(hr)) renderers_.push_back(stretch);
    return hr;
  }
  // Valid exactly when a table is bound; Load leaves this false when the saved table no longer
  // opens.
  bool IsValid() const { return table_ != nullptr; }
  ComPtr<IEnvelope> Extent() {
    ComPtr<IEnvelope> e;
    // The envelope stays null when the table does not answer IGeoDataset.
    if (auto geo = table_.As<IGeoDataset>()) geo->get_Extent(e.put());
    return e;
  }
  HRESULT Draw(LONG phase, IDisplay* display, ITrackCancel*) override {
    // Only the geography phase draws; other phases, a hidden layer or an unbound one succeed
    // without drawing.
    if (phase != kDrawPhaseGeography || !visible_ || !table_) return S_OK;
    return DrawRasterCatalogOnDisplay(display, this, definition_);
  }

  // IRasterCatalogLayer
  HRESULT Setup(ITable* table, VARIANT_BOOL* isSuccessful) override {
    if (!isSuccessful) return E_POINTER;
    *isSuccessful = VARIANT_FALSE;
    // A null table is an argument error, while a table of the wrong kind only leaves isSuccessful
    // false under S_OK.
    if (!table) return E_INVALIDARG;
    ComPtr<IFeatureClass> features;
    if (FAILED(table->QueryInterface(IidOf<IFeatureClass>(), features.put_void())) || !features)
      return S_OK;
    LONG index = -1;
    // FindField gives -1 when the field is absent. To bind a table that uses another field name,
    // set RasterPathField before calling Setup.
    if (FAILED(table->FindField(Bstr(pathField_), &index)) || index < 0) return S_OK;
    // State changes only after both checks pass, so a failed Setup keeps any earlier binding.
    table_ = table;
    source_ = TableLocation::Of(table);
    // A name set earlier is kept; only an unnamed layer takes the dataset's name.
    if (name_.empty()) {
      Bstr n;
      if (auto ds = QueryAs<IDataset>(table); ds && SUCCEEDED(ds->get_Name(&n))) name_ = n.str();
    }
    *isSuccessful = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT get_Table(ITable** table) override { return table_.CopyTo(table); }
  HRESULT get_RasterPathField(BSTR* name) override { return OutText(name, pathField_); }
  HRESULT put_RasterPathField(BSTR name) override {
    // SysStringLen gives 0 for a null or empty BSTR, so both are refused; Load applies the same
    // rule to the saved field name.
    if (SysStringLen(name) == 0) return E_INVALIDARG;
    pathField_ = BstrToWstring(name);
    return S_OK;
  }
  HRESULT get_ResamplingType(LONG* kind) override { return Out(kind, resampling_); }
  HRESULT put_ResamplingType(LONG kind) override {
    // Only 0, 1 and 2 are kept; Load refuses a saved value above 2 by the same rule.
    if (kind < 0 || kind > 2) return E_INVALIDARG;
    resampling_ = kind;
    return S_OK;
  }
  // IGeoFeatureLayer: the renderer of the frames' outlines, kept for the layer's owner (the
  // layer itself draws the rasters only).
  HRESULT get_Renderer(IFeatureRenderer** renderer) override {
    return footprintRenderer_.CopyTo(renderer);
  }
  HRESULT putref_Renderer(IFeatureRenderer* renderer) override {
    footprintRenderer_ = renderer;
    return S_OK;
  }
  HRESULT get_FinestResolution(VARIANT_BOOL* finest) override { return Out(finest, ToVariantBool(finest_)); }
  HRESULT put_FinestResolution(VARIANT_BOOL finest) override {
    finest_ = finest != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_RendererCount(LONG* count) override {
    return Out(count, static_cast<LONG>(renderers_.size()));
  }
  // This indexed overload reads the layer's renderer list, which is separate from the footprint
  // renderer of get_Renderer above.
  HRESULT get_Renderer(LONG index, IUnknown** renderer) override {
    if (!renderer) return E_POINTER;
    *renderer = nullptr;
    if (index < 0 || index >= static_cast<LONG>(renderers_.size())) return E_INVALIDARG;
    return renderers_[static_cast<std::size_t>(index)].CopyTo(renderer);
  }
  HRESULT AddRenderer(IUnknown* renderer) override {
    // Duplicates are allowed: the same renderer can be added twice.
    if (!renderer) return E_INVALIDARG;
    renderers_.emplace_back(renderer);
    return S_OK;
  }
  HRESULT ClearRenderers() override {
    // After clearing, Save writes stretch flag 0 and Load adds no renderer back.
    renderers_.clear();
    return S_OK;
  }

  // IPersistStream: the layer's settings and where its table lies (a database file and the
  // table's name), so that a map document brings it back; a table no longer there leaves the
  // layer invalid rather than failing the document.
  HRESULT Save(IStream* stream, BOOL) override {
    if (!stream) return E_POINTER;
    // Read through the renderer's getters, so unsaved changes made since its last Update are
    // written too.
    const Stretch s = StretchSettings();
    return SaveLayerRecord(
        stream, std::array{name_, source_.workspace, source_.table, pathField_, definition_},
        [&](ByteWriter& w) {
          w.U32(static_cast<std::uint32_t>(resampling_));
          // The stretch flag is 0 for no stretch renderer, 1 for default statistics and 2 for
          // custom ones; with flag 0 the minimum and maximum are written as zeros.
          w.U32(s.present ? (s.custom ? 2 : 1) : 0);
          w.F64(s.minimum);
          w.F64(s.maximum);
        });
  }
  HRESULT Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    std::array<std::wstring, 5> texts;
    bool visible = false;
    std::uint32_t resampling = 0, stretch = 0;
    double minimum = 0, maximum = 0;
    // Reads the four fields in Save's order. It rejects the record when the reader ran short, when
    // the resampling is above 2 or when the path field is empty.
    HRESULT read = LoadLayerRecord(stream, &texts, &visible, [&](ByteReader& r) {
      resampling = r.U32();
      stretch = r.U32();
      minimum = r.F64();
      maximum = r.F64();
      return !r.ok || resampling > 2 || texts[3].empty() ? E_FAIL : S_OK;
    });
    // Nothing is assigned until the whole record checks out, so a bad stream leaves the layer as
    // it was.
    if (FAILED(read)) return read;
    name_ = texts[0];
    source_ = {texts[1], texts[2]};
    pathField_ = texts[3];
    definition_ = texts[4];
    visible_ = visible;
    resampling_ = static_cast<LONG>(resampling);
    // The renderer built at construction is dropped, so flag 0 leaves the list empty.
    renderers_.clear();
    if (stretch) {
      ComPtr<IRasterStretchRenderer> s;
      HRESULT hr = CreateInstance<RasterStretchRenderer>(nullptr, IidOf<IRasterStretchRenderer>(),
                                                         s.put_void());
      if (FAILED(hr)) return hr;
      // Flag 2 gives custom statistics; 1, or any other nonzero value, gives a renderer with
      // default statistics.
      s->put_UseCustomStatistics(ToVariantBool(stretch == 2));
      s->put_Minimum(minimum);
      s->put_Maximum(maximum);
      // Update makes the drawn snapshot hold the loaded values at once instead of the defaults.
      if (auto r = QueryAs<IRasterRenderer>(s.get())) r->Update();
      renderers_.emplace_back(s.get());
    }
    // The old table is dropped first, so a failed reopen leaves the layer invalid and not bound to
    // a previous table.
    table_.Reset();
    // Load succeeds whether or not the table comes back; IsValid tells the two cases apart.
    Reopen();
    return S_OK;
  }

 private:
  struct Stretch {
    bool present = false;
    bool custom = false;
    double minimum = 0, maximum = 0;
  };
  // Only the first renderer that answers IRasterStretchRenderer counts; later stretch renderers
  // are not saved.
  Stretch StretchSettings() const {
    for (const auto& r : renderers_) {
      ComPtr<IRasterStretchRenderer> s;
      if (FAILED(r->QueryInterface(IidOf<IRasterStretchRenderer>(), s.put_void()))) continue;
      const StretchInEffect e = StretchSettingsOf(s.get());
      return {true, e.custom, e.minimum, e.maximum};
    }
    return {};
  }
  // Opens the saved table again; a database or table no longer there leaves the layer invalid.
  void Reopen() {
    ComPtr<ITable> table = source_.Reopen();
    // When the location no longer opens, nothing changes and table_ stays null.
    if (!table) return;
    LONG index = -1;
    // The table is bound only if it still has the saved path field, the same field check Setup
    // makes.
    if (SUCCEEDED(table->FindField(Bstr(pathField_), &index)) && index >= 0) table_ = table;
  }

  // Where the bound table lives (workspace and table name): set by Setup and Load, and written by
  // Save.
  TableLocation source_;
  // The raster paths of the records the where clause finds ("" for all), in table order. A
  // clause the table refuses raises E_INVALIDARG.
  std::vector<std::wstring> Paths(const std::wstring& where) {
    ComPtr<IQueryFilter> filter;
    Check(CreateQueryFilterObject(nullptr, IidOf<IQueryFilter>(), filter.put_void()));
    Check(filter->put_WhereClause(Bstr(where)));
    ComPtr<ICursor> cursor;
    // A failed Search or a null cursor becomes E_INVALIDARG, the code callers see for a clause the
    // table refuses.
    if (FAILED(table_->Search(filter.get(), VARIANT_FALSE, cursor.put())) || !cursor)
      ThrowComError(E_INVALIDARG);
    LONG field = -1;
    Check(cursor->FindField(Bstr(pathField_), &field));
    std::vector<std::wstring> paths;
    // Rows are read until NextRow gives a null row. A failing NextRow throws, so no partial list
    // is returned.
    for (;;) {
      ComPtr<IRow> row;
      if (FAILED(cursor->NextRow(row.put()))) ThrowComError(E_INVALIDARG);
      if (!row) break;
      Variant value;
      // Values that fail to read or are not strings are skipped with no placeholder, so list
      // positions need not match row positions.
      if (SUCCEEDED(row->get_Value(field, &value)) && value.vt == VT_BSTR)
        paths.push_back(BstrToWstring(value.bstrVal));
    }
    return paths;
  }

  ComPtr<ITable> table_;
  std::vector<std::wstring> selected_;
  // The field Setup and Reopen look up on the table; put_RasterPathField never lets it become
  // empty.
  std::wstring pathField_ = L"FULL_NAME";
  // Kept within 0 to 2 by put_ResamplingType and Load.
  LONG resampling_ = 0;
  // Stored and returned only; like footprintRenderer_, it is not part of the saved record, and
  // Load leaves it as it was.
  bool finest_ = true;
  ComPtr<IFeatureRenderer> footprintRenderer_;
  // Held as IUnknown; only the entries that answer IRasterStretchRenderer take part in saving.
  std::vector<ComPtr<IUnknown>> renderers_;
};

}  // namespace

// Reads the settings through the public getters, so it works for any stretch renderer and ignores
// Update. Null gives the defaults, a renderer without IRasterRendererColorRamp leaves the ramp
// null, and the getters' results are not checked.
StretchInEffect StretchSettingsOf(IRasterStretchRenderer* renderer) {
  StretchInEffect e;
  if (!renderer) return e;
  if (auto ramp = QueryAs<IRasterRendererColorRamp>(renderer)) ramp->get_ColorRamp(e.ramp.put());
  VARIANT_BOOL custom = VARIANT_FALSE;
  renderer->get_UseCustomStatistics(&custom);
  e.custom = custom != VARIANT_FALSE;
  renderer->get_Minimum(&e.minimum);
  renderer->get_Maximum(&e.maximum);
  return e;
}

HRESULT CreateRasterCatalogLayerObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RasterCatalogLayer>(outer, riid, ppv);
}
HRESULT CreateRasterStretchRendererObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RasterStretchRenderer>(outer, riid, ppv);
}

}  // namespace velk::host

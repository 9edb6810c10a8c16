/*
 * Implements the map layers and renderers as COM objects: simple and unique-value feature
 * renderers, a raster renderer, 3D base properties, and feature, raster, group and graphics
 * layers, each made by a Create…Object function at the end. Each layer's Save writes a record
 * through SaveLayerRecord: some texts, then a tail of bytes. Each Load parses a whole record into
 * locals through LoadLayerRecord and changes the layer only once that parse succeeds, so a bad
 * record leaves the layer as it was. Feature, raster and graphics layers draw only in the
 * geography phase. A group passes every phase on to its members, drawing them bottom first.
 */
#include "platform/host/display/layer_objects.h"

#include <filesystem>
#include <vector>

#include "platform/com/out_param.h"
#include "platform/com/stream.h"
#include "platform/com/text.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/persist_bytes.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/raster_objects.h"
#include "platform/host/data/table_location.h"
#include "platform/host/data/table_objects.h"
#include "platform/host/data/workspace.h"
#include "platform/host/data/workspace_objects.h"
#include "platform/host/display/display.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/graphics_objects.h"
#include "platform/host/display/layer_base.h"
#include "platform/host/display/layer_record_parts.h"
#include "platform/host/display/map_picture.h"
#include "platform/host/display/raster_catalog_layer.h"
#include "platform/host/display/symbol.h"
#include "platform/host/display/symbol_objects.h"
#include "platform/host/geometry/geometry_data.h"
#include "platform/host/geometry/geometry_objects.h"

namespace velk::host {

namespace {

// Holds one symbol and one label and does no drawing itself. The symbol is kept as a plain
// IUnknown, so any object can be set, and passing null clears it.
class SimpleRendererObject
    : public ComObjectRoot<SimpleRendererObject, ISimpleRenderer, IFeatureRenderer> {
 public:
  using ISimpleRenderer::QueryInterface;
  HRESULT get_Symbol(IUnknown** symbol) override { return symbol_.CopyTo(symbol); }
  HRESULT putref_Symbol(IUnknown* symbol) override {
    symbol_ = symbol;
    return S_OK;
  }
  HRESULT get_Label(BSTR* label) override { return OutText(label, label_); }
  HRESULT put_Label(BSTR label) override {
    label_ = BstrToWstring(label);
    return S_OK;
  }

 private:
  ComPtr<IUnknown> symbol_;
  std::wstring label_;
};

// Maps each distinct value text to a heading, a label and a symbol, kept in the order added. It
// also keeps a list of field names and a per-field text flag, and the two lists are sized
// separately.
class UniqueValueRendererObject
    : public ComObjectRoot<UniqueValueRendererObject, IUniqueValueRenderer, IFeatureRenderer> {
 public:
  using IUniqueValueRenderer::QueryInterface;
  HRESULT get_FieldCount(LONG* count) override {
    return Out(count, static_cast<LONG>(fields_.size()));
  }
  // Shrinking cuts names off the end, and growing adds empty names. textFields_ is not resized
  // here; put_FieldType and get_FieldType bring it back into line with fields_.
  HRESULT put_FieldCount(LONG count) override {
    if (count < 0) return E_INVALIDARG;
    fields_.resize(static_cast<std::size_t>(count));
    return S_OK;
  }
  HRESULT get_Field(LONG index, BSTR* name) override {
    if (!name) return E_POINTER;
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) return E_INVALIDARG;
    *name = AllocBstr(fields_[static_cast<std::size_t>(index)]);
    return S_OK;
  }
  HRESULT put_Field(LONG index, BSTR name) override {
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) return E_INVALIDARG;
    fields_[static_cast<std::size_t>(index)] = BstrToWstring(name);
    return S_OK;
  }
  HRESULT get_FieldDelimiter(BSTR* delimiter) override { return OutText(delimiter, delimiter_); }
  HRESULT put_FieldDelimiter(BSTR delimiter) override {
    delimiter_ = BstrToWstring(delimiter);
    return S_OK;
  }
  // Flags are created only when first set, by resizing to the field count. For example, with 3
  // fields and no flags, put_FieldType(1, true) leaves the flags {false, true, false}.
  HRESULT put_FieldType(LONG index, VARIANT_BOOL isString) override {
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) return E_INVALIDARG;
    textFields_.resize(fields_.size());
    textFields_[static_cast<std::size_t>(index)] = isString != VARIANT_FALSE;
    return S_OK;
  }
  // An index past the end of textFields_ reads as not a string, because flags exist only once
  // put_FieldType has run.
  HRESULT get_FieldType(LONG index, VARIANT_BOOL* isString) override {
    if (!isString) return E_POINTER;
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) return E_INVALIDARG;
    const auto i = static_cast<std::size_t>(index);
    *isString = ToVariantBool(i < textFields_.size() && textFields_[i]);
    return S_OK;
  }
  // Value texts must be unique, so a repeat gives E_INVALIDARG and the first entry stays. A new
  // entry's label starts equal to its value text, following the member order value, heading,
  // label, symbol.
  HRESULT AddValue(BSTR value, BSTR heading, IUnknown* symbol) override {
    const std::wstring key = BstrToWstring(value);
    if (Find(key)) return E_INVALIDARG;
    values_.push_back({key, BstrToWstring(heading), key, ComPtr<IUnknown>(symbol)});
    return S_OK;
  }
  HRESULT get_ValueCount(LONG* count) override {
    return Out(count, static_cast<LONG>(values_.size()));
  }
  HRESULT get_Value(LONG index, BSTR* value) override {
    if (!value) return E_POINTER;
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size()) return E_INVALIDARG;
    *value = AllocBstr(values_[static_cast<std::size_t>(index)].value);
    return S_OK;
  }
  // An unknown value gives S_OK with a null symbol, unlike get_Heading and get_Label, which report
  // E_INVALIDARG.
  HRESULT get_Symbol(BSTR value, IUnknown** symbol) override {
    if (!symbol) return E_POINTER;
    *symbol = nullptr;
    const Entry* e = Find(BstrToWstring(value));
    return e ? e->symbol.CopyTo(symbol) : S_OK;
  }
  // For an unknown value *heading is still set, to an empty text, before E_INVALIDARG is returned.
  HRESULT get_Heading(BSTR value, BSTR* heading) override {
    if (!heading) return E_POINTER;
    const Entry* e = Find(BstrToWstring(value));
    *heading = AllocBstr(e ? e->heading : std::wstring());
    return e ? S_OK : E_INVALIDARG;
  }
  HRESULT get_Label(BSTR value, BSTR* label) override {
    if (!label) return E_POINTER;
    const Entry* e = Find(BstrToWstring(value));
    *label = AllocBstr(e ? e->label : std::wstring());
    return e ? S_OK : E_INVALIDARG;
  }
  HRESULT put_Label(BSTR value, BSTR label) override {
    Entry* e = Find(BstrToWstring(value));
    if (!e) return E_INVALIDARG;
    e->label = BstrToWstring(label);
    return S_OK;
  }
  HRESULT get_DefaultSymbol(IUnknown** symbol) override { return defaultSymbol_.CopyTo(symbol); }
  HRESULT putref_DefaultSymbol(IUnknown* symbol) override {
    defaultSymbol_ = symbol;
    return S_OK;
  }
  HRESULT get_DefaultLabel(BSTR* label) override { return OutText(label, defaultLabel_); }
  HRESULT put_DefaultLabel(BSTR label) override {
    defaultLabel_ = BstrToWstring(label);
    return S_OK;
  }
  HRESULT get_UseDefaultSymbol(VARIANT_BOOL* use) override {
    return Out(use, ToVariantBool(useDefault_));
  }
  HRESULT put_UseDefaultSymbol(VARIANT_BOOL use) override {
    useDefault_ = use != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_ColorScheme(BSTR* name) override { return OutText(name, scheme_); }
  HRESULT put_ColorScheme(BSTR name) override {
    scheme_ = BstrToWstring(name);
    return S_OK;
  }
  HRESULT get_LegendGroupHeading(BSTR* heading) override {
    return OutText(heading, legendHeading_);
  }
  HRESULT put_LegendGroupHeading(BSTR heading) override {
    legendHeading_ = BstrToWstring(heading);
    return S_OK;
  }

 private:
  // One value's legend data. value is the key that Find matches.
  struct Entry {
    std::wstring value, heading, label;
    ComPtr<IUnknown> symbol;
  };
  // Linear search with exact, case-sensitive text comparison. The returned pointer points into
  // values_ and is used at once, before any push_back could move it.
  Entry* Find(const std::wstring& value) {
    for (Entry& e : values_)
      if (e.value == value) return &e;
    return nullptr;
  }
  std::vector<std::wstring> fields_;
  // May be shorter than fields_. A missing flag means not a string.
  std::vector<bool> textFields_;
  std::wstring delimiter_, scheme_, legendHeading_;
  std::vector<Entry> values_;
  ComPtr<IUnknown> defaultSymbol_;
  std::wstring defaultLabel_;
  // Only stored and returned here.
  bool useDefault_ = false;
};

// A feature class, an optional selection on it and a renderer. The name, definition, visibility,
// scale range and transparency it saves and loads come from PersistentLayerBase.
class FeatureLayerObject
    : public PersistentLayerBase<FeatureLayerObject, CLSID_FeatureLayer, IFeatureLayer,
                                 IFeatureSelection, IGeoFeatureLayer> {
 public:
  // definition_ goes to DrawFeaturesOnDisplay together with the renderer. The scale range is not
  // checked here; GroupLayerObject::Draw checks it for its members.
  HRESULT Draw(LONG phase, IDisplay* display, ITrackCancel* cancel) override {
    if (phase != kDrawPhaseGeography || !visible_) return S_OK;
    return DrawFeaturesOnDisplay(display, featureClass_.get(), renderer_.get(), definition_,
                                 cancel);
  }

  // IPersistStream: the layer's settings and where its feature class lies (the workspace
  // factory's ProgID, the workspace's path and the class's name); a class no longer there
  // leaves the layer without one rather than failing the document.
  HRESULT Save(IStream* stream, BOOL) override {
    if (!stream) return E_POINTER;
    VELK_TRY
    std::wstring progId, workspace, dataset;
    // Every step of this lookup may fail without failing Save. Whatever is not found is written as
    // an empty text, and Load then skips reopening the class.
    if (auto ds = featureClass_.As<IDataset>()) {
      ComPtr<IName> full;
      if (SUCCEEDED(ds->get_FullName(full.put())) && full) {
        if (auto name = full.As<IDatasetName>()) {
          Bstr text;
          if (SUCCEEDED(name->get_Name(&text))) dataset = text.str();
          ComPtr<IWorkspaceName> ws;
          if (SUCCEEDED(name->get_WorkspaceName(ws.put())) && ws) {
            Bstr path, factory;
            ws->get_PathName(&path);
            ws->get_WorkspaceFactoryProgID(&factory);
            workspace = path.str();
            progId = factory.str();
          }
        }
      }
    }
    // The order of the texts fixes their indices in Load: 0 name, 1 definition, 2 ProgID, 3
    // workspace path, 4 class name. The tail must be read back in the same order: minimum scale,
    // maximum scale, transparency, renderer.
    return SaveLayerRecord(stream, std::array{name_, definition_, progId, workspace, dataset},
                           [this](ByteWriter& w) {
                             w.F64(minimumScale_);
                             w.F64(maximumScale_);
                             w.U32(static_cast<std::uint32_t>(transparency_));
                             WriteFeatureRenderer(w, renderer_.get());
                           });
    VELK_CATCH
  }
  HRESULT Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    VELK_TRY
    std::array<std::wstring, 5> texts;
    bool visible = false;
    double minimum = 0, maximum = 0;
    std::uint32_t transparency = 0;
    ComPtr<IFeatureRenderer> renderer;
    bool drawing = false;
    HRESULT hr = LoadLayerRecord(stream, &texts, &visible, [&](ByteReader& r) {
      minimum = r.F64();
      maximum = r.F64();
      // Records written before layers kept their drawing end here.
      drawing = r.ok && r.at < r.bytes.size();
      // A transparency above 100, an unreadable renderer or leftover bytes reject the record. For
      // example, a tail of just the two F64 scales (16 bytes) is an older record with no drawing
      // part.
      if (drawing) {
        transparency = r.U32();
        if (!r.ok || transparency > 100 || FAILED(ReadFeatureRenderer(r, renderer))) return E_FAIL;
      }
      return r.ok && r.at == r.bytes.size() ? S_OK : E_FAIL;
    });
    if (FAILED(hr)) return hr;
    // Only a record with a drawing part replaces transparency and renderer. Otherwise the layer
    // keeps its current ones, such as the default simple renderer from FinalConstruct.
    if (drawing) {
      transparency_ = static_cast<SHORT>(transparency);
      renderer_ = renderer;
    }
    name_ = texts[0];
    definition_ = texts[1];
    visible_ = visible;
    minimumScale_ = minimum;
    maximumScale_ = maximum;
    // The selection belongs to the old class, so it goes with it before any reopening.
    featureClass_.Reset();
    selection_.Reset();
    // Reopening needs a known factory ProgID and a non-empty class name. If any step fails,
    // featureClass_ stays null and Load still returns S_OK, so IsValid then reports false.
    if (auto factory = WorkspaceFactoryFromProgId(texts[2]); factory && !texts[4].empty()) {
      ComPtr<IWorkspace> ws;
      if (SUCCEEDED(factory->OpenFromFile(Bstr(texts[3]), nullptr, ws.put())) && ws)
        if (auto features = ws.As<IFeatureWorkspace>())
          features->OpenFeatureClass(Bstr(texts[4]), featureClass_.put());
    }
    return S_OK;
    VELK_CATCH
  }

  // Every new feature layer starts with a simple renderer holding a default marker symbol. If
  // either object cannot be made, construction fails.
  HRESULT FinalConstruct() {
    ComPtr<IMarkerSymbol> symbol;
    HRESULT hr = CreateMarkerSymbolObject(nullptr, IidOf<IMarkerSymbol>(), symbol.put_void());
    if (FAILED(hr)) return hr;
    hr = CreateSimpleRendererObject(nullptr, IidOf<IFeatureRenderer>(), renderer_.put_void());
    if (FAILED(hr)) return hr;
    return renderer_.As<ISimpleRenderer>()->putref_Symbol(symbol.get());
  }
  bool IsValid() const { return featureClass_ != nullptr; }
  // Null when there is no class or the class is not a geo dataset.
  ComPtr<IEnvelope> Extent() {
    ComPtr<IEnvelope> e;
    if (auto geo = featureClass_.As<IGeoDataset>()) geo->get_Extent(e.put());
    return e;
  }

  HRESULT get_FeatureClass(IFeatureClass** fc) override { return featureClass_.CopyTo(fc); }
  // Any selection is dropped, because it was taken on the old class. The dataset's name is used
  // only while the layer has none, so a name already set survives. Null is accepted and leaves the
  // layer without a class.
  HRESULT putref_FeatureClass(IFeatureClass* fc) override {
    featureClass_ = fc;
    selection_.Reset();
    if (fc && name_.empty()) {
      Bstr n;
      if (auto ds = QueryAs<IDataset>(fc); ds && SUCCEEDED(ds->get_Name(&n))) name_ = n.str();
    }
    return S_OK;
  }
  // Built lazily as an empty selection on the class's table and cached until Clear,
  // putref_SelectionSet or a class change. Without a class the result is E_FAIL.
  HRESULT get_SelectionSet(ISelectionSet** selection) override {
    if (!selection) return E_POINTER;
    *selection = nullptr;
    if (!selection_) {
      if (!featureClass_) return E_FAIL;
      auto q = EmptySelectionOf(QueryAs<ITable>(featureClass_.get()).get());
      if (!q) return E_FAIL;
      selection_ = q;
    }
    return selection_.CopyTo(selection);
  }
  // Stored as given. Null makes the next get_SelectionSet build a fresh empty one.
  HRESULT putref_SelectionSet(ISelectionSet* selection) override {
    selection_ = selection;
    return S_OK;
  }
  HRESULT Clear() override {
    selection_.Reset();
    return S_OK;
  }
  HRESULT get_Renderer(IFeatureRenderer** renderer) override { return renderer_.CopyTo(renderer); }
  HRESULT putref_Renderer(IFeatureRenderer* renderer) override {
    renderer_ = renderer;
    return S_OK;
  }

 private:
  ComPtr<IFeatureClass> featureClass_;
  ComPtr<ISelectionSet> selection_;
  ComPtr<IFeatureRenderer> renderer_;
};

// Keeps two options: the one last set and the one in effect. Only Update copies the first into the
// second. For example, after put_DisplayOption(2), DisplayOptionInEffect keeps its earlier value
// until Update runs.
class RasterRendererObject
    : public ComObjectRoot<RasterRendererObject, IRasterRenderer, IRasterDisplayInEffect> {
 public:
  HRESULT get_Raster(IRaster** raster) override { return raster_.CopyTo(raster); }
  HRESULT putref_Raster(IRaster* raster) override {
    raster_ = raster;
    return S_OK;
  }
  HRESULT Update() override {
    inEffect_ = option_;
    return S_OK;
  }
  HRESULT get_DisplayOption(LONG* option) override {
    return Out(option, option_);
  }
  HRESULT put_DisplayOption(LONG option) override {
    option_ = option;
    return S_OK;
  }
  LONG DisplayOptionInEffect() override { return inEffect_; }

 private:
  ComPtr<IRaster> raster_;
  LONG option_ = kRasterDisplayDefault;
  LONG inEffect_ = kRasterDisplayDefault;
};

// A raster opened from a file, that file's path and an optional renderer. Drawing goes by path_.
// raster_ supplies the resampling mode, the extent and the size.
class RasterLayerObject : public StreamedLayerBase<RasterLayerObject, CLSID_RasterLayer,
                                                   IRasterLayer, IRasterLayerRenderer> {
 public:
  // IPersistStream: the layer's name, the raster's file by path, its transparency, scale range
  // and its renderer's display option (when it has a renderer), so that a document draws it as
  // it was. A file no longer there leaves the layer without a raster rather than failing the
  // document.
  HRESULT Save(IStream* stream, BOOL) override {
    if (!stream) return E_POINTER;
    VELK_TRY
    LONG option = kRasterDisplayDefault, inEffect = kRasterDisplayDefault;
    // Without a renderer both options stay at the default. A renderer without
    // IRasterDisplayInEffect saves the default as its option in effect.
    if (renderer_) renderer_->get_DisplayOption(&option);
    if (auto effect = renderer_.As<IRasterDisplayInEffect>())
      inEffect = effect->DisplayOptionInEffect();
    // Tail order: drawing, a renderer flag (0 or 1), the set option, the option in effect.
    return SaveLayerRecord(stream, std::array{name_, path_}, [&](ByteWriter& w) {
      WriteDrawing(w);
      w.U32(renderer_ ? 1 : 0);
      w.U32(static_cast<std::uint32_t>(option));
      w.U32(static_cast<std::uint32_t>(inEffect));
    });
    VELK_CATCH
  }
  HRESULT Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    VELK_TRY
    std::array<std::wstring, 2> texts;
    bool visible = false;
    std::uint32_t hasRenderer = 0, option = 0, inEffect = 0;
    Drawing drawing;
    HRESULT hr = LoadLayerRecord(stream, &texts, &visible, [&](ByteReader& r) {
      const bool read = ReadDrawing(r, &drawing);
      hasRenderer = r.U32();
      option = r.U32();
      inEffect = r.U32();
      // All three values are read even when the flag is 0. A flag above 1 rejects the record.
      return read && r.ok && hasRenderer <= 1 ? S_OK : E_FAIL;
    });
    if (FAILED(hr)) return hr;
    raster_.Reset();
    path_.clear();
    // The result of CreateFromFilePath is not checked, so a missing file leaves raster_ null while
    // Load still succeeds. It also sets name_ and path_, which the next lines replace with the
    // saved values; that order lets the saved name win over the file name.
    if (!texts[1].empty()) CreateFromFilePath(Bstr(texts[1]));
    path_ = texts[1];
    name_ = texts[0];
    visible_ = visible;
    TakeDrawing(drawing);
    renderer_.Reset();
    // Rebuilds both options in three steps. For example, with a saved option 3 and option in
    // effect 1: set 1, Update (in effect becomes 1), then set 3.
    if (hasRenderer) {
      ComPtr<IRasterRenderer> renderer;
      hr = CreateRasterRendererObject(nullptr, IidOf<IRasterRenderer>(), renderer.put_void());
      if (FAILED(hr)) return hr;
      // The option in effect is the one the renderer's last Update took.
      renderer->put_DisplayOption(static_cast<LONG>(inEffect));
      renderer->Update();
      renderer->put_DisplayOption(static_cast<LONG>(option));
      renderer_ = renderer;
    }
    return S_OK;
    VELK_CATCH
  }

  // The raster as its resampling mode asks (IRasterResampling; nearest when it has none).
  HRESULT Draw(LONG phase, IDisplay* display, ITrackCancel*) override {
    // Skipped without a path even if raster_ is set, since the file is drawn by path.
    if (phase != kDrawPhaseGeography || !visible_ || path_.empty()) return S_OK;
    LONG mode = kRasterResampleNearest;
    if (auto resampling = raster_.As<IRasterResampling>()) resampling->get_ResamplingMode(&mode);
    // Prefers the renderer's option in effect, then its set option, and otherwise uses the
    // default.
    LONG option = kRasterDisplayDefault;
    if (auto inEffect = renderer_.As<IRasterDisplayInEffect>())
      option = inEffect->DisplayOptionInEffect();
    else if (renderer_)
      renderer_->get_DisplayOption(&option);
    return DrawRasterFileOnDisplay(display, path_, mode, option);
  }
  HRESULT get_Renderer(IRasterRenderer** renderer) override { return renderer_.CopyTo(renderer); }
  HRESULT putref_Renderer(IRasterRenderer* renderer) override {
    renderer_ = renderer;
    return S_OK;
  }
  bool IsValid() const { return raster_ != nullptr; }
  ComPtr<IEnvelope> Extent() {
    ComPtr<IEnvelope> e;
    if (auto props = raster_.As<IRasterProps>()) props->get_Extent(e.put());
    return e;
  }
  // On any failure the layer is left unchanged. On success the name is always replaced by the file
  // name, so "/data/dem.tif" names the layer "dem.tif".
  HRESULT CreateFromFilePath(BSTR path) override {
    std::string p = ToUtf8(BstrToWstring(path));
    ComPtr<IRasterDataset> ds;
    HRESULT hr = OpenRasterFile(p, nullptr, ds.put());
    if (FAILED(hr)) return hr;
    ComPtr<IRaster> raster;
    hr = ds->CreateDefaultRaster(raster.put());
    if (FAILED(hr)) return hr;
    raster_ = raster;
    path_ = BstrToWstring(path);
    name_ = FromUtf8(std::filesystem::path(p).filename().string());
    return S_OK;
  }
  // path_ changes only when the raster's dataset gives a complete name; otherwise the old path
  // stays with the new raster. Unlike CreateFromFilePath, the name is set only while empty.
  HRESULT CreateFromRaster(IRaster* raster) override {
    if (!raster) return E_POINTER;
    raster_ = raster;
    ComPtr<IRasterDataset> ds;
    Bstr path;
    if (SUCCEEDED(raster->get_RasterDataset(ds.put())) && ds &&
        SUCCEEDED(ds->get_CompleteName(&path))) {
      path_ = path.str();
      if (name_.empty()) name_ = FromUtf8(std::filesystem::path(ToUtf8(path_)).filename().string());
    }
    return S_OK;
  }
  HRESULT get_Raster(IRaster** raster) override { return raster_.CopyTo(raster); }
  HRESULT get_FilePath(BSTR* path) override { return OutText(path, path_); }
  // 0 when there is no raster or it has no IRasterProps.
  HRESULT get_SurfaceColumns(LONG* columns) override {
    if (!columns) return E_POINTER;
    *columns = 0;
    if (auto props = raster_.As<IRasterProps>()) props->get_Width(columns);
    return S_OK;
  }
  HRESULT get_SurfaceRows(LONG* rows) override {
    if (!rows) return E_POINTER;
    *rows = 0;
    if (auto props = raster_.As<IRasterProps>()) props->get_Height(rows);
    return S_OK;
  }

 private:
  ComPtr<IRaster> raster_;
  std::wstring path_;
  ComPtr<IRasterRenderer> renderer_;
};

// Starts from NewEnvelope() and grows it by each non-null, non-empty envelope. With no usable
// parts, the fresh envelope is returned.
ComPtr<IEnvelope> UnionOf(const std::vector<ComPtr<IEnvelope>>& parts) {
  ComPtr<IEnvelope> all = NewEnvelope();
  for (const auto& e : parts) {
    if (!e) continue;
    VARIANT_BOOL empty = VARIANT_TRUE;
    e->get_IsEmpty(&empty);
    if (!empty) all->Union(e.get());
  }
  return all;
}

// The map scale a display draws at (0: unknown): the drawing display's, else its
// transformation's.
double DisplayMapScale(IDisplay* display) {
  double scale = 0;
  if (auto drawing = QueryAs<IDrawDisplay>(display)) {
    // If get_MapScale fails, the scale falls through to the transformation. A failing
    // get_ScaleRatio leaves 0.
    if (SUCCEEDED(drawing->get_MapScale(&scale))) return scale;
  }
  ComPtr<IDisplayTransformation> transformation;
  if (display && SUCCEEDED(display->get_DisplayTransformation(transformation.put())))
    if (auto ratio = transformation.As<IDisplayScale>()) ratio->get_ScaleRatio(&scale);
  return scale;
}

// Out of the scale range the layer gives itself at that scale (never at an unknown scale).
bool OutOfScaleRange(IUnknown* layer, double scale) {
  auto range = QueryAs<ILayerScaleRange>(layer);
  if (!range || scale <= 0) return false;
  double zoomedOut = 0, zoomedIn = 0;
  range->get_MinimumScale(&zoomedOut);
  range->get_MaximumScale(&zoomedIn);
  // MinimumScale is the zoomed-out limit and MaximumScale the zoomed-in one, and 0 means no limit.
  // For example, with a minimum of 50000 and a maximum of 5000, the scales 100000 and 2000 are out
  // and 10000 is in.
  return (zoomedIn != 0 && scale < zoomedIn) || (zoomedOut != 0 && scale > zoomedOut);
}

// Holds member layers in order, with index 0 on top. Save and Load recurse into members through
// WriteLayer and ReadLayer.
class GroupLayerObject : public StreamedLayerBase<GroupLayerObject, CLSID_GroupLayer,
                                                  ICompositeLayer, IGroupLayer, IGroupLayerOrder> {
 public:
  // IPersistStream: the group's name, visibility, transparency, scale range and whether it is
  // open, then its members in order (top first), each by its class and its own stream. A member
  // that keeps no stream: E_NOTIMPL, nothing written.
  HRESULT Save(IStream* stream, BOOL) override {
    if (!stream) return E_POINTER;
    VELK_TRY
    ByteWriter members;
    for (const auto& layer : layers_) {
      const HRESULT hr = WriteLayer(members, layer.get());
      if (FAILED(hr)) return hr;
    }
    return SaveLayerRecord(stream, std::array{name_}, [&](ByteWriter& w) {
      WriteDrawing(w);
      w.U32(expanded_ ? 1 : 0);
      w.U32(static_cast<std::uint32_t>(layers_.size()));
      w.bytes += members.bytes;
    });
    VELK_CATCH
  }
  // Groups nested deeper than this are refused (a document's own groups stay far below it).
  static constexpr int kDeepestNesting = 64;
  HRESULT Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    // Counts nested Loads on this thread. The Leave guard decrements on every way out, including
    // an exception caught by VELK_CATCH. The outermost call sees 0, so 64 levels load and the 65th
    // nested Load fails.
    thread_local int nesting = 0;
    if (nesting >= kDeepestNesting) return E_FAIL;
    ++nesting;
    struct Leave {
      int& n;
      ~Leave() { --n; }
    } leave{nesting};
    VELK_TRY
    std::array<std::wstring, 1> texts;
    bool visible = false;
    // Read before the drawing result is checked, so the reader stays in step. Members then follow
    // as a count and items up to the record's end.
    std::uint32_t expanded = 1;
    Drawing drawing;
    std::vector<ComPtr<ILayer>> members;
    HRESULT hr = LoadLayerRecord(stream, &texts, &visible, [&](ByteReader& r) {
      const bool read = ReadDrawing(r, &drawing);
      expanded = r.U32();
      if (!read) return E_FAIL;
      return ReadCountedItemsToEnd(r, members, ReadLayer);
    });
    if (FAILED(hr)) return hr;
    name_ = texts[0];
    visible_ = visible;
    TakeDrawing(drawing);
    expanded_ = expanded != 0;
    // Members are swapped in only after the whole record has been read.
    layers_ = std::move(members);
    return S_OK;
    VELK_CATCH
  }

  // The visible members within their scale ranges, the last first (the first member lies on
  // top).
  HRESULT Draw(LONG phase, IDisplay* display, ITrackCancel* cancel) override {
    // The group's own scale range is not checked here; each member's is, against the display's
    // scale. Every phase is passed on, and a member's draw result is ignored.
    if (!visible_) return S_OK;
    const double scale = DisplayMapScale(display);
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
      VARIANT_BOOL visible = VARIANT_FALSE;
      if (FAILED((*it)->get_Visible(&visible)) || !visible) continue;
      if (OutOfScaleRange(it->get(), scale)) continue;
      DrawMemberOnDisplay(display, it->get(), phase, cancel);
    }
    return S_OK;
  }
  HRESULT InsertAt(ILayer* layer, LONG index) override {
    if (!layer) return E_POINTER;
    // Refuses null, the group itself and a layer it already holds. An index past the end appends,
    // so with 3 members index 10 inserts at position 3.
    if (index < 0 || IsSameObject(layer, static_cast<ILayer*>(this))) return E_INVALIDARG;
    for (const auto& l : layers_)
      if (IsSameObject(l.get(), layer)) return E_INVALIDARG;
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(index), layers_.size());
    layers_.insert(layers_.begin() + at, ComPtr<ILayer>(layer));
    return S_OK;
  }
  bool IsValid() const { return true; }
  // Union of the members' areas of interest. Members without ILayerExtent are skipped.
  ComPtr<IEnvelope> Extent() {
    std::vector<ComPtr<IEnvelope>> parts;
    for (const auto& l : layers_)
      if (auto ext = l.As<ILayerExtent>()) {
        ComPtr<IEnvelope> e;
        ext->get_AreaOfInterest(e.put());
        parts.push_back(e);
      }
    return UnionOf(parts);
  }
  HRESULT get_Count(LONG* count) override { return Out(count, static_cast<LONG>(layers_.size())); }
  HRESULT get_Layer(LONG index, ILayer** layer) override {
    if (!layer) return E_POINTER;
    *layer = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= layers_.size()) return E_INVALIDARG;
    return layers_[index].CopyTo(layer);
  }
  // Unlike InsertAt, does not check for a layer already held.
  HRESULT Add(ILayer* layer) override {
    if (!layer) return E_POINTER;
    if (IsSameObject(layer, static_cast<ILayer*>(this)))
      return E_INVALIDARG;  // a group never holds itself
    layers_.emplace_back(layer);
    return S_OK;
  }
  // Removes only the first matching member. A layer not held gives S_FALSE.
  HRESULT Delete(ILayer* layer) override {
    for (auto it = layers_.begin(); it != layers_.end(); ++it)
      if (IsSameObject(it->get(), layer)) {
        layers_.erase(it);
        return S_OK;
      }
    return S_FALSE;
  }
  HRESULT Clear() override {
    layers_.clear();
    return S_OK;
  }
  HRESULT get_Expanded(VARIANT_BOOL* expanded) override {
    return Out(expanded, ToVariantBool(expanded_));
  }
  HRESULT put_Expanded(VARIANT_BOOL expanded) override {
    expanded_ = expanded != 0;
    return S_OK;
  }

 private:
  std::vector<ComPtr<ILayer>> layers_;
  bool expanded_ = true;
};

// Its elements sit in graphics_, whose Reset/Next cursor is shared, so Save and Extent reset it
// before and after walking it.
class GraphicsLayerObject : public StreamedLayerBase<GraphicsLayerObject, CLSID_GraphicsLayer,
                                                     IGraphicsLayer, IGraphicsContainer> {
 public:
  // IPersistStream: the layer's name, visibility, transparency and scale range, then its
  // elements top first (line, marker and polygon elements; another kind: E_NOTIMPL).
  HRESULT Save(IStream* stream, BOOL) override {
    if (!stream) return E_POINTER;
    VELK_TRY
    ByteWriter elements;
    // The count comes from get_ElementCount. Walking stops at the first element WriteElement
    // refuses, and then nothing is written to the stream.
    LONG count = 0;
    graphics_.get_ElementCount(&count);
    graphics_.Reset();
    ComPtr<IElement> e;
    HRESULT hr = S_OK;
    while (SUCCEEDED(hr) && graphics_.Next(e.put()) == S_OK && e)
      hr = WriteElement(elements, e.get());
    graphics_.Reset();
    if (FAILED(hr)) return hr;
    return SaveLayerRecord(stream, std::array{name_}, [&](ByteWriter& w) {
      WriteDrawing(w);
      w.U32(static_cast<std::uint32_t>(count));
      w.bytes += elements.bytes;
    });
    VELK_CATCH
  }
  HRESULT Load(IStream* stream) override {
    if (!stream) return E_POINTER;
    VELK_TRY
    std::array<std::wstring, 1> texts;
    bool visible = false;
    Drawing drawing;
    std::vector<ComPtr<IElement>> elements;
    HRESULT hr = LoadLayerRecord(stream, &texts, &visible, [&](ByteReader& r) {
      // Elements follow the drawing as a count and items up to the record's end. One unreadable
      // element rejects the whole record.
      if (!ReadDrawing(r, &drawing)) return E_FAIL;
      return ReadCountedItemsToEnd(r, elements, [](ByteReader& from, ComPtr<IElement>& element) {
        return FAILED(ReadElement(from, element)) ? E_FAIL : S_OK;
      });
    });
    if (FAILED(hr)) return hr;
    name_ = texts[0];
    visible_ = visible;
    TakeDrawing(drawing);
    // The old elements are replaced only after the whole record has been read.
    graphics_.DeleteAllElements();
    // Each goes below the ones before it: the first read stays on top.
    for (std::size_t i = 0; i < elements.size(); ++i)
      graphics_.AddElement(elements[i].get(), static_cast<LONG>(i));
    return S_OK;
    VELK_CATCH
  }

  HRESULT Draw(LONG phase, IDisplay* display, ITrackCancel*) override {
    if (phase != kDrawPhaseGeography || !visible_) return S_OK;
    // Passes the layer itself, so drawing reads the elements through its IGraphicsContainer
    // forwards.
    return DrawGraphicsOnDisplay(display, this);
  }
  bool IsValid() const { return true; }
  // Elements without a geometry or an envelope are skipped.
  ComPtr<IEnvelope> Extent() {
    std::vector<ComPtr<IEnvelope>> parts;
    graphics_.Reset();
    ComPtr<IElement> e;
    while (graphics_.Next(e.put()) == S_OK && e) {
      ComPtr<IGeometry> g;
      e->get_Geometry(g.put());
      ComPtr<IEnvelope> env;
      if (g && SUCCEEDED(g->get_Envelope(env.put()))) parts.push_back(env);
    }
    graphics_.Reset();
    return UnionOf(parts);
  }
  // Always reports active.
  HRESULT get_Active(VARIANT_BOOL* active) override { return Out(active, VARIANT_TRUE); }
  VELK_GRAPHICS_CONTAINER_FORWARDS

 private:
  GraphicsList graphics_;
};

// Only stores and returns the values set, without checking them, so rows and columns may be zero
// or negative.
class ThreeDPropertiesObject : public ComObjectRoot<ThreeDPropertiesObject, I3DProperties> {
 public:
  HRESULT get_BaseOption(LONG* kind) override { return Out(kind, option_); }
  HRESULT put_BaseOption(LONG kind) override {
    option_ = kind;
    return S_OK;
  }
  HRESULT get_BaseSurface(IUnknown** surface) override { return surface_.CopyTo(surface); }
  HRESULT putref_BaseSurface(IUnknown* surface) override {
    surface_ = surface;
    return S_OK;
  }
  HRESULT get_BaseRows(LONG* rows) override { return Out(rows, rows_); }
  HRESULT put_BaseRows(LONG rows) override {
    rows_ = rows;
    return S_OK;
  }
  HRESULT get_BaseColumns(LONG* columns) override { return Out(columns, columns_); }
  HRESULT put_BaseColumns(LONG columns) override {
    columns_ = columns;
    return S_OK;
  }

 private:
  LONG rows_ = 0, columns_ = 0;
  LONG option_ = kBaseOptionShape;
  ComPtr<IUnknown> surface_;
};

}  // namespace

// Each factory makes its object through CreateInstance, which is passed the outer unknown and the
// requested interface.
HRESULT CreateFeatureLayerObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<FeatureLayerObject>(outer, riid, ppv);
}
HRESULT CreateRasterRendererObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RasterRendererObject>(outer, riid, ppv);
}

HRESULT CreateRasterLayerObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RasterLayerObject>(outer, riid, ppv);
}
HRESULT CreateGroupLayerObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<GroupLayerObject>(outer, riid, ppv);
}
HRESULT CreateGraphicsLayerObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<GraphicsLayerObject>(outer, riid, ppv);
}
HRESULT CreateUniqueValueRendererObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<UniqueValueRendererObject>(outer, riid, ppv);
}
HRESULT CreateSimpleRendererObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<SimpleRendererObject>(outer, riid, ppv);
}
HRESULT Create3DPropertiesObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<ThreeDPropertiesObject>(outer, riid, ppv);
}

}  // namespace velk::host

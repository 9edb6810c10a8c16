/*
 * Writes the line of sight's results to shapefiles and puts them on the map.
 * CreateSightLineFeatureClass and CreateLocationFeatureClass each create a shapefile class, then
 * fill it through the shared helpers FieldIndex and StoreFeature. AddLinearLosResultLayers takes
 * those classes and wraps them in one group layer, drawn with symbols from the terrain settings.
 * That group is added to the focus map. So the classes must be written before the layers are
 * built. FindGraphWindow is separate: it searches the application's graph windows for the one
 * showing a given graph.
 */
#include "corvane/terrain/linear_los/los_results.h"

#include <filesystem>

#include "corvane/framework/files/datasets.h"
#include "platform/com/out_param.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/field.h"
#include "platform/host/data/property_set.h"
#include "platform/host/data/workspace.h"
#include "platform/host/display/active_view.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"
#include "platform/host/documents/document.h"
#include "platform/host/shell/application.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

// The index starts at -1 and FindField's result is not checked, so a missing field comes back as
// -1.
LONG FieldIndex(IFeatureClass* fc, const wchar_t* name) {
  LONG index = -1;
  fc->FindField(Bstr(name), &index);
  return index;
}

// Creates one feature, sets its shape, sets each value and stores it; any failing step throws
// through Check. Values whose index is below 0 are skipped, so a missing field leaves that
// attribute unset instead of failing the store.
void StoreFeature(IFeatureClass* fc, IGeometry* shape,
                  const std::vector<std::pair<LONG, Variant>>& values) {
  ComPtr<IFeature> feature;
  Check(fc->CreateFeature(feature.put()));
  Check(feature->putref_Shape(shape));
  for (const auto& [index, value] : values)
    if (index >= 0) Check(feature->put_Value(index, value));
  Check(feature->Store());
}

// Without settings the symbol is null, and the layer or renderer is handed that null symbol.
ComPtr<IUnknown> TerrainSymbol(ITerrainSettings* settings, LONG kind) {
  ComPtr<IUnknown> symbol;
  if (settings) Check(settings->GetSymbol(kind, symbol.put()));
  return symbol;
}

// The feature layer is named with the given text; callers use it for both the lines layer and the
// point layers.
ComPtr<ILayer> FeatureLayerOn(IFeatureClass* fc, const std::wstring& name) {
  auto layer = CreateHostObject<IFeatureLayer>(host::CLSID_FeatureLayer);
  Check(layer->putref_FeatureClass(fc));
  auto asLayer = RequireInterface<ILayer>(layer.get());
  Check(asLayer->put_Name(Bstr(name)));
  return asLayer;
}

// A point layer drawn by its own single symbol, the symbol replaced.
ComPtr<ILayer> PointLayer(IFeatureClass* fc, const std::wstring& name, IUnknown* symbol) {
  ComPtr<ILayer> layer = FeatureLayerOn(fc, name);
  ComPtr<IFeatureRenderer> renderer;
  Check(RequireInterface<IGeoFeatureLayer>(layer.get())->get_Renderer(renderer.put()));
  // The symbol is replaced only when the layer's renderer is a simple renderer; any other renderer
  // is left as it was.
  if (auto simple = QueryAs<ISimpleRenderer>(renderer.get())) Check(simple->putref_Symbol(symbol));
  return layer;
}

}  // namespace

void MakePointAware(IPoint* point) {
  if (!point) ThrowComError(E_POINTER);
  Check(point->put_ZAware(VARIANT_TRUE));
  Check(point->put_MAware(VARIANT_TRUE));
}

ComPtr<IFeatureClass> CreateSightLineFeatureClass(const std::wstring& folder,
                                                  const std::wstring& fileName,
                                                  IPolyline* visible, IPolyline* invisible,
                                                  ISpatialReference* sr, bool zAware) {
  // The "Visible" field is a small integer of width 2, which holds the values 0 and 1.
  ComPtr<IFeatureClass> fc = CreateShapefileClass(folder, fileName, kGeometryPolyline, sr, zAware,
                                                  false, {{L"Visible", kFieldSmallInteger, 2}});
  if (!fc) return nullptr;
  const LONG index = FieldIndex(fc.get(), L"Visible");
  // With both polylines given, the seen line is stored first (value 1) and the hidden line second
  // (value 0). When one of them is null, the class holds a single record.
  if (visible) StoreFeature(fc.get(), RequireInterface<IGeometry>(visible).get(), {{index, Variant(LONG{1})}});
  if (invisible)
    StoreFeature(fc.get(), RequireInterface<IGeometry>(invisible).get(), {{index, Variant(LONG{0})}});
  return fc;
}

ComPtr<IFeatureClass> CreateLocationFeatureClass(const std::wstring& folder,
                                                 const std::wstring& fileName, IPoint* point,
                                                 double offset, ISpatialReference* sr) {
  ComPtr<IFeatureClass> fc = CreateShapefileClass(
      folder, fileName, kGeometryPoint, sr, true, false,
      {{L"ID", kFieldString, kLocationIdWidth}, {L"OFFSET", kFieldDouble, 16, 10, 4}});
  if (!fc) return nullptr;
  const LONG id = FieldIndex(fc.get(), L"ID"), off = FieldIndex(fc.get(), L"OFFSET");
  // The point is made z-aware before it is stored, so its height goes into this z-aware class.
  Check(point->put_ZAware(VARIANT_TRUE));
  StoreFeature(fc.get(), RequireInterface<IGeometry>(point).get(),
               {{id, Variant(Bstr(L"PointLocation"))}, {off, Variant(offset)}});
  return fc;
}

ComPtr<ILayer> AddLinearLosResultLayers(HookStruct& hook, ITerrainSettings* settings,
                                        IFeatureClass* startClass, IFeatureClass* endClass,
                                        IFeatureClass* linesClass,
                                        const LinearLosLayerTexts& texts) {
  // Returns before anything is created, so without both point classes the map is left untouched.
  if (!startClass || !endClass) return nullptr;
  auto group = CreateHostObject<IGroupLayer>(host::CLSID_GroupLayer);
  auto groupLayer = RequireInterface<ILayer>(group.get());
  Check(groupLayer->put_Name(Bstr(texts.group)));
  if (linesClass) {
    ComPtr<IUnknown> seen = TerrainSymbol(settings, velkZelTerrainLLOSVisibleSymbol);
    ComPtr<IUnknown> hidden = TerrainSymbol(settings, velkZelTerrainLLOSInVisibleSymbol);
    ComPtr<ILayer> lines = FeatureLayerOn(linesClass, texts.lines);
    auto renderer = CreateHostObject<IUniqueValueRenderer>(host::CLSID_UniqueValueRenderer);
    Check(renderer->put_FieldCount(1));
    Check(renderer->put_Field(0, Bstr(L"VISIBLE")));
    // Value "0" gets the hidden symbol and label "F"; value "1" gets the seen symbol and label
    // "T". The legend heading is left empty.
    for (auto [value, label, symbol] : {std::tuple{L"0", L"F", hidden.get()},
                                        std::tuple{L"1", L"T", seen.get()}}) {
      Check(renderer->AddValue(Bstr(value), Bstr(L""), symbol));
      Check(renderer->put_Label(Bstr(value), Bstr(label)));
    }
    Check(renderer->put_LegendGroupHeading(Bstr(L"")));
    Check(RequireInterface<IGeoFeatureLayer>(lines.get())
              ->putref_Renderer(RequireInterface<IFeatureRenderer>(renderer.get()).get()));
    // The lines layer is added first, then the observer layer, then the target layer.
    Check(group->Add(lines.get()));
  }
  Check(group->Add(PointLayer(startClass, texts.start,
                              TerrainSymbol(settings, velkZelTerrainLLOSStartPointSymbol).get())
                       .get()));
  // The settings' target symbol.
  Check(group->Add(
      PointLayer(endClass, texts.end, TerrainSymbol(settings, velkZelTerrainLLOSEndPointSymbol).get())
          .get()));

  ComPtr<IMap> map;
  Check(hook.GetFocusMap(map.put()));
  // A missing focus map throws, even though the group has already been built.
  if (!map) ThrowComError(E_POINTER);
  Check(map->AddLayer(groupLayer.get()));
  ComPtr<IActiveView> view;
  // The view is refreshed only when the hook returns one; the hook's result is not checked.
  hook.GetActiveView(view.put());
  if (view) view->Refresh();
  return groupLayer;
}

ComPtr<IGraphWindow> FindGraphWindow(HookStruct& hook, IDataGraph* graph) {
  ComPtr<IApplication> application;
  hook.GetApplication(application.put());
  auto windows = QueryAs<IGraphWindows>(application.get());
  // Returns null when the application offers no graph windows interface or when the graph is null.
  if (!windows || !graph) return nullptr;
  LONG count = 0;
  windows->get_GraphWindowCount(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IGraphWindow> window;
    windows->get_GraphWindow(i, window.put());
    ComPtr<IDataGraph> shown;
    if (window) window->get_DataGraph(shown.put());
    // Windows are matched by object identity, and the first match is returned.
    if (shown && IsSameObject(shown.get(), graph)) return window;
  }
  return nullptr;
}

}  // namespace velk::corvane

/*
 * Builds the map layers for a radial line-of-sight result. AddRadialVisibilityLayers is the entry
 * point. On the first call of a run, when no group is passed in, it creates a group holding a
 * "Field of View" graphics layer, the observer points layer and the coverage layer, then adds the
 * group to the focus map. Later calls reuse that group and only add the next observer's outline to
 * its first layer. Symbols are changed through fresh copies made by CopyOfFill, so the source
 * element's symbol is never altered.
 */
#include "corvane/terrain/radial/radial_visibility_layers.h"

#include <algorithm>
#include <set>

#include "common/library_module.h"
#include "platform/com/variant.h"
#include "platform/host/display/active_view.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"
#include "platform/host/display/symbol.h"
#include "platform/registry/host_object_creation.h"
#include "corvane/terrain/radial/observer_extent.h"
#include "corvane/terrain/radial/observer_feature_class.h"

namespace velk::corvane {

namespace {

constexpr UINT kIdsOnlyUnseenLabel = 3683;
constexpr LONG kOutlineGrey = 0x969696;
constexpr LONG kHollowFill = 1;
constexpr SHORT kCoverageTransparency = 50;

// Null when settings is null or GetSymbol leaves nothing. MakeObserverPointsLayer checks for this,
// while the coverage renderer passes the result to AddValue as it is.
ComPtr<IUnknown> TerrainSymbol(ITerrainSettings* settings, LONG kind) {
  ComPtr<IUnknown> symbol;
  if (settings) settings->GetSymbol(kind, symbol.put());
  return symbol;
}

// Makes a new colour object on each call, so a copied symbol shares no colour object with its
// source.
ComPtr<IColor> Colour(LONG rgb) {
  auto c = CreateHostObject<IColor>(host::CLSID_RgbColor);
  c->put_RGB(rgb);
  return c;
}

// A new fill symbol like the element's (colour, style, outline); the host's default without one.
ComPtr<IFillSymbol> CopyOfFill(IElement* element) {
  // The copy is made first so that an element with no fill shape or no symbol still gets the
  // host's default fill.
  auto copy = CreateHostObject<IFillSymbol>(host::CLSID_SimpleFillSymbol);
  ComPtr<IFillSymbol> fill;
  if (auto shape = QueryAs<IFillShapeElement>(element)) shape->get_Symbol(fill.put());
  if (!fill) return copy;
  ComPtr<IColor> colour;
  LONG rgb = 0, style = 0;
  // If the colour cannot be read, rgb stays 0 and that is what the copy gets.
  if (SUCCEEDED(fill->get_Color(colour.put())) && colour) colour->get_RGB(&rgb);
  copy->put_Color(Colour(rgb).get());
  fill->get_Style(&style);
  copy->put_Style(style);
  ComPtr<ILineSymbol> outline;
  fill->get_Outline(outline.put());
  // An outline is copied only when the source has one; its width stays 1.0 if get_Width does not
  // set it.
  if (outline) {
    auto line = CreateHostObject<ILineSymbol>(host::CLSID_SimpleLineSymbol);
    ComPtr<IColor> lc;
    LONG lrgb = 0, lstyle = 0;
    double width = 1.0;
    if (SUCCEEDED(outline->get_Color(lc.put())) && lc) lc->get_RGB(&lrgb);
    outline->get_Width(&width);
    outline->get_Style(&lstyle);
    line->put_Color(Colour(lrgb).get());
    line->put_Width(width);
    line->put_Style(lstyle);
    copy->put_Outline(line.get());
  }
  return copy;
}

// The distinct values of the class's integer field, ascending.
std::vector<LONG> DistinctValues(IFeatureClass* fc, const wchar_t* field) {
  // The set removes duplicates and sorts, so field values 3, 0, 3, 1 come back as 0, 1, 3.
  std::set<LONG> values;
  LONG index = -1;
  fc->FindField(Bstr(field), &index);
  // A missing field gives an empty list, so the coverage renderer is left with no values.
  if (index < 0) return {};
  ComPtr<IFeatureCursor> cursor;
  Check(fc->Search(nullptr, VARIANT_FALSE, cursor.put()));
  ComPtr<IFeature> f;
  while (cursor && SUCCEEDED(cursor->NextFeature(f.put())) && f) {
    Variant v, n;
    // Converting to VT_I4 lets any numeric field type count; values that cannot convert are
    // skipped.
    if (SUCCEEDED(f->get_Value(index, &v)) && SUCCEEDED(VariantChangeType(&n, &v, 0, VT_I4)))
      values.insert(n.lVal);
    // Releases the feature before NextFeature writes into the same pointer again.
    f.Reset();
  }
  return {values.begin(), values.end()};
}

}  // namespace

// Replaces the element's symbol with a restyled copy instead of editing the shared one; elements
// without a fill shape are left alone.
void SetElementFillStyle(IElement* element, LONG style) {
  auto shape = QueryAs<IFillShapeElement>(element);
  if (!shape) return;
  auto copy = CopyOfFill(element);
  copy->put_Style(style);
  shape->put_Symbol(copy.get());
}

void SetElementOutlineColour(IElement* element, LONG rgb) {
  auto shape = QueryAs<IFillShapeElement>(element);
  if (!shape) return;
  auto copy = CopyOfFill(element);
  ComPtr<ILineSymbol> outline;
  copy->get_Outline(outline.put());
  // The copied fill may have no outline, so a width-1 line is made to carry the colour.
  if (!outline) {
    outline = CreateHostObject<ILineSymbol>(host::CLSID_SimpleLineSymbol);
    outline->put_Width(1.0);
  }
  outline->put_Color(Colour(rgb).get());
  copy->put_Outline(outline.get());
  shape->put_Symbol(copy.get());
}

ComPtr<ILayer> MakeObserverPointsLayer(IFeatureClass* observers, const std::wstring& name,
                                       ITerrainSettings* settings) {
  // A null class gives a null layer, which the caller then does not add to the group.
  if (!observers) return nullptr;
  auto layer = CreateHostObject<IFeatureLayer>(host::CLSID_FeatureLayer);
  Check(layer->putref_FeatureClass(observers));
  auto asLayer = RequireInterface<ILayer>(layer.get());
  asLayer->put_Name(Bstr(name));
  ComPtr<IFeatureRenderer> renderer;
  RequireInterface<IGeoFeatureLayer>(layer.get())->get_Renderer(renderer.put());
  // The symbol is set only when the layer's default renderer is a simple renderer and the settings
  // supply a symbol; otherwise the host's default drawing stays.
  if (auto simple = QueryAs<ISimpleRenderer>(renderer.get())) {
    if (auto symbol = TerrainSymbol(settings, velkZelTerrainRLOSObserverSym))
      simple->putref_Symbol(symbol.get());
  }
  return asLayer;
}

ComPtr<ILayer> MakeCoverageLayer(IFeatureClass* coverage, const std::wstring& name,
                                 ITerrainSettings* settings) {
  if (!coverage) return nullptr;
  auto layer = CreateHostObject<IFeatureLayer>(host::CLSID_FeatureLayer);
  Check(layer->putref_FeatureClass(coverage));
  auto asLayer = RequireInterface<ILayer>(layer.get());
  asLayer->put_Name(Bstr(name));

  std::vector<LONG> values = DistinctValues(coverage, ObserverFieldNames[kFieldGridCode]);
  // Example: values {0} keep 0 and label it with the "only unseen" text; values {0, 1, 2} drop 0
  // and label 1 and 2 by their numbers, all with the same visible symbol.
  const bool onlyUnseen = values.size() == 1 && values[0] == 0;
  if (!onlyUnseen) values.erase(std::remove(values.begin(), values.end(), 0), values.end());
  auto renderer = CreateHostObject<IUniqueValueRenderer>(host::CLSID_UniqueValueRenderer);
  Check(renderer->put_FieldCount(1));
  Check(renderer->put_Field(0, Bstr(ObserverFieldNames[kFieldGridCode])));
  Check(renderer->put_FieldType(0, VARIANT_FALSE));
  Check(renderer->put_ColorScheme(Bstr(L"Custom")));
  for (LONG v : values) {
    const Bstr text(std::to_wstring(v));
    Check(renderer->AddValue(text.get(), Bstr(L"").get(),
                             TerrainSymbol(settings, velkZelTerrainRLOSVisSym).get()));
    Check(renderer->put_Label(text.get(),
                              Bstr(onlyUnseen ? LoadResString(kIdsOnlyUnseenLabel) : text.str())));
  }
  Check(renderer->put_LegendGroupHeading(Bstr(L"")));
  Check(RequireInterface<IGeoFeatureLayer>(layer.get())
            ->putref_Renderer(RequireInterface<IFeatureRenderer>(renderer.get()).get()));
  Check(RequireInterface<ILayerEffects>(layer.get())->put_Transparency(kCoverageTransparency));
  return asLayer;
}

ComPtr<ILayer> AddRadialVisibilityLayers(HookStruct& hook, ILayer* previous,
                                         IFeatureClass* observers, IFeatureClass* coverage,
                                         const RadialVisibilityNames& names,
                                         const RadialLosObserver& observer,
                                         ITerrainSettings* settings) {
  // Without an observer class nothing is built, and previous is returned as given, even when null.
  if (!observers) return ComPtr<ILayer>(previous);
  ComPtr<ILayer> group(previous);
  if (!group) group = CreateHostObject<ILayer>(host::CLSID_GroupLayer);
  // The name is set on every call, so a reused group takes the latest names.group.
  group->put_Name(Bstr(names.group));
  auto members = RequireInterface<IGroupLayer>(group.get());

  // The outline: a new polygon element like the observer's extent element, hollow and grey.
  auto outline = CreateHostObject<IElement>(host::CLSID_PolygonElement);
  if (auto shape = QueryAs<IFillShapeElement>(outline.get())) {
    shape->put_Symbol(CopyOfFill(observer.extentElement.get()).get());
  }
  ComPtr<IPolygon> extent = observer.extent;
  if (!extent)  // an observer never previewed: its range polygon now
    extent = BuildObserverExtent(observer.location.get(), observer.distanceNear,
                                 observer.distanceFar, observer.azimuthFrom, observer.azimuthTo);
  // With no extent the element gets no geometry, and it is not added below.
  if (extent) outline->put_Geometry(QueryAs<IGeometry>(extent.get()).get());
  SetElementFillStyle(outline.get(), kHollowFill);
  SetElementOutlineColour(outline.get(), kOutlineGrey);

  ComPtr<ILayer> fieldOfView;
  // The graphics layer is added first, so it is the group's layer 0; later calls depend on that
  // when they fetch index 0.
  if (!previous) {
    fieldOfView = CreateHostObject<ILayer>(host::CLSID_GraphicsLayer);
    fieldOfView->put_Name(Bstr(L"Field of View"));
    Check(members->Add(fieldOfView.get()));
  } else {
    Check(RequireInterface<ICompositeLayer>(group.get())->get_Layer(0, fieldOfView.put()));
  }
  if (extent) {
    Check(RequireInterface<IGraphicsContainer>(fieldOfView.get())->AddElement(outline.get(), 0));
  }

  // Points, coverage and the map insert happen only on the first call; later calls only test their
  // class arguments for null and add an outline.
  if (!previous) {
    if (auto points = MakeObserverPointsLayer(observers, names.points, settings))
      Check(members->Add(points.get()));
    if (auto cover = MakeCoverageLayer(coverage, names.coverage, settings))
      Check(members->Add(cover.get()));
    ComPtr<IMap> map;
    hook.GetFocusMap(map.put());
    // A missing focus map throws after the group has been filled, so the group never reaches the
    // map.
    if (!map) ThrowComError(E_POINTER);
    Check(map->AddLayer(group.get()));
    ComPtr<IActiveView> view;
    hook.GetActiveView(view.put());
    // The view is refreshed only here on the first call; outlines added by later calls are not
    // refreshed by this function.
    if (view) view->Refresh();
  }
  return group;
}

}  // namespace velk::corvane

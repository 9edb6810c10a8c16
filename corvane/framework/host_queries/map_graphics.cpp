/*
 * Adds, replaces and removes graphic elements in the drawing view that the hook resolves to, and
 * redraws only the area they cover. GetDrawingView maps a page layout to its focus map's view, so
 * graphics go into the map rather than the layout. The screen display used for bounds still comes
 * from the hook's active view. ReplaceMapGraphic and DeleteMapGraphic take an element's bounds,
 * grow them and refresh or invalidate that area. RemoveNamedGraphics and DrawExtentOutline build
 * on DeleteMapGraphic to keep one outline per name. Two factories make a coordinate-tool marker
 * element and a circle-marker feature layer.
 */
#include "corvane/framework/host_queries/map_graphics.h"

#include "corvane/framework/host_queries/extension_lookup.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/display/display.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/symbol.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

// Used as a ratio, so width and height each grow by 10 percent around the centre, e.g. 100 by 50
// becomes 110 by 55.
constexpr double kBoundsGrowth = 1.1;
constexpr double kOutlineWidth = 1.5;
constexpr LONG kOutlineColor = 0xFF0000;  // blue
constexpr double kMarkerSize = 6.0;
constexpr LONG kHighlightColor = 255;  // red

ComPtr<IActiveView> ActiveView(HookStruct& hook) {
  ComPtr<IActiveView> view;
  hook.GetActiveView(view.put());
  return view;
}

ComPtr<IScreenDisplay> ScreenDisplayOf(IActiveView* view) {
  ComPtr<IScreenDisplay> display;
  view->get_ScreenDisplay(display.put());
  // Every caller needs a display for bounds, so a view without one throws E_POINTER.
  if (!display) ThrowComError(E_POINTER);
  return display;
}

// The element's bounds on the display, as a new envelope (empty when it has none).
ComPtr<IEnvelope> BoundsOf(IElement* element, IScreenDisplay* display) {
  auto bounds = CreateHostObject<IPolygon>(host::CLSID_Polygon);
  // QueryBounds fills the polygon with the element's outline as drawn on that display, and
  // QueryEnvelope then reduces it to a box.
  element->QueryBounds(QueryAs<IDisplay>(display).get(), bounds.get());
  auto envelope = CreateHostObject<IEnvelope>(host::CLSID_Envelope);
  bounds->QueryEnvelope(envelope.get());
  return envelope;
}

ComPtr<IColor> Color(LONG rgb) {
  auto c = CreateHostObject<IColor>(host::CLSID_RgbColor);
  c->put_RGB(rgb);
  return c;
}

}  // namespace

ComPtr<IActiveView> GetDrawingView(HookStruct& hook) {
  ComPtr<IActiveView> view = ActiveView(hook);
  if (!view) return nullptr;
  // A view that is not a page layout is already the drawing view.
  if (!QueryAs<IPageLayout>(view.get())) return view;
  ComPtr<IMap> map;
  view->get_FocusMap(map.put());
  // The focus map must also be an active view, or this throws.
  return RequireInterface<IActiveView>(map.get());
}

void ReplaceMapGraphic(HookStruct& hook, IElement* newElement, IElement* oldElement) {
  ComPtr<IActiveView> view = ActiveView(hook);
  if (!view) return;
  ComPtr<IActiveView> drawing = GetDrawingView(hook);
  auto container = RequireInterface<IGraphicsContainer>(drawing.get());
  ComPtr<IScreenDisplay> display = ScreenDisplayOf(view.get());
  auto e1 = CreateHostObject<IEnvelope>(host::CLSID_Envelope);
  // The old element's bounds are taken so its former area is redrawn too.
  if (oldElement) {
    e1 = BoundsOf(oldElement, display.get());
    container->DeleteElement(oldElement);
  }
  auto e2 = CreateHostObject<IEnvelope>(host::CLSID_Envelope);
  if (newElement) {
    e2 = BoundsOf(newElement, display.get());
    container->AddElement(newElement, 0);
  }
  // The union covers both places; a missing element adds only an empty envelope. Example: old 0 to
  // 10, new 20 to 30, union 0 to 30, grown to -1.5 to 31.5.
  e2->Union(e1.get());
  e2->Expand(kBoundsGrowth, kBoundsGrowth, VARIANT_TRUE);
  drawing->PartialRefresh(kViewGraphics, newElement, e2.get());
}

void DeleteMapGraphic(HookStruct& hook, IElement* element, LONG refresh) {
  ComPtr<IActiveView> drawing = GetDrawingView(hook);
  if (!drawing) ThrowComError(E_POINTER);
  auto container = RequireInterface<IGraphicsContainer>(drawing.get());
  container->DeleteElement(element);
  // With refresh 0 or a null element, the deletion is not redrawn.
  if (!refresh || !element) return;
  ComPtr<IActiveView> view = ActiveView(hook);
  ComPtr<IScreenDisplay> display = ScreenDisplayOf(view.get());
  ComPtr<IEnvelope> area = BoundsOf(element, display.get());
  area->Expand(kBoundsGrowth, kBoundsGrowth, VARIANT_TRUE);
  SHORT cache = 0;
  // Only the graphics phase's cache is invalidated, and it is erased first.
  view->get_ScreenCacheID(kViewGraphics, &cache);
  display->Invalidate(area.get(), VARIANT_TRUE, cache);
}

void RemoveNamedGraphics(HookStruct& hook, const Bstr& name) {
  ComPtr<IActiveView> drawing = GetDrawingView(hook);
  if (!drawing) ThrowComError(E_POINTER);
  auto container = RequireInterface<IGraphicsContainer>(drawing.get());
  const std::wstring wanted = name.str();
  // Reset puts the container's iterator back at its first element before the scan.
  container->Reset();
  ComPtr<IElement> element;
  while (container->Next(element.put()) == S_OK && element) {
    auto props = RequireInterface<IElementProperties>(element.get());
    Bstr elementName;
    props->get_Name(&elementName);
    if (elementName.str() != wanted) continue;
    LONG before = 0, after = 0;
    container->get_ElementCount(&before);
    // Each match is deleted with a redraw of its area.
    DeleteMapGraphic(hook, element.get(), 1);
    container->get_ElementCount(&after);
    // Start again from the top, unless the container kept the element (it would be found again
    // and again).
    if (after < before) container->Reset();
  }
}

bool DrawExtentOutline(HookStruct& hook, BSTR name, IEnvelope* envelope) {
  // Old graphics with this name are removed first, so one outline per name is kept. This happens
  // even when the envelope then turns out null.
  RemoveNamedGraphics(hook, Bstr(BstrToWstring(name)));
  if (!envelope) ThrowComError(E_POINTER);
  auto line = CreateHostObject<IPolyline>(host::CLSID_Polyline);
  auto points = RequireInterface<IPointCollection>(line.get());
  ComPtr<IPoint> ll, ul, ur, lr;
  envelope->get_LowerLeft(ll.put());
  envelope->get_UpperLeft(ul.put());
  envelope->get_UpperRight(ur.put());
  envelope->get_LowerRight(lr.put());
  // Repeating the lower-left corner closes the ring: five points, four sides.
  for (IPoint* p : {ll.get(), ul.get(), ur.get(), lr.get(), ll.get()}) points->AddPoint(p);
  ComPtr<ISpatialReference> sr;
  envelope->get_SpatialReference(sr.put());
  // The line takes the envelope's spatial reference, so it is drawn in the envelope's coordinates.
  line->put_SpatialReference(sr.get());

  auto element = CreateHostObject<IElement>(host::CLSID_LineElement);
  element->put_Geometry(RequireInterface<IGeometry>(line.get()).get());
  auto symbol = CreateHostObject<ILineSymbol>(host::CLSID_SimpleLineSymbol);
  symbol->put_Width(kOutlineWidth);
  symbol->put_Style(kLineSolid);
  symbol->put_Color(Color(kOutlineColor).get());
  RequireInterface<ILineElement>(element.get())->put_Symbol(symbol.get());
  RequireInterface<IElementProperties>(element.get())->put_Name(name);

  ComPtr<IActiveView> drawing = GetDrawingView(hook);
  if (!drawing) ThrowComError(E_POINTER);
  RequireInterface<IGraphicsContainer>(drawing.get())->AddElement(element.get(), 0);
  // Returns true on every path that reaches the end; failures throw instead.
  drawing->PartialRefresh(kViewGraphics, element.get(), nullptr);
  return true;
}

ComPtr<IElement> CreateCoordToolMarkerElement(IPoint* point) {
  auto element = CreateHostObject<IElement>(host::CLSID_MarkerElement);
  element->put_Geometry(point);
  ComPtr<IUnknown> symbol;
  // The settings' symbol must be a marker symbol, or RequireInterface throws.
  RequireZelSettings<ICoordToolSettings>()->get_CoordToolSymbol(symbol.put());
  RequireInterface<IMarkerElement>(element.get())
      ->put_Symbol(RequireInterface<IMarkerSymbol>(symbol.get()).get());
  return element;
}

ComPtr<ILayer> CreateMarkerFeatureLayer(IFeatureClass* featureClass, const Bstr& name,
                                        const Bstr& label, LONG highlight) {
  auto layer = CreateHostObject<IFeatureLayer>(host::CLSID_FeatureLayer);
  layer->putref_FeatureClass(featureClass);
  auto general = RequireInterface<ILayer>(layer.get());
  general->put_Name(name);
  auto symbol = CreateHostObject<IMarkerSymbol>(host::CLSID_SimpleMarkerSymbol);
  symbol->put_Style(kMarkerCircle);
  symbol->put_Size(kMarkerSize);
  // Highlight 1 gives red (255); any other value gives black (0).
  symbol->put_Color(Color(highlight == 1 ? kHighlightColor : 0).get());
  ComPtr<IFeatureRenderer> renderer;
  RequireInterface<IGeoFeatureLayer>(layer.get())->get_Renderer(renderer.put());
  auto simple = RequireInterface<ISimpleRenderer>(renderer.get());
  simple->putref_Symbol(symbol.get());
  simple->put_Label(label);
  // The caller receives the layer through its general ILayer interface.
  return general;
}

}  // namespace velk::corvane

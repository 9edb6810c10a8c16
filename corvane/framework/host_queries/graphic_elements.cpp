/*
 * Builds graphic elements for the host's map and globe views and adds them to a graphics
 * container. SetGraphicElementSymbol chooses a symbol by geometry kind and then names the element.
 * For markers and polygons it makes a new host symbol. For polylines and multipatches it asks the
 * 3-D settings for one. AddDddGraphicElement turns a description into a line or polygon element
 * and symbolizes it through SetGraphicElementSymbol. AddElementToContainer resolves whatever
 * object it is given to a graphics container and adds the element there.
 */
#include "corvane/framework/host_queries/graphic_elements.h"

#include "corvane/framework/host_queries/extension_lookup.h"
#include "platform/host/display/active_view.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/globe.h"
#include "platform/host/display/symbol.h"
#include "platform/host/display/view_hooks.h"
#include "platform/host/documents/document.h"
#include "platform/host/shell/application.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

// Each call makes a new host colour object, so the marker, outline and fill below each hold one of
// their own.
ComPtr<IColor> Color(LONG rgb) {
  auto c = CreateHostObject<IColor>(host::CLSID_RgbColor);
  c->put_RGB(rgb);
  return c;
}

}  // namespace

void SetGraphicElementSymbol(LONG kind, LONG color, LONG size, BSTR name, IElement* element) {
  if (!element) return;
  auto holder = QueryAs<IElementSymbol>(element);
  if (!holder) return;
  ComPtr<IUnknown> symbol;
  if (kind == kGraphicMarker) {
    auto marker = CreateHostObject<IMarkerSymbol>(host::CLSID_SimpleMarkerSymbol);
    marker->put_Color(Color(color).get());
    // The size arrives as a LONG and becomes the marker's point size, e.g. 6 gives 6.0.
    marker->put_Size(static_cast<double>(size));
    marker->put_Style(kMarkerCircle);
    symbol = marker.As<IUnknown>();
  } else if (kind == kGraphicPolygon) {
    auto outline = CreateHostObject<ILineSymbol>(host::CLSID_SimpleLineSymbol);
    outline->put_Color(Color(color).get());
    outline->put_Width(static_cast<double>(size));
    outline->put_Style(kLineSolid);
    auto fill = CreateHostObject<IFillSymbol>(host::CLSID_SimpleFillSymbol);
    fill->put_Outline(outline.get());
    // Outline and fill get the same colour, so a polygon is drawn in one colour.
    fill->put_Color(Color(color).get());
    symbol = fill.As<IUnknown>();
  } else if (kind == kGraphicPolyline || kind == kGraphicMultiPatch) {
    // Colour and size play no part here. Check turns a failed settings call into a thrown COM
    // error, which leaves the element unchanged.
    Check(RequireZelSettings<IDDDSettings>()->DDDGetSymbol(kind, symbol.put()));
  } else {
    return;  // a kind without a symbol: the element stays as it is, name included
  }
  // The symbol goes in only once a kind has matched, and the name only after that. An unknown kind
  // therefore leaves both the symbol and the name as they were.
  holder->put_Symbol(symbol.get());
  // SysStringLen returns 0 for a null BSTR, so a null name skips the rename just as an empty one
  // does.
  if (SysStringLen(name) > 0)
    if (auto props = QueryAs<IElementProperties>(element)) props->put_Name(name);
}

ComPtr<IElement> AddDddGraphicElement(const DddGraphicDescription& description) {
  // Only the two description kinds are accepted. A null geometry is refused before any host object
  // is created.
  if (!description.geometry || (description.kind != kDddWireframe && description.kind != kDddDome))
    ThrowComError(E_INVALIDARG);
  const bool wireframe = description.kind == kDddWireframe;
  auto element = CreateHostObject<IElement>(wireframe ? host::CLSID_LineElement
                                                      : host::CLSID_PolygonElement);
  Check(element->put_Geometry(description.geometry.get()));
  // Kind 1 maps to polyline (3) and kind 2 to multipatch (9). Both take the settings' symbol, so
  // description.colour and the size 1 do not reach the element.
  SetGraphicElementSymbol(wireframe ? kGraphicPolyline : kGraphicMultiPatch, description.colour, 1,
                          Bstr(description.name).get(), element.get());
  return element;
}

HRESULT AddElementToContainer(IUnknown* target, IElement* element) {
  // A null target gives E_FAIL before the try block starts.
  if (!target) return E_FAIL;
  // RequireInterface throws when an object along the way is missing; VELK_CATCH closes the block
  // that turns such a throw into the returned HRESULT.
  VELK_TRY
  if (auto container = QueryAs<IGraphicsContainer>(target))
    return container->AddElement(element, 0);
  // The target is tested as a container first, so an object that is both a container and a globe
  // hook takes the element itself.
  if (auto globeHook = QueryAs<IGlobeViewHook>(target)) {
    ComPtr<IGlobe> globe;
    globeHook->get_Globe(globe.put());
    return RequireInterface<IGraphicsContainer>(globe.get())->AddElement(element, 0);
  }
  if (auto app = QueryAs<IApplication>(target)) {
    ComPtr<IDocument> document;
    app->get_Document(document.put());
    // The globe document is tested before the map document, because the application's document can
    // be either kind.
    if (auto globeDocument = QueryAs<IGlobeDocument>(document.get())) {  // the globe host
      ComPtr<IGlobe> globe;
      globeDocument->get_Globe(globe.put());
      return RequireInterface<IGraphicsContainer>(globe.get())->AddElement(element, 0);
    }
    // A document that is not a globe document must be a map document; otherwise RequireInterface
    // throws.
    auto mapDocument = RequireInterface<IMapDocument>(document.get());
    ComPtr<IActiveView> view;
    mapDocument->get_ActiveView(view.put());
    return RequireInterface<IGraphicsContainer>(view.get())->AddElement(element, 0);
  }
  // The target answered none of the interfaces above.
  return E_FAIL;
  VELK_CATCH
}

}  // namespace velk::corvane

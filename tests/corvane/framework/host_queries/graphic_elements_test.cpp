// Symbols for graphic elements by kind, and the container an element goes into.
#include "corvane/framework/host_queries/graphic_elements.h"

#include <gtest/gtest.h>

#include "corvane/framework/host_queries/hook_struct.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/display/globe_view.h"
#include "platform/host/display/symbol.h"
#include "platform/host/documents/map_document.h"
#include "platform/registry/host_object_creation.h"
#include "tests/fixtures/host_session_fixture.h"

namespace velk::corvane {
namespace {

// One test covers both helpers: SetGraphicElementSymbol builds a symbol from a kind, colour and
// size and names the element, and AddElementToContainer works out a graphics container from
// whatever host object it is given. The marker and polygon built in the first half are reused as
// the elements added in the second half.
TEST(GraphicsHelpers, SymbolsByKindAndTheContainerOfATarget) {
  test::HostSessionFixture host;
  auto marker = CreateHostObject<IElement>(host::CLSID_MarkerElement);
  // Marker kind with colour 255 and size 9: the size read back from the marker symbol is expected
  // to be exactly 9, and the name is expected to be set.
  SetGraphicElementSymbol(kGraphicMarker, 255, 9, Bstr(L"observer"), marker.get());
  ComPtr<IMarkerSymbol> m;
  marker.Query<IMarkerElement>()->get_Symbol(m.put());
  ASSERT_TRUE(m);
  double size = 0;
  m->get_Size(&size);
  EXPECT_EQ(size, 9.0);
  Bstr name;
  marker.Query<IElementProperties>()->get_Name(&name);
  EXPECT_EQ(name.str(), L"observer");

  auto polygon = CreateHostObject<IElement>(host::CLSID_PolygonElement);
  // For the polygon kind the size argument 2 is expected back as the width of the fill symbol's
  // outline, so for polygons the size means the outline width.
  SetGraphicElementSymbol(kGraphicPolygon, 0xFF0000, 2, Bstr(L""), polygon.get());
  ComPtr<IFillSymbol> fill;
  polygon.Query<IFillShapeElement>()->get_Symbol(fill.put());
  ASSERT_TRUE(fill);
  ComPtr<ILineSymbol> outline;
  fill->get_Outline(outline.put());
  double width = 0;
  outline->get_Width(&width);
  EXPECT_EQ(width, 2.0);
  polygon.Query<IElementProperties>()->get_Name(&name);
  EXPECT_EQ(name.str(), L"");  // an empty name is not set

  // kind 2: nothing changes, not even the name
  auto other = CreateHostObject<IElement>(host::CLSID_MarkerElement);
  // Kind 2 is passed as a bare number. The test expects no marker symbol and no name afterwards,
  // so a kind the helper does not handle leaves the element entirely untouched.
  SetGraphicElementSymbol(2, 255, 5, Bstr(L"named"), other.get());
  ComPtr<IMarkerSymbol> none;
  other.Query<IMarkerElement>()->get_Symbol(none.put());
  EXPECT_FALSE(none);
  other.Query<IElementProperties>()->get_Name(&name);
  EXPECT_EQ(name.str(), L"");
  SetGraphicElementSymbol(kGraphicMarker, 0, 1, Bstr(L"x"), nullptr);  // nothing at all

  // containers: the map document's active view through the application; a stranger: E_FAIL
  CHookImpl<int> hook;
  // The hook is bound to the fixture's session hook so the test can fetch the same application and
  // active view that AddElementToContainer reaches on its own.
  hook.SetHook(host.Session().Hook());
  ComPtr<IApplication> app;
  hook.GetApplication(app.put());
  // Given the application, the marker is expected to land in the active view's graphics container.
  // The count of 1 read from that view below confirms it.
  EXPECT_EQ(AddElementToContainer(app.get(), marker.get()), S_OK);
  ComPtr<IActiveView> view;
  hook.GetActiveView(view.put());
  LONG count = 0;
  view.Query<IGraphicsContainer>()->get_ElementCount(&count);
  EXPECT_EQ(count, 1);
  // Passing the view itself reaches the same container, so the count goes from 1 to 2.
  EXPECT_EQ(AddElementToContainer(view.get(), polygon.get()), S_OK);
  view.Query<IGraphicsContainer>()->get_ElementCount(&count);
  EXPECT_EQ(count, 2);
  // A marker element is neither an application nor a view, so no container can be found and the
  // call gives E_FAIL.
  EXPECT_EQ(AddElementToContainer(marker.get(), polygon.get()), E_FAIL);
}

// In the globe host, both routes are expected to end in the globe's own graphics container. One
// route goes through a globe view made over the document's globe, the other through the session
// hook. The count of 2 read from the globe shows that both elements share that one container.
TEST(GraphicsHelpers, GlobeGraphicsThroughAGlobeViewOrTheGlobeHost) {
  test::HostSessionFixture host(host::HostKind::Globe);
  ComPtr<IGlobe> globe;
  host.Session().Document().Query<IGlobeDocument>()->get_Globe(globe.put());
  auto view = host::MakeGlobeView(globe.get());
  auto marker = CreateHostObject<IElement>(host::CLSID_MarkerElement);
  EXPECT_EQ(AddElementToContainer(view.get(), marker.get()), S_OK);
  auto line = CreateHostObject<IElement>(host::CLSID_LineElement);
  EXPECT_EQ(AddElementToContainer(host.Session().Hook(), line.get()), S_OK);  // the application
  LONG count = 0;
  globe.Query<IGraphicsContainer>()->get_ElementCount(&count);
  EXPECT_EQ(count, 2);
}

// A catalog application has no map or globe to add to. That gives E_POINTER, which is distinct
// from the E_FAIL returned for an object that is not a container source at all.
TEST(GraphicsHelpers, AnApplicationWithoutAMapOrGlobeIsAPointerError) {
  test::HostSessionFixture host(host::HostKind::Catalog);
  auto marker = CreateHostObject<IElement>(host::CLSID_MarkerElement);
  EXPECT_EQ(AddElementToContainer(host.Session().Hook(), marker.get()), E_POINTER);
}

// Reads the RGB value of a line or fill symbol. If the object is both, the fill colour wins
// because it is queried second. The result stays -1 when there is no colour, so a missing colour
// never matches a real one.
LONG RgbOf(IUnknown* symbol) {
  ComPtr<IColor> c;
  if (auto line = QueryAs<ILineSymbol>(symbol)) line->get_Color(c.put());
  if (auto fill = QueryAs<IFillSymbol>(symbol)) fill->get_Color(c.put());
  LONG rgb = -1;
  if (c) c->get_RGB(&rgb);
  return rgb;
}

// The 3-D kinds ignore the colour and size arguments and take their symbols from the DDD settings
// reached through the Zel object. A wireframe line symbol with the colour 0x123456 is stored there
// first so it can be recognised later.
TEST(GraphicsHelpers, ThreeDKindsTakeTheSettingsSymbols) {
  test::HostSessionFixture host;
  ComPtr<IZelSettings> settings;
  ASSERT_EQ(host.Zel()->get_Settings(settings.put()), S_OK);
  auto ddd = settings.Query<IDDDSettings>();
  auto wire = CreateHostObject<ILineSymbol>(host::CLSID_SimpleLineSymbol);
  auto colour = CreateHostObject<IColor>(host::CLSID_RgbColor);
  colour->put_RGB(0x123456);
  wire->put_Color(colour.get());
  // The symbol is stored under the kGraphicPolyline key, so that kind resolves to this particular
  // line symbol.
  ASSERT_EQ(ddd->DDDPutSymbol(kGraphicPolyline, wire.Query<IUnknown>().get()), S_OK);

  // kind 3: the wireframe's line symbol, whatever colour and size are passed
  auto line = CreateHostObject<IElement>(host::CLSID_LineElement);
  // Colour 255 and size 7 are passed only to show they are ignored: the colour read back is the
  // stored 0x123456, not 255.
  SetGraphicElementSymbol(kGraphicPolyline, 255, 7, Bstr(L"dome.wireframe"), line.get());
  ComPtr<IUnknown> symbol;
  line.Query<IElementSymbol>()->get_Symbol(symbol.put());
  EXPECT_EQ(RgbOf(symbol.get()), 0x123456);
  Bstr name;
  line.Query<IElementProperties>()->get_Name(&name);
  EXPECT_EQ(name.str(), L"dome.wireframe");

  // kind 9: the dome's fill symbol, as the settings hold it
  auto dome = CreateHostObject<IElement>(host::CLSID_PolygonElement);
  // The dome kind is compared with the settings' threat dome symbol by colour and by identity. The
  // colour must match, but the object must differ, so the element holds its own symbol rather than
  // the settings' instance.
  SetGraphicElementSymbol(kGraphicMultiPatch, 0x00FF00, 2, Bstr(L"dome"), dome.get());
  dome.Query<IElementSymbol>()->get_Symbol(symbol.put());
  ComPtr<IUnknown> stored;
  ddd->get_DDDThreatDomeSymbol(stored.put());
  ASSERT_TRUE(QueryAs<IFillSymbol>(symbol.get()));
  EXPECT_EQ(RgbOf(symbol.get()), RgbOf(stored.get()));
  EXPECT_FALSE(IsSameObject(symbol.get(), stored.get()));  // each element gets its own symbol
}

TEST(GraphicsHelpers, ThreeDKindsWithoutTheExtensionObjectArePointerErrors) {
  // The second fixture argument false gives a globe session in which both 3-D kinds are expected
  // to raise a ComError carrying E_POINTER.
  test::HostSessionFixture host(host::HostKind::Globe, false);
  auto line = CreateHostObject<IElement>(host::CLSID_LineElement);
  for (LONG kind : {kGraphicPolyline, kGraphicMultiPatch}) {
    try {
      SetGraphicElementSymbol(kind, 0, 1, Bstr(L"named"), line.get());
      // ADD_FAILURE is used instead of FAIL so that the loop still goes on to try the second kind.
      ADD_FAILURE() << "no error for kind " << kind;
    } catch (const ComError& e) {
      EXPECT_EQ(e.Error(), E_POINTER);
    }
  }
  // The name is still empty after both failures, so the error is raised before the name is
  // written.
  Bstr name;
  line.Query<IElementProperties>()->get_Name(&name);
  EXPECT_EQ(name.str(), L"");  // nothing was set on the way
  // A null element needs no settings: nothing happens, nothing is raised.
  EXPECT_NO_THROW(SetGraphicElementSymbol(kGraphicMultiPatch, 0, 1, Bstr(L"x"), nullptr));
}

}  // namespace
}  // namespace velk::corvane

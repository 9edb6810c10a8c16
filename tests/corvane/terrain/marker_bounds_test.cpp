// The linear line of sight's markers as drawn: the union of the bounds of those on the map, and
// the read before a run, which hands back a missing marker as the reason instead of throwing.
#include "corvane/terrain/linear_los/marker_bounds.h"

#include <gtest/gtest.h>

#include "platform/com/unknown.h"
#include "platform/host/display/display_class_ids.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/registry/host_object_creation.h"
#include "tests/fixtures/host_session_fixture.h"
#include "tests/fixtures/temp_root.h"

namespace velk::corvane {
namespace {

using host::NewPoint;

// Check turns a failing put_Geometry into a thrown error, so a broken element stops the test at
// construction.
ComPtr<IElement> Element(const CLSID& kind, const ComPtr<IGeometry>& geometry) {
  auto element = CreateHostObject<IElement>(kind);
  Check(element->put_Geometry(geometry.get()));
  return element;
}

// A two-point polyline; the one used below, (−3, 0.5)–(10, 3), has bounds x −3..10 and y 0.5..3.
ComPtr<IGeometry> Line(double x0, double y0, double x1, double y1) {
  auto line = host::NewPolyline();
  auto points = line.Query<IPointCollection>();
  Check(points->AddPoint(NewPoint(x0, y0).get()));
  Check(points->AddPoint(NewPoint(x1, y1).get()));
  return line.Query<IGeometry>();
}

// Element 0 is the start at (1, 2), element 1 the end at (5, −1) and element 2 the sight line;
// offMap is the inverse of onMap.
LinearLosMarkers Markers(std::array<bool, 3> onMap) {
  LinearLosMarkers m;
  m.elements = {Element(host::CLSID_MarkerElement, NewPoint(1, 2).Query<IGeometry>()),
                Element(host::CLSID_MarkerElement, NewPoint(5, -1).Query<IGeometry>()),
                Element(host::CLSID_LineElement, Line(-3, 0.5, 10, 3))};
  for (std::size_t i = 0; i < 3; ++i) m.offMap[i] = !onMap[i];
  return m;
}

// Expected boxes follow the points. For example, start and end give x 1..5 and y −1..2, while end
// and line give x −3..10, with y from −1 at the end to 3 on the line.
TEST(MarkerBounds, TheUnionOfTheMarkersOnTheMap) {
  test::TempRoot root;
  test::HostSessionFixture host;
  struct Case {
    const char* what;
    std::array<bool, 3> onMap;
    bool any;
    double xmin, ymin, xmax, ymax;  // from the points the markers were given
  } cases[] = {
      {"none on the map", {false, false, false}, false, 0, 0, 0, 0},
      {"the start alone", {true, false, false}, true, 1, 2, 1, 2},
      {"start and end", {true, true, false}, true, 1, -1, 5, 2},
      {"end and the sight line", {false, true, true}, true, -3, -1, 10, 3},
      {"all three", {true, true, true}, true, -3, -1, 10, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LinearLosMarkers markers = Markers(c.onMap);
    // A hook with no view; MarkerBounds with a null argument and ReadMarkerBounds must give the
    // same envelope.
    HookStructImpl noView;
    for (const ComPtr<IEnvelope>& e :
         {MarkerBounds(nullptr, markers), ReadMarkerBounds(noView, markers).envelope}) {
      // With no marker on the map there is no envelope, not an empty one.
      ASSERT_EQ(static_cast<bool>(e), c.any);
      if (!e) continue;
      double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
      ASSERT_EQ(e->QueryCoords(&xmin, &ymin, &xmax, &ymax), S_OK);
      EXPECT_DOUBLE_EQ(xmin, c.xmin);
      EXPECT_DOUBLE_EQ(ymin, c.ymin);
      EXPECT_DOUBLE_EQ(xmax, c.xmax);
      EXPECT_DOUBLE_EQ(ymax, c.ymax);
    }
  }
}

// Each position in turn is set to null while all three count as on the map. MarkerBounds throws a
// ComError, and ReadMarkerBounds returns a null envelope with the same error kept as its failure.
TEST(MarkerBounds, AMissingMarkerThrowsAndTheReadBeforeARunReturnsItAsTheReason) {
  test::TempRoot root;
  test::HostSessionFixture host;
  for (std::size_t missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(missing);
    LinearLosMarkers markers = Markers({true, true, true});
    markers.elements[missing].Reset();
    EXPECT_THROW(MarkerBounds(nullptr, markers), ComError);
    HookStructImpl noView;
    const MarkerBoundsRead read = ReadMarkerBounds(noView, markers);
    EXPECT_FALSE(read.envelope);
    ASSERT_TRUE(read.failure);
    try {
      // Rethrowing the stored exception is the only way to check its type and its E_POINTER code.
      std::rethrow_exception(read.failure);
    } catch (const ComError& e) {
      EXPECT_EQ(e.Error(), E_POINTER);
    } catch (...) {
      ADD_FAILURE() << "not the marker's error";
    }
  }
}

}  // namespace
}  // namespace velk::corvane

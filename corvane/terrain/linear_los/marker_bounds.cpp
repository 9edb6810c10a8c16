/*
 * Computes the screen-display bounds of the linear line-of-sight markers. MarkerBounds asks each
 * element not flagged off the map for its bounds polygon on the view's display and unions the
 * envelopes. ReadMarkerBounds calls it on the hook's drawing view and turns any exception into the
 * returned failure.
 */
#include "corvane/terrain/linear_los/marker_bounds.h"

#include "corvane/framework/host_queries/map_graphics.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/display/active_view.h"
#include "platform/host/display/display.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

ComPtr<IEnvelope> MarkerBounds(IActiveView* view, const LinearLosMarkers& markers) {
  ComPtr<IEnvelope> result;
  ComPtr<IScreenDisplay> display;
  if (view) view->get_ScreenDisplay(display.put());
  for (std::size_t i = 0; i < markers.elements.size(); ++i) {
    // The null check comes before the offMap test, so an empty slot throws even when it is flagged
    // off the map.
    if (!markers.elements[i]) ThrowComError(E_POINTER);
    if (markers.offMap[i]) continue;
    auto bounds = CreateHostObject<IPolygon>(host::CLSID_Polygon);
    Check(markers.elements[i]->QueryBounds(QueryAs<IDisplay>(display.get()).get(), bounds.get()));
    ComPtr<IEnvelope> envelope;
    Check(bounds->get_Envelope(envelope.put()));
    if (!result)
      result = envelope;
    else
      Check(result->Union(envelope.get()));
  }
  return result;
}

MarkerBoundsRead ReadMarkerBounds(HookStruct& hook, const LinearLosMarkers& markers) noexcept {
  MarkerBoundsRead read;
  try {
    read.envelope = MarkerBounds(GetDrawingView(hook).get(), markers);
  } catch (...) {
    read.envelope.Reset();
    read.failure = std::current_exception();
  }
  return read;
}

}  // namespace velk::corvane

// Where the linear line of sight's markers (start, end and the sight line) are drawn on the map:
// the area a catalog surface is clipped to before a run, and the area redrawn when they move.
#pragma once

#include <array>
#include <exception>

#include "corvane/framework/host_queries/hook_struct.h"
#include "platform/host/display/graphics.h"
#include "platform/host/geometry/geometry.h"

namespace velk::corvane {

struct LinearLosMarkers {
  std::array<ComPtr<IElement>, 3> elements;  // start, end, sight line
  std::array<bool, 3> offMap{true, true, true};
};

// The union of the bounds of the markers on the map (null when none is), measured on the view's
// screen display. Throws when a marker is missing or its bounds cannot be read.
ComPtr<IEnvelope> MarkerBounds(IActiveView* view, const LinearLosMarkers& markers);

struct MarkerBoundsRead {
  ComPtr<IEnvelope> envelope;
  std::exception_ptr failure;  // set: the bounds could not be read, and envelope is null
};

// The same on the hook's drawing view, for a run about to start: throws nothing, a failure comes
// back as the reason.
MarkerBoundsRead ReadMarkerBounds(HookStruct& hook, const LinearLosMarkers& markers) noexcept;

}  // namespace velk::corvane

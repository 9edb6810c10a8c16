// The threat dome run: one dome per observer over a base surface in the globe. The observers
// come from a point layer with the observer fields or from points entered in the dialog; the
// surface is prepared around them in an azimuthal equidistant grid (a catalog DTED layer
// through its clip), each observer stands at its height above it, and the domes and their
// wireframes go into a new group layer of the globe. Esc stops the run between steps. No dialog
// here: parameters in, outcome out.
#pragma once

#include <string>
#include <vector>

#include "corvane/framework/host_queries/hook_struct.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/display/layer.h"
#include "corvane/framework/messages/run_report.h"

namespace velk::corvane {

// String ids of the run's texts.
constexpr UINT kIdsThreatDomeDone = 3685;
constexpr UINT kIdsThreatDomeGenerating = 3686;  // "Generating threat dome ( %1!d! of %2!d! ) ..."
constexpr UINT kIdsAtLeastOneObserver = 3687;
constexpr UINT kIdsNoBaseSurface = 3688;
constexpr UINT kIdsThreatDomeEscapeHint = 3689;
constexpr UINT kIdsThreatDomeValidating = 3690;
constexpr UINT kIdsThreatDomeExtracting = 3692;
constexpr UINT kIdsThreatDomeInitializing = 3693;
constexpr UINT kIdsThreatDomeGroup = 3694;          // "Threat Dome of %1!s!"
constexpr UINT kIdsThreatDomeGroupNumbered = 3711;  // "Threat Dome %1!d! of %2!s!"
constexpr UINT kIdsDomeRadiusNotPositive = 3715;
constexpr UINT kIdsSurfaceWithoutReference = 3716;
constexpr UINT kIdsDomesNotWritten = 3717;
constexpr UINT kIdsObserverNotAPoint = 3718;
// The last-error code left when an observer with a height above the ground stands on no ground;
// the record's text names the observer.
constexpr LONG kObserverWithoutGround = 2;

// An observer as the dialog holds it.
struct ThreatDomeObserverInput {
  double latitude = 0.0;        // degrees
  double longitude = 0.0;       // degrees
  double eyeHeight = 200.0;     // metres above the ground, or above the elevation when given
  double domeRadius = 10.0;     // kilometres
  double elevation = 0.0;       // metres, when given
  bool elevationGiven = false;
};

struct ThreatDomeRunParameters {
  ComPtr<ILayer> baseLayer;      // the base elevation layer; none: the run does not start
  int inputType = 0;             // 0 the observer layer's points, 1 new observers
  ComPtr<ILayer> observerLayer;  // input type 0; none: the run does not start
  bool listOpen = false;         // input type 1: the list of observers is shown
  std::vector<ThreatDomeObserverInput> observerList;  // its rows
  ThreatDomeObserverInput current;                    // the single new observer (list closed)
};

struct ThreatDomeRunOutcome {
  // done: the group is on the globe. A refused or failed run has its first message as its
  // status text too.
  RunReport report;
  std::wstring workFolder;
  std::wstring groupName;
  ComPtr<ILayer> group;
  std::size_t domes = 0;
};

// "Threat Dome of <layer>", or "Threat Dome <n> of <layer>" with the first n from 2 on that no
// group layer of the focus map (nested ones included) is named.
std::wstring MakeThreatDomeGroupName(HookStruct& hook, const std::wstring& baseLayerName);

// The run. Throws nothing: a failure that ends it part-way (a host object that did not come
// back, memory running out) is the message and status text kIdsNoBaseSurface, its reason in the
// report's failure.
ThreatDomeRunOutcome RunThreatDome(HookStruct& hook, const ThreatDomeRunParameters& parameters);

}  // namespace velk::corvane

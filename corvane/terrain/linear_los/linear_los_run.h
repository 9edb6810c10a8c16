// The linear line-of-sight run: which stretches of the line from an observer to a target the
// observer sees over a surface layer (a catalog DTED layer through a clipped copy), written as
// numbered shapefiles in the scratch folder's "LinearLOS" folder, shown as a group layer, with
// the profile graph when the settings ask for it. No dialog here: the run takes its parameters
// in and hands back what to tell the user.
#pragma once

#include <string>
#include <vector>

#include "corvane/framework/host_queries/hook_struct.h"
#include "corvane/framework/messages/run_report.h"
#include "interfaces/zel_settings.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/display/layer.h"
#include "platform/host/data/numbered_names.h"
#include "corvane/terrain/common/visibility_text_ids.h"
#include "corvane/terrain/linear_los/profile_graph.h"

namespace velk::corvane {

// String ids of the run's texts.
constexpr UINT kIdsCouldNotCreateLos = 3936;        // "Could not create Line Of Sight"
constexpr UINT kIdsTargetVisible = 3937;            // "Target is visible"
constexpr UINT kIdsTargetNotVisible = 3938;         // "Target is not visible"
constexpr UINT kIdsLinearVisibilityGroup = 3939;    // "Linear Visibility %1!s! of %2!s!"
constexpr UINT kIdsPointLocationForVisibility = 3940;  // "%1!s! Location for Visibility ..."
constexpr UINT kIdsStart = 3942;                    // "Start"
constexpr UINT kIdsEnd = 3943;                      // "End"
constexpr UINT kIdsElevation = 3944;                // "Elevation"

struct LinearLosRunParameters {
  ComPtr<ILayer> surfaceLayer;       // a host raster layer or a catalog DTED layer
  ComPtr<IUnknown> surfaceDataset;   // the dataset behind it (the run needs one of the two)
  ComPtr<IPoint> observer;           // the start marker's geometry (map coordinates)
  ComPtr<IPoint> target;             // the end marker's geometry
  ComPtr<IEnvelope> graphicsEnvelope;  // the markers and the sight line on the map
  double startOffset = 0.0;          // metres above the ground
  double endOffset = 0.0;
  bool zAware = true;                // the lines keep their heights
  ComPtr<ITerrainSettings> settings;  // refraction, the result symbols, the profile; may be null
};

struct LinearLosRunOutcome {
  // done: the result group is on the map. The messages (exclamation) come before the status
  // text, which says whether the target is visible.
  RunReport report;
  std::wstring workFolder;
  std::wstring number;          // N of the output names ("0000")
  std::vector<std::wstring> files;  // the shapefiles written (lines, observer, target)
  ComPtr<ILayer> group;
  bool targetVisible = false;
  ProfileGraphOutcome profile;
};

// The first number N ("%04d") for which "los2dc"N, "loslocstart"N and "loslocend"N are all
// free in the folder (no entry of those base names), so a run never meets a leftover, claimed
// for the three names until the claim ends, so that runs at once never share it.
host::NumberedClaim ClaimRunNumber(const std::wstring& folder);

// The run. Throws nothing: a failure that ends it part-way (a host object that did not come
// back, memory running out) is one message box saying why (as ShowComErrorBox
// shows it), its reason in the report's failure; the clipped copy and the run's
// half-written shapefiles are deleted then too.
LinearLosRunOutcome RunLinearLos(HookStruct& hook, const LinearLosRunParameters& parameters);

}  // namespace velk::corvane

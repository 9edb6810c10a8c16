// The hillshade run: the shaded relief of a surface layer through the host's surface operator,
// kept as a temporary raster or saved as a named grid, and added to the map as a half
// transparent overlay beside its input or on top (relief_placement.h). Also the result layer's
// name and the automatic z factor. No dialog here: the run takes its parameters in and hands
// back what to tell the user.
#pragma once

#include <string>
#include <vector>

#include "corvane/framework/host_queries/hook_struct.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/display/layer.h"
#include "corvane/framework/messages/run_report.h"
#include "corvane/framework/resources/resource_ids.h"

namespace velk::corvane {

// String ids of the hillshade texts.
constexpr UINT kIdsHillshadeOf = 3661;      // "Hillshade of %1!s!"
constexpr UINT kIdsHillshadeNOf = 3662;     // "Hillshade%1!d! of %2!s!"
constexpr UINT kIdsCannotHillshade = 3666;  // "Cannot perform hillshade on specified input."
constexpr UINT kIdsAltitudeOutOfRange = 3872;
constexpr UINT kIdsAzimuthOutOfRange = 3873;
constexpr UINT kIdsHillshadeNotSaved = 3983;  // "The hillshade could not be saved as %1!s! ..."
constexpr UINT kIdsHillshadeProgress = 3988;  // "Computing hillshade: %1!d!%% done ..."
// Extent-choice texts.

// The result layer's name for an input layer named inputName: "Hillshade of <name>", or the
// first "Hillshade<k> of <name>" (k = 2, 3, ...) that is not among the listed names.
std::wstring MakeHillshadeLayerName(const std::wstring& inputName,
                                    const std::vector<std::wstring>& listed);

// The z factor for a surface over the extent: elevations in metres against horizontal units
// of a geographic system at the extent's middle latitude, 1 / (cos(lat) * 111320), the latitude
// read in the system's own angular unit (degrees, grads, ...); 1 for any other spatial
// reference or none.
double ZFactorForExtent(IEnvelope* extent);
// The factor as the z factor edit shows it ("%08.6f").
std::wstring FormatZFactor(double factor);
// The text the edit shows when the factor is not computed: 3e-05 with "%lf".
std::wstring DefaultZFactorText();

struct HillshadeRunParameters {
  ComPtr<ILayer> input;  // host raster layer, or catalog elevation layer (IZelDtedLayer)
  // For a catalog elevation layer: only the datasets selected in the catalog (the extent
  // choice "Selected datasets"), and the area they are cut to.
  bool selectedDatasetsOnly = false;
  ComPtr<IEnvelope> area;
  std::wstring output;  // the output edit's text: "<TEMPORARY>" or a grid path
  double azimuth = 315.0;
  double altitude = 45.0;
  double zFactor = 1.0;
  bool shadows = false;
  bool overlay = true;           // "Overlay Elevation"
  std::wstring layerName;        // from MakeHillshadeLayerName; empty: the dataset's name
  bool replaceExisting = false;  // the user agreed to replace a raster of the output's name
};

struct HillshadeRunOutcome {
  // done: the dialog closes with id 1. A named output that could not be saved is the message
  // kIdsHillshadeNotSaved with the file and why.
  RunReport report;
  ComPtr<ILayer> layer;     // the layer added
  std::wstring resultPath;  // the raster file behind it
  // The named output exists and replaceExisting was not given: nothing was run; ask the user.
  bool outputExists = false;
};

// The run, with its progress in the status bar; Esc stops it. Throws nothing: a failure that
// ends it part-way (a host object that did not come back, memory running out) is the message
// kIdsCannotHillshade with a stop sign, its reason in the report's failure.
HillshadeRunOutcome RunHillshade(HookStruct& hook, const HillshadeRunParameters& parameters);

}  // namespace velk::corvane

// The VPF export run: the checked feature layers of the map's vector catalog layers copied
// through the host's feature-data converter into a shapefile folder tree or a geodatabase, and
// optionally added to the map in the group "VPF Export". No dialog here: the run takes its
// parameters in and hands back what to tell the user.
#pragma once

#include <string>
#include <vector>

#include "corvane/framework/host_queries/hook_struct.h"
#include "platform/host/display/layer.h"
#include "platform/host/data/track_cancel.h"
#include "corvane/framework/messages/run_report.h"
#include "corvane/framework/resources/resource_ids.h"

namespace velk::corvane {

constexpr UINT kIdsVpfAllFeatures = 3570;         // "All features"
constexpr UINT kIdsVpfSelectedFeatures = 3568;    // "Selected features"
constexpr UINT kIdsVpfFeaturesInView = 3572;      // "All features in view extent"
constexpr UINT kIdsVpfChooseOutput = 3613;        // "Choose Output Location (Folder or Geodatabase)"

// A feature layer of the tree: the layer, whether it is checked, its tree path (names by "|").
struct VpfExportEntry {
  ComPtr<ILayer> layer;
  bool checked = false;
  std::wstring path;
};

// The export combo's item data.
enum class VpfExportFeatures { kAll = 0, kSelected = 1, kInView = 2 };

struct VpfExportParameters {
  std::vector<VpfExportEntry> entries;
  VpfExportFeatures features = VpfExportFeatures::kAll;
  bool mapCoordinateSystem = false;  // "Use the same Coordinate System as the data frame"
  std::wstring location;             // the chosen folder or geodatabase; empty: none chosen
  bool folder = true;                // the location's category is "Folder"
  bool addToMap = false;
  ComPtr<ITrackCancel> cancel;       // may be null
};

struct VpfExportOutput {
  std::wstring name;   // the output path (folder) or feature class name (geodatabase)
  LONG features = 0;
  bool written = false;
};

struct VpfExportOutcome {
  // done: the dialog closes with id 1. The messages ("Error", exclamation) end with one naming
  // the output and saying why, when the output cannot be made.
  RunReport report;
  std::vector<VpfExportOutput> outputs;
  ComPtr<ILayer> group;              // "VPF Export", when added
  // Where the outputs went, as a full path: the folder, or the database's own file (a new one
  // typed without its extension gets ".gpkg"). The closing status text names it.
  std::wstring location;
};

// The tree paths of the feature layers of a vector layer: "<vector layer>|<group>|...|<layer>",
// walking only its group sublayers; invalid layers are left out. checked: the layer's
// visibility.
std::vector<VpfExportEntry> CollectVpfEntries(ILayer* vectorLayer);

// The run. Throws nothing: a failure that ends it part-way (a host object that did not come
// back, memory running out) is the message kIdsCannotConvertSome, its reason in the report's
// failure.
VpfExportOutcome RunVpfExport(HookStruct& hook, const VpfExportParameters& parameters);

}  // namespace velk::corvane

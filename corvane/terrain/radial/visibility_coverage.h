// The analysis step of the radial line of sight: the host's visibility operation over the
// prepared surface from the observer feature class, turned into the polygon shapefile
// "loscov<nnnn>.shp" whose field "GRIDCODE" counts the observers that see each area.
#pragma once

#include <functional>
#include <string>

#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/numbered_names.h"
#include "platform/host/data/raster.h"

namespace velk::corvane {

// What the analysis step made: the count raster of the observers that see each cell and its
// polygons, and the claim on the polygons' name, held as long as this is (a caller that deletes
// what it holds does so before the name is free).
struct VisibilityCoverage {
  ComPtr<IGeoDataset> counts;
  ComPtr<IFeatureClass> coverage;
  host::NameClaim coverageName;
};

// The coverage into made, null when any step gives nothing (no raster, no observers, a work
// folder that does not open, an operation that refuses its inputs). Curvature is on, with the
// refraction coefficient given. progress hears the visibility's share done; false stops it
// (nothing then, with no count raster written). made holds each file as soon as it exists, so
// a caller that gives the run up, or sees an error or memory running out on the way, deletes
// what it holds.
void ComputeVisibilityCoverage(const std::wstring& workFolder, IRaster* prepared,
                               IFeatureClass* observers, double cellSize, double refraction,
                               const std::function<bool(double)>& progress,
                               VisibilityCoverage& made);

}  // namespace velk::corvane

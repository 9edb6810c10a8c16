/*
 * Runs the host's surface visibility operation over the prepared raster from the observer points,
 * with curvature on and the given refraction, and writes a count raster into the work folder. It
 * then converts that raster to a polygon shapefile under the first free "loscov" numbered name.
 * Each result goes into made the moment it exists, so an early return leaves the caller holding
 * exactly what was written. The output workspace is set on the operation's environment before the
 * run and cleared after the conversion.
 */
#include "corvane/terrain/radial/visibility_coverage.h"

#include "corvane/framework/files/datasets.h"
#include "platform/host/data/numbered_names.h"
#include "platform/com/variant.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/property_set.h"
#include "platform/host/data/raster_analysis_environment.h"
#include "platform/host/data/workspace.h"
#include "platform/host/operations/surface_analysis.h"
#include "platform/registry/host_object_creation.h"
#include "corvane/terrain/common/shapefile_classes.h"

namespace velk::corvane {

namespace {
constexpr LONG kVisibilityKind = 1;
}

void ComputeVisibilityCoverage(const std::wstring& workFolder, IRaster* prepared,
                               IFeatureClass* observers, double cellSize, double refraction,
                               const std::function<bool(double)>& progress,
                               VisibilityCoverage& made) {
  // Reset first so that every early return below leaves nulls in what was not made.
  made = {};
  if (!prepared || !observers) return;
  // The coverage's name, claimed as long as the caller holds what was made.
  host::NumberedClaim claimed = host::ClaimFirstFreeNumberedName(workFolder, L"loscov", L".shp");
  made.coverageName = std::move(claimed.claim);
  const Bstr name(claimed.name);
  // A folder that does not open ends the run with only the name claimed.
  auto rasterWorkspace = QueryAs<IWorkspace>(OpenWorkspaceFromFolder(Bstr(workFolder)).get());
  if (!rasterWorkspace) return;

  auto op = CreateHostObject<ISurfaceOp>(host::CLSID_RasterSurfaceOp);
  auto env = RequireInterface<IRasterAnalysisEnvironment>(op.get());
  Check(env->putref_OutWorkspace(rasterWorkspace.get()));
  Variant size(cellSize);
  env->SetCellSize(kCellSizeValue, &size);
  env->SetExtent(kExtentIntersectionOfInputs, nullptr, nullptr);

  ComPtr<IRasterDataset> dataset;
  prepared->get_RasterDataset(dataset.put());
  auto surface = QueryAs<IGeoDataset>(dataset.get());
  auto points = QueryAs<IGeoDataset>(observers);
  if (!surface || !points) return;
  Variant curvature(1.0), k(refraction);
  if (auto watched = QueryAs<IAnalysisProgress>(op.get())) watched->SetProgress(progress);
  // A reference, not a copy: the operation writes straight into made.counts.
  ComPtr<IGeoDataset>& visibility = made.counts;
  op->Visibility(surface.get(), points.get(), kVisibilityKind, &curvature, &k, visibility.put());

  if (visibility) {
    // No shapefile workspace leaves the count raster held but coverage null.
    auto shapes = QueryAs<IWorkspace>(OpenShapefileWorkspaceOrNull(workFolder).get());
    if (shapes) {
      auto convert = CreateHostObject<IConversionOp>(host::CLSID_ConversionOp);
      ComPtr<IGeoDataset> polygons;
      convert->RasterDataToPolygonFeatureData(visibility.get(), shapes.get(), name.get(),
                                              VARIANT_FALSE, polygons.put());
      made.coverage = QueryAs<IFeatureClass>(polygons.get());
    }
  }
  Check(env->putref_OutWorkspace(nullptr));
}

}  // namespace velk::corvane

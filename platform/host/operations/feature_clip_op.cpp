/*
 * Clips a feature class to a rectangle, writes the result as a new shapefile and opens it as a
 * feature class. ClipFeatureClass finds where the source is stored and puts the rectangle into the
 * source's spatial reference. It hands both to analysis::ClipFeatures, which writes
 * folder/name.shp. It then opens that file through the shapefile workspace factory under the same
 * name. Most failures after the argument checks give E_FAIL, with the reason in *problem when the
 * caller passes one.
 */
#include "platform/host/operations/feature_clip_op.h"

#include <ogrsf_frmts.h>

#include <filesystem>

#include "platform/com/text.h"
#include "platform/host/analysis/feature_clip.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/data/property_set.h"
#include "platform/host/geometry/spatial_reference.h"
#include "platform/host/data/table_core.h"
#include "platform/host/data/table_objects.h"
#include "platform/host/data/workspace.h"
#include "platform/host/data/workspace_objects.h"

namespace velk::host {

HRESULT ClipFeatureClass(IFeatureClass* source, IEnvelope* rectangle, BSTR folder, BSTR name,
                         IFeatureClass** result, std::wstring* problem) {
  // *result is nulled before any other check, so the caller sees null on every failure path.
  if (!result) return E_POINTER;
  *result = nullptr;
  const std::wstring base = BstrToWstring(name);
  if (!source || !rectangle || base.empty()) return E_INVALIDARG;
  // Every failure that has a reason ends here: *problem is written only when it is non-null, and
  // the result is always E_FAIL.
  auto fail = [&](const std::wstring& why) {
    if (problem) *problem = why;
    return E_FAIL;
  };
  auto dataset = QueryAs<IDataset>(source);
  ComPtr<IWorkspace> sourceWorkspace;
  Bstr sourcePath, sourceName;
  if (!dataset || FAILED(dataset->get_Workspace(sourceWorkspace.put())) || !sourceWorkspace ||
      FAILED(sourceWorkspace->get_PathName(&sourcePath)) || FAILED(dataset->get_Name(&sourceName)))
    return fail(L"the features' data cannot be found");

  // The rectangle in the source's units.
  ComPtr<IEnvelope> area = NewEnvelope();
  double x0, y0, x1, y1;
  // A rectangle whose coordinates cannot be read is reported as empty.
  if (FAILED(rectangle->QueryCoords(&x0, &y0, &x1, &y1))) return fail(L"the rectangle is empty");
  ComPtr<ISpatialReference> rectSr, sourceSr;
  rectangle->get_SpatialReference(rectSr.put());
  if (auto geo = QueryAs<IGeoDataset>(source)) geo->get_SpatialReference(sourceSr.put());
  area->PutCoords(x0, y0, x1, y1);
  area->put_SpatialReference(rectSr.get());
  // Projection happens only when both systems are known. With either one missing, the coordinates
  // pass through unchanged and are taken to be in the source's units already.
  if (rectSr && sourceSr && FAILED(area->Project(sourceSr.get())))
    return fail(L"the rectangle cannot be projected into the features' system");
  // The corners are read again because Project may have changed them.
  area->QueryCoords(&x0, &y0, &x1, &y1);

  analysis::FeatureClipOptions options;
  options.source = ToUtf8(BstrToWstring(sourcePath.get()));
  options.layer = ToUtf8(BstrToWstring(sourceName.get()));
  // The host's own classes are read where they are open: a class's name is not always a
  // layer GDAL finds at its workspace's path (a VPF class "lib1:pop:builtp" is read through
  // OGDI from its library).
  if (auto own = QueryAs<ITableSource>(source); own && own->Core() && own->Core()->Source() &&
                                                own->Core()->SettledLayer()) {
    options.dataset = own->Core()->Source()->get();
    options.layer = own->Core()->SettledLayer()->GetName();
  }
  options.xmin = x0, options.ymin = y0, options.xmax = x1, options.ymax = y1;
  // The output is folder joined with name plus ".shp", so folder "out" and name "roads" give
  // out/roads.shp.
  const std::filesystem::path out =
      std::filesystem::path(ToUtf8(BstrToWstring(folder))) / (ToUtf8(base) + ".shp");
  options.output = out.string();
  const analysis::FeatureClipOutcome outcome = analysis::ClipFeatures(options);
  if (!outcome.ok) return fail(FromUtf8(outcome.problem));

  // The shapefile workspace is opened on the folder, and the class is opened by the bare name
  // without ".shp", the same name the file was written under.
  auto factory = WorkspaceFactoryFromProgId(kShapefileWorkspaceFactoryProgId);
  ComPtr<IWorkspace> ws;
  if (!factory || FAILED(factory->OpenFromFile(folder, nullptr, ws.put())) || !ws)
    return fail(L"cannot open " + BstrToWstring(folder));
  auto features = QueryAs<IFeatureWorkspace>(ws.get());
  if (!features) return E_FAIL;
  return features->OpenFeatureClass(name, result);
}

}  // namespace velk::host

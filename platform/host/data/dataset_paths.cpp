/*
 * Finds the files and folders behind host dataset objects by asking their interfaces for complete
 * names, workspace paths and dataset names, then converting those to UTF-8. Each function answers
 * an empty string when the object lacks the interface it needs or a call fails.
 */
#include "platform/host/data/dataset_paths.h"

#include <filesystem>

#include "platform/com/bstr.h"
#include "platform/com/text.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/workspace.h"

namespace velk::host {

namespace fs = std::filesystem;

std::string RasterPath(IUnknown* input) {
  ComPtr<IRasterDataset> dataset = QueryAs<IRasterDataset>(input);
  // A band, then a raster, is followed to its dataset only when the object is not a raster dataset
  // itself.
  if (!dataset) {
    if (auto band = QueryAs<IRasterBand>(input)) band->get_RasterDataset(dataset.put());
  }
  if (!dataset) {
    if (auto raster = QueryAs<IRaster>(input)) raster->get_RasterDataset(dataset.put());
  }
  if (!dataset) return {};
  Bstr path;
  if (FAILED(dataset->get_CompleteName(&path))) return {};
  return ToUtf8(path.str());
}

std::string WorkspaceFolder(IWorkspace* workspace) {
  Bstr path;
  if (!workspace || FAILED(workspace->get_PathName(&path))) return {};
  return ToUtf8(path.str());
}

std::string ShapefilePath(IUnknown* featureClass) {
  auto dataset = QueryAs<IDataset>(featureClass);
  ComPtr<IWorkspace> workspace;
  Bstr name;
  if (!dataset || FAILED(dataset->get_Workspace(workspace.put())) ||
      FAILED(dataset->get_Name(&name)))
    return {};
  const std::string folder = WorkspaceFolder(workspace.get());
  if (folder.empty()) return {};
  std::string file = ToUtf8(name.str());
  // A name that already ends in .shp is kept, so both roads.shp and roads give folder/roads.shp.
  if (fs::path(file).extension() != ".shp") file += ".shp";
  return (fs::path(folder) / file).string();
}

}  // namespace velk::host

/*
 * Helpers for raster analysis operations: the folder outputs go to, the extent that limits them,
 * and a new numbered file path within a folder.
 */
#include "platform/host/operations/analysis_op_root.h"

#include <filesystem>

#include "platform/com/text.h"
#include "platform/host/data/dataset_paths.h"
#include "platform/host/data/numbered_names.h"
#include "platform/host/data/workspace.h"
#include "platform/host/data/workspace_objects.h"
#include "platform/host/geometry/geometry.h"

namespace velk::host {

namespace fs = std::filesystem;

std::string OutputFolder(IRasterAnalysisEnvironment* env) {
  ComPtr<IWorkspace> workspace;
  // A null environment, or one without an output workspace, falls back to the scratch folder. A
  // failure to create the folder is not reported, and the path is returned anyway.
  if (env) env->get_OutWorkspace(workspace.put());
  std::string folder = WorkspaceFolder(workspace.get());
  if (folder.empty()) folder = ScratchFolderPath();
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

ComPtr<IEnvelope> ExtentEnvelope(IRasterAnalysisEnvironment* env) {
  LONG kind = 0;
  ComPtr<IUnknown> extent;
  // Only an extent of kind kExtentValue can give an envelope; any other kind, a failed call, or an
  // extent that does not answer IEnvelope gives null.
  if (!env || FAILED(env->GetExtent(&kind, extent.put())) || kind != kExtentValue) return {};
  return QueryAs<IEnvelope>(extent.get());
}

NumberedPath NewNumberedPath(const std::string& folder, const std::wstring& prefix,
                             const char* extension, int width) {
  // The claim is moved into the result along with the path, so it lasts as long as the result
  // does; the wide name is turned into UTF-8 and joined to the folder.
  NumberedClaim claimed =
      ClaimFirstFreeNumberedName(FromUtf8(folder), prefix, FromUtf8(extension), width);
  return {(fs::path(folder) / ToUtf8(claimed.name)).string(), std::move(claimed.claim)};
}

}  // namespace velk::host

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
  if (!env || FAILED(env->GetExtent(&kind, extent.put())) || kind != kExtentValue) return {};
  return QueryAs<IEnvelope>(extent.get());
}

std::string NewNumberedPath(const std::string& folder, const std::wstring& prefix,
                            const char* extension) {
  const std::wstring name = FirstFreeNumberedName(FromUtf8(folder), prefix, FromUtf8(extension));
  return (fs::path(folder) / ToUtf8(name)).string();
}

}  // namespace velk::host

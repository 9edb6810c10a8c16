// Session actions for where runs wrote:
//   print outputs    every layer of the focus map (members of groups indented) with the file
//                    or database table it reads: the outputs a run added to the map, as
//                    `print graphs` names the files of a profile graph
#include <filesystem>
#include <string>

#include "apps/trevik/session_action_table.h"
#include "platform/com/text.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/workspace.h"
#include "platform/host/display/layer.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/host/display/map.h"

namespace trevik {
namespace {

using velk::Bstr;
using velk::ComPtr;
namespace fs = std::filesystem;

// The file a dataset of a workspace is: the shapefile or table file of a folder, a file of that
// name, or the database and the table's name in it.
std::wstring DatasetSource(IUnknown* data) {
  auto dataset = velk::QueryAs<IDataset>(data);
  if (!dataset) return {};
  Bstr name, folder;
  dataset->get_Name(&name);
  ComPtr<IWorkspace> ws;
  dataset->get_Workspace(ws.put());
  if (ws) ws->get_PathName(&folder);
  if (folder.str().empty()) return name.str();
  const fs::path base = fs::path(velk::ToUtf8(folder.str()));
  std::error_code ec;
  if (fs::is_directory(base, ec)) {
    for (const char* ext : {".shp", ".dbf", ""}) {
      const fs::path file = base / (velk::ToUtf8(name.str()) + ext);
      if (fs::exists(file, ec)) return velk::FromUtf8(file.string());
    }
    return velk::FromUtf8((base / velk::ToUtf8(name.str())).string());
  }
  return folder.str() + L" (table " + name.str() + L")";
}

std::wstring LayerSource(ILayer* layer) {
  if (auto raster = velk::QueryAs<IRasterLayer>(layer)) {
    Bstr path;
    raster->get_FilePath(&path);
    if (!path.str().empty()) return path.str();
  }
  if (auto features = velk::QueryAs<IFeatureLayer>(layer)) {
    ComPtr<IFeatureClass> fc;
    features->get_FeatureClass(fc.put());
    if (fc) return DatasetSource(fc.get());
  }
  return {};
}

void PrintLayerOutputs(SessionContext& s, ILayer* layer, const std::wstring& indent) {
  Bstr name;
  layer->get_Name(&name);
  const std::wstring source = LayerSource(layer);
  auto group = velk::QueryAs<ICompositeLayer>(layer);
  s.Print(indent + L"\"" + name.str() + L"\"" +
          (source.empty() ? (group ? L" (group)" : L" (no file)") : L": " + source));
  if (!group) return;
  LONG n = 0;
  group->get_Count(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ILayer> child;
    group->get_Layer(i, child.put());
    if (child) PrintLayerOutputs(s, child.get(), indent + L"  ");
  }
}

void PrintOutputs(SessionContext& s, const SessionLine&) {
  ComPtr<IBasicMap> map = s.FocusMap();
  LONG n = 0;
  map->get_LayerCount(&n);
  if (!n) s.Print(L"  no layers");
  for (LONG i = 0; i < n; ++i) {
    ComPtr<ILayer> layer;
    if (SUCCEEDED(map->get_Layer(i, layer.put())) && layer)
      PrintLayerOutputs(s, layer.get(), L"  ");
  }
}

const SessionActions kRegistered({}, {{"outputs", &PrintOutputs}});

}  // namespace
}  // namespace trevik

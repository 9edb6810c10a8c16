/*
 * Turns a VPF export's names into output names. For a folder export, PlanFolderExport splits each
 * checked entry's tree path at "|" and cleans every level with CleanPathLevel. It then makes each
 * output unique with UniqueOutputName, which checks both the outputs already planned and the taken
 * callback. For a database export, DatabaseExportName joins the dataset and class names.
 */
#include "corvane/catalog/vpf_export/export_names.h"

#include <cwctype>
#include <string>

#include "corvane/framework/files/file_path.h"
#include "platform/com/plain_text.h"

namespace velk::corvane {

std::wstring MakeValidOutputName(const std::wstring& name, const std::wstring& replacement) {
  if (name.empty()) return L"autoname.txt";
  // An empty replacement falls back to an underscore.
  const wchar_t with = replacement.empty() ? L'_' : replacement[0];
  return ReplaceRefusedNameCharacters(name, with, false);
}

// Example: for "a|b|c", k = 1 gives "b", k = 2 gives "c" and k = 3 gives an empty string. An empty
// field between "||" also comes back empty.
std::wstring SplitField(const std::wstring& text, wchar_t delimiter, std::size_t k) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t at = text.find(delimiter, start);
    if (at == std::wstring::npos) return {};
    start = at + 1;
  }
  const std::size_t end = text.find(delimiter, start);
  return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

std::wstring CleanPathLevel(const std::wstring& name) {
  std::wstring out = MakeValidOutputName(name, L"_");
  // Example: ".." becomes "__", while "a.b" has a non-dot character and is kept.
  if (out.find_first_not_of(L'.') == std::wstring::npos) out.assign(out.size(), L'_');
  return out;
}

std::wstring UniqueOutputName(const std::wstring& name,
                             const std::map<std::wstring, std::size_t>& planned,
                             const std::function<bool(const std::wstring&)>& taken) {
  auto used = [&](const std::wstring& candidate) {
    for (const auto& entry : planned)
      if (EqualsNoCase(entry.first, candidate)) return true;
    return taken && taken(candidate);
  };
  std::wstring out = name;
  // Example: if "C:/out/V/roads" is already used, the next tries are "C:/out/V/roads_2", then
  // "_3", and so on. The search checks every planned entry each time, so it is linear in the
  // plan's size.
  for (int n = 2; used(out); ++n) out = name + L"_" + std::to_wstring(n);
  return out;
}

FolderExportPlan PlanFolderExport(const std::wstring& folder, const std::vector<std::wstring>& paths,
                                  const std::vector<bool>& checked,
                                  const std::function<bool(const std::wstring&)>& taken) {
  FolderExportPlan plan;
  // Entries beyond the shorter of the two vectors are ignored.
  for (std::size_t i = 0; i < paths.size() && i < checked.size(); ++i) {
    if (!checked[i]) continue;
    const std::wstring& path = paths[i];
    const std::size_t last = path.rfind(L'|');
    const std::wstring leaf = last == std::wstring::npos ? path : path.substr(last + 1);
    std::wstring place = folder;
    if (last != std::wstring::npos) {
      const std::wstring levels = path.substr(0, last);
      std::size_t start = 0;
      for (;;) {
        const std::size_t bar = levels.find(L'|', start);
        // Example: folder "C:/out" and path "V|P|C|L" add C:/out/V, C:/out/V/P and C:/out/V/P/C to
        // folders. The output is then C:/out/V/P/C/L.
        place += L"/" + CleanPathLevel(levels.substr(start, bar == std::wstring::npos ? bar : bar - start));
        plan.folders.insert(place);
        if (bar == std::wstring::npos) break;
        start = bar + 1;
      }
    }
    plan.outputs[UniqueOutputName(place + L"/" + CleanPathLevel(leaf), plan.outputs, taken)] = i;
  }
  return plan;
}

std::wstring DatabaseExportName(const std::wstring& datasetName, const std::wstring& className) {
  // A class held in no dataset (a managed library's table, already named after its product,
  // coverage and class) keeps its own name: no separator before it.
  std::wstring name = datasetName;
  for (wchar_t& c : name)
    if (c == L':') c = L'_';
  // Example: "lib:cov" with "roads" gives "lib_cov_roads"; an empty dataset name with "3d" gives
  // "3d", which becomes "_3d" below.
  name += (name.empty() ? L"" : L"_") + className;
  // A database table name: letters, digits and underscores, not starting with a digit.
  for (wchar_t& c : name)
    if (!std::iswalnum(c) && c != L'_') c = L'_';
  if (name.empty() || std::iswdigit(name[0])) name = L"_" + name;
  return name;
}

}  // namespace velk::corvane

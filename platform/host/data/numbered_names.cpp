#include "platform/host/data/numbered_names.h"

#include <cwchar>
#include <filesystem>
#include <set>

#include "platform/com/text.h"

namespace velk::host {

namespace {

// The names of the folder's entries (none when it cannot be read).
std::set<std::wstring> EntryNames(std::wstring_view folder) {
  std::set<std::wstring> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(ToUtf8(folder.empty() ? L"." : folder), ec), end;
       !ec && it != end; it.increment(ec))
    names.insert(FromUtf8(it->path().filename().string()));
  return names;
}

// Whether an entry is named stem or stem followed by a dot ("stem.dbf", "stem.shp.xml").
bool BaseNameTaken(const std::set<std::wstring>& names, const std::wstring& stem) {
  for (auto it = names.lower_bound(stem);
       it != names.end() && it->compare(0, stem.size(), stem) == 0; ++it)
    if (it->size() == stem.size() || (*it)[stem.size()] == L'.') return true;
  return false;
}

}  // namespace

std::wstring FirstFreeNumber(std::wstring_view folder,
                             const std::vector<std::wstring>& prefixes) {
  const std::set<std::wstring> names = EntryNames(folder);
  // Each entry takes at most one number per prefix, so a free one comes within the count.
  for (std::size_t n = 0;; ++n) {
    wchar_t number[24];
    std::swprintf(number, 24, L"%04zu", n);
    bool free = true;
    for (const std::wstring& prefix : prefixes)
      if (BaseNameTaken(names, prefix + number)) free = false;
    if (free) return number;
  }
}

std::wstring FirstFreeNumberedName(std::wstring_view folder, std::wstring_view prefix,
                                   std::wstring_view suffix) {
  return std::wstring(prefix) + FirstFreeNumber(folder, {std::wstring(prefix)}) + std::wstring(suffix);
}

}  // namespace velk::host

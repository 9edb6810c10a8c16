// Numbered names in a folder: a base name and a four-digit number ("los2dc0000", "viz0001",
// ...), the first number that no entry of the folder takes. A number is taken by any entry of
// its base name whatever follows a dot ("viz0000.tif.aux.xml", a shapefile's ".dbf" left by a
// crash), so an output never meets a leftover of an earlier run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velk::host {

// The text ("%04d") of the first number n = 0, 1, 2, ... for which none of prefix + n, for each
// of the prefixes, is taken in the folder. A folder that cannot be read takes nothing. Nothing
// is created: two calls without writing the first name give the same number.
std::wstring FirstFreeNumber(std::wstring_view folder,
                             const std::vector<std::wstring>& prefixes);

// The file name prefix + FirstFreeNumber(folder, {prefix}) + suffix.
std::wstring FirstFreeNumberedName(std::wstring_view folder, std::wstring_view prefix,
                                   std::wstring_view suffix);

}  // namespace velk::host

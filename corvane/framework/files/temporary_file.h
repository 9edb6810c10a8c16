// The temporary names the terrain tools work under: the first three characters of a prefix and a
// hexadecimal number, claimed in a folder so that no other caller gets the same name.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/data/numbered_names.h"

namespace velk::corvane {

// The hexadecimal number a name carries at a position of the service's counter: 1 .. FFFF in
// turn (at most four digits), so the positions 0xFFFE and 0xFFFF give "FFFF" and "1".
std::wstring TemporaryNameNumber(unsigned position);

// A temporary name held by a run: the name's claim (platform/host/data/numbered_names.h, its
// marker "<name>.claim") keeps other runs, in this process or another, off the name while the
// run works and is given up when the claim ends, so that nothing of it is left behind. A name
// that an entry of the folder carries (a raster a run before left under it, with any extension)
// is passed over, so that a name given up is never taken again while what was made under it is
// there.
class TemporaryNameClaim {
 public:
  TemporaryNameClaim(const std::wstring& folder, std::wstring_view prefix);
  TemporaryNameClaim(const TemporaryNameClaim&) = delete;
  TemporaryNameClaim& operator=(const TemporaryNameClaim&) = delete;

  const std::wstring& Marker() const { return marker_; }  // the marker file's path
  const std::wstring& Folder() const { return folder_; }  // its folder, ending in "/"
  const std::wstring& Name() const { return name_; }      // without folder and extension
  // Gives the name up now (again at the end: nothing happens).
  void Release();

 private:
  std::wstring marker_, folder_, name_;
  host::NameClaim claim_;
};

}  // namespace velk::corvane

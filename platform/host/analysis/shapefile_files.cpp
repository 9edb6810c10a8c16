#include "platform/host/analysis/shapefile_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace velk::host::analysis {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtensions[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};

// Renames from to to unless something is at to, in one step; where the file system cannot
// rename so, by a link (which fails on an existing name) and the old name's removal.
bool RenameWithoutReplacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace

void RemoveShapefile(const fs::path& shp) {
  std::error_code ec;
  for (const char* ext : kExtensions) fs::remove(fs::path(shp).replace_extension(ext), ec);
}

bool CommitShapefile(const fs::path& temp, const fs::path& final) {
  std::error_code ec;
  for (const char* ext : kExtensions)
    if (fs::exists(fs::symlink_status(fs::path(final).replace_extension(ext), ec))) return false;
  std::vector<fs::path> moved;
  for (const char* ext : kExtensions) {
    const fs::path from = fs::path(temp).replace_extension(ext);
    if (!fs::exists(fs::symlink_status(from, ec))) continue;
    const fs::path to = fs::path(final).replace_extension(ext);
    if (!RenameWithoutReplacing(from, to)) {
      // Only what this commit moved goes back.
      for (const fs::path& m : moved)
        fs::rename(m, fs::path(temp).replace_extension(m.extension()), ec);
      return false;
    }
    moved.push_back(to);
  }
  return true;
}

}  // namespace velk::host::analysis

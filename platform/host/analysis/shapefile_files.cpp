#include "platform/host/analysis/shapefile_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/host/formats/dataset_parts.h"

namespace velk::host::analysis {

namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& ShapefileParts() {
  return DatasetPartSuffixes(DatasetFileKind::kShapefile);
}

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
  const std::string base = fs::path(shp).stem().string();
  for (const fs::path& part : DatasetPartsIn(shp.parent_path(), base, DatasetFileKind::kShapefile))
    fs::remove(part, ec);
}

bool CommitShapefile(const fs::path& temp, const fs::path& final) {
  std::error_code ec;
  const fs::path folder = final.parent_path();
  if (!DatasetPartsIn(folder, final.stem().string(), DatasetFileKind::kShapefile).empty())
    return false;
  std::vector<std::pair<fs::path, fs::path>> moved;
  for (const std::string& ext : ShapefileParts()) {
    const fs::path from = temp.parent_path() / (temp.stem().string() + ext);
    if (!fs::exists(fs::symlink_status(from, ec))) continue;
    const fs::path to = folder / (final.stem().string() + ext);
    if (!RenameWithoutReplacing(from, to)) {
      // Only what this commit moved goes back.
      for (const auto& [back, to2] : moved) fs::rename(to2, back, ec);
      return false;
    }
    moved.emplace_back(from, to);
  }
  return true;
}

}  // namespace velk::host::analysis

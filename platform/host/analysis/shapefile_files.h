// The files of a shapefile as one: removed together, and a shapefile written under a temporary
// base name put in place of the final one only when complete.
#pragma once

#include <filesystem>

namespace velk::host::analysis {

// Removes the parts of the shapefile (dataset_parts.h); missing files are no error.
void RemoveShapefile(const std::filesystem::path& shp);

// Moves the complete shapefile temp to final, file by file, never over a file that is there: a
// final name that a file of the shapefile already carries (another run's result) fails the
// commit, which then takes back what it moved and leaves that file as it is. False when a file
// could not be moved; the temp's files stay the caller's.
bool CommitShapefile(const std::filesystem::path& temp, const std::filesystem::path& final);

}  // namespace velk::host::analysis

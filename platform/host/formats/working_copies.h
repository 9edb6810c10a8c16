// Working copies a run makes beside a dataset's files (a new output under "<name>_partial" until
// it is complete, an in-place edit's copy "<input>_editing"). A marker file "<copy>.working"
// names the process that made the copy, so that a later run in the same folder removes the files
// of a copy whose process ended without removing them (killed part-way), and never those of a
// process that still runs or a file that is not recognisably such a copy.
#pragma once

#include <filesystem>
#include <string>

namespace velk::host {

// When a process started (clock ticks after boot, as the system gives it); empty when no process
// of that id runs. A marker keeps it beside the id, so that an id used again is not taken for
// the copy's process.
std::string ProcessStartTime(long pid);

// Marks the copy named copyBase in folder as this process's.
void MarkWorkingCopy(const std::filesystem::path& folder, const std::string& copyBase);
// Removes the mark once the copy's files are gone or have become the real dataset.
void UnmarkWorkingCopy(const std::filesystem::path& folder, const std::string& copyBase);

// Removes the files ("<copy>", "<copy>.*") of each copy base + tag, base + tag + N whose marker
// names a process that no longer runs; the number of copies removed.
int RemoveAbandonedWorkingCopies(const std::filesystem::path& folder, const std::string& base,
                                 const std::string& tag);

}  // namespace velk::host

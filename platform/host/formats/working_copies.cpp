#include "platform/host/formats/working_copies.h"

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace velk::host {

namespace fs = std::filesystem;

namespace {

constexpr char kMarkerExtension[] = ".working";
constexpr char kMarkerHeading[] = "velk working copy";

}  // namespace

std::string ProcessStartTime(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return {};
  // The command name in parentheses may hold blanks: count the fields after its closing one.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // Field 3 (the state) comes first here; the start time is field 22.
  for (int i = 3; i <= 22; ++i)
    if (!(fields >> field)) return {};
  return field;
}

namespace {

fs::path MarkerOf(const fs::path& folder, const std::string& copyBase) {
  return folder / (copyBase + kMarkerExtension);
}

// Whether the marker is one of ours and names a process that has ended.
bool Abandoned(const fs::path& marker) {
  std::ifstream in(marker);
  std::string heading, pidWord, startWord, start;
  long pid = 0;
  if (!std::getline(in, heading) || heading != kMarkerHeading) return false;
  if (!(in >> pidWord >> pid >> startWord >> start) || pidWord != "pid" || startWord != "start")
    return false;
  if (pid == static_cast<long>(::getpid())) return false;
  const std::string now = ProcessStartTime(pid);
  return now.empty() || now != start;
}

// Whether name is copyBase + tag, optionally followed by a number.
bool IsCopyName(const std::string& name, const std::string& copyPrefix) {
  if (name.compare(0, copyPrefix.size(), copyPrefix) != 0) return false;
  for (std::size_t i = copyPrefix.size(); i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

void MarkWorkingCopy(const fs::path& folder, const std::string& copyBase) {
  std::ofstream out(MarkerOf(folder, copyBase), std::ios::trunc);
  out << kMarkerHeading << "\npid " << ::getpid() << "\nstart " << ProcessStartTime(::getpid())
      << "\n";
}

void UnmarkWorkingCopy(const fs::path& folder, const std::string& copyBase) {
  std::error_code ec;
  fs::remove(MarkerOf(folder, copyBase), ec);
}

int RemoveAbandonedWorkingCopies(const fs::path& folder, const std::string& base,
                                 const std::string& tag) {
  const std::string prefix = base + tag;
  std::vector<std::string> abandoned;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != kMarkerExtension) continue;
    const std::string copy = p.stem().string();
    if (IsCopyName(copy, prefix) && Abandoned(p)) abandoned.push_back(copy);
  }
  for (const std::string& copy : abandoned) {
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name != copy + kMarkerExtension &&
          (name == copy || name.compare(0, copy.size() + 1, copy + ".") == 0))
        files.push_back(it->path());
    }
    for (const auto& f : files) fs::remove(f, ec);
    // The marker last, so that a removal cut short is tried again by the next run.
    UnmarkWorkingCopy(folder, copy);
  }
  return static_cast<int>(abandoned.size());
}

}  // namespace velk::host

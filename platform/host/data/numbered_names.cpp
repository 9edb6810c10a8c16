#include "platform/host/data/numbered_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

#include "platform/com/text.h"

namespace velk::host {

namespace {

constexpr std::string_view kMarkerSuffix = ".claim";

std::string FolderPath(std::wstring_view folder) {
  return folder.empty() ? std::string(".") : ToUtf8(folder);
}

// The names of the folder's entries (none when it cannot be read).
std::set<std::wstring> EntryNames(std::wstring_view folder) {
  std::set<std::wstring> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(FolderPath(folder), ec), end; !ec && it != end;
       it.increment(ec))
    names.insert(FromUtf8(it->path().filename().string()));
  return names;
}

// Whether an entry is named stem or stem followed by a dot ("stem.dbf", "stem.shp.xml"); with
// ignoreMarker, the claim marker "stem.claim" is passed over.
bool BaseNameTaken(const std::set<std::wstring>& names, const std::wstring& stem,
                   bool ignoreMarker = false) {
  const std::wstring marker = stem + FromUtf8(std::string(kMarkerSuffix));
  for (auto it = names.lower_bound(stem);
       it != names.end() && it->compare(0, stem.size(), stem) == 0; ++it) {
    if (ignoreMarker && *it == marker) continue;
    if (it->size() == stem.size() || (*it)[stem.size()] == L'.') return true;
  }
  return false;
}

std::wstring NumberText(std::size_t n, int width) {
  wchar_t number[32];
  std::swprintf(number, 32, L"%0*zu", width, n);
  return number;
}

// How claims on this thread wait, and the folders whose wait ran out or was ended meanwhile
// (later claims there hold by their markers at once).
struct ThreadWait {
  FolderWait wait;
  std::vector<std::string> givenUp;
};

ThreadWait& ThreadWaitState() {
  thread_local ThreadWait state;
  return state;
}

// The folder locked against other claims while one claim looks and makes its markers, so that
// a marker is only ever given up by a claim that sees its run gone. Where the folder cannot be
// locked (a file system without locks, or a lock another process keeps past the wait), claims
// still hold by their markers; only markers left by ended runs stay.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    locked_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    if (!locked_ && errno == EWOULDBLOCK) locked_ = WaitForLock(folder);
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool Locked() const { return locked_; }

 private:
  // Another process holds the folder (a claim of its own for a moment, or anything else for
  // as long as it likes): asked again every few milliseconds, within the thread's bound.
  bool WaitForLock(const std::string& folder) {
    ThreadWait& state = ThreadWaitState();
    std::vector<std::string>& givenUp = state.givenUp;
    if (std::find(givenUp.begin(), givenUp.end(), folder) != givenUp.end()) return false;
    const FolderWait& wait = state.wait;
    if (wait.waiting) wait.waiting(FromUtf8(folder));
    const auto until = std::chrono::steady_clock::now() + wait.bound;
    while (std::chrono::steady_clock::now() < until) {
      if (wait.keepWaiting && !wait.keepWaiting()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) break;
    }
    givenUp.push_back(folder);
    return false;
  }

  int fd_;
  bool locked_ = false;
};

bool SameFile(int fd, const std::string& path) {
  struct stat held;
  struct stat named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Removes the marker at path when no run holds it (its lock is free: the run that made it
// ended). True when it was removed. Only a plain file is looked at, never through a link.
bool RemoveAbandonedMarker(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool removed = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      SameFile(fd, path))
    removed = ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace

ScopedFolderWait::ScopedFolderWait(FolderWait wait)
    : before_(std::move(ThreadWaitState().wait)),
      beforeGivenUp_(std::exchange(ThreadWaitState().givenUp, {})) {
  ThreadWaitState().wait = std::move(wait);
}

ScopedFolderWait::~ScopedFolderWait() {
  ThreadWaitState().wait = std::move(before_);
  ThreadWaitState().givenUp = std::move(beforeGivenUp_);
}

std::wstring FirstFreeNumber(std::wstring_view folder,
                             const std::vector<std::wstring>& prefixes) {
  const std::set<std::wstring> names = EntryNames(folder);
  // Each entry takes at most one number per prefix, so a free one comes within the count.
  for (std::size_t n = 0;; ++n) {
    std::wstring number = NumberText(n, 4);
    bool free = true;
    for (const std::wstring& prefix : prefixes)
      if (BaseNameTaken(names, prefix + number)) free = false;
    if (free) return number;
  }
}

std::wstring FirstFreeNumberedName(std::wstring_view folder, std::wstring_view prefix,
                                   std::wstring_view suffix) {
  return std::wstring(prefix) + FirstFreeNumber(folder, {std::wstring(prefix)}) +
         std::wstring(suffix);
}

NameClaim::NameClaim(NameClaim&& other) noexcept : markers_(std::exchange(other.markers_, {})) {}

NameClaim& NameClaim::operator=(NameClaim&& other) noexcept {
  if (this != &other) {
    Release();
    markers_ = std::exchange(other.markers_, {});
  }
  return *this;
}

NameClaim::~NameClaim() { Release(); }

void NameClaim::Release() {
  // Each marker is removed before its lock goes, so that no claim takes it for abandoned while
  // it is still named.
  for (const Marker& m : markers_) {
    if (SameFile(m.fd, m.path)) ::unlink(m.path.c_str());
    ::close(m.fd);
  }
  markers_.clear();
}

NameClaim::Outcome NameClaim::TryClaim(std::wstring_view folder,
                                       const std::vector<std::wstring>& stems) {
  Release();
  const std::string dir = FolderPath(folder);
  const FolderLock lock(dir);
  std::vector<Marker> made;
  auto undo = [&](Outcome outcome) {
    markers_ = std::move(made);
    Release();
    return outcome;
  };
  for (const std::wstring& stem : stems) {
    const std::string path = dir + "/" + ToUtf8(stem) + std::string(kMarkerSuffix);
    for (int attempt = 0;; ++attempt) {
      const int fd =
          ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) {
        // Held for the claim's life: the kernel lets it go with the process, which tells the
        // claims after it that the marker was abandoned.
        ::flock(fd, LOCK_EX | LOCK_NB);
        made.push_back({path, fd});
        break;
      }
      if (errno != EEXIST) return undo(Outcome::kUnmarked);
      if (attempt > 0 || !lock.Locked() || !RemoveAbandonedMarker(path))
        return undo(Outcome::kTaken);
    }
  }
  // An entry of a claimed base name made before the marker (a run that finished and gave its
  // claim up meanwhile) keeps the name its own.
  const std::set<std::wstring> names = EntryNames(folder);
  for (const std::wstring& stem : stems)
    if (BaseNameTaken(names, stem, true)) return undo(Outcome::kTaken);
  markers_ = std::move(made);
  return Outcome::kHeld;
}

NumberedClaim ClaimFirstFreeNumber(std::wstring_view folder,
                                   const std::vector<std::wstring>& prefixes,
                                   std::wstring_view suffix, int width) {
  // Markers are passed over here: whether one is held is asked of the marker itself.
  const std::set<std::wstring> names = EntryNames(folder);
  NumberedClaim out;
  for (std::size_t n = 0;; ++n) {
    const std::wstring number = NumberText(n, width);
    std::vector<std::wstring> stems;
    bool free = true;
    for (const std::wstring& prefix : prefixes) {
      stems.push_back(prefix + number);
      if (BaseNameTaken(names, stems.back(), true)) free = false;
    }
    if (!free) continue;
    if (out.claim.TryClaim(folder, stems) == NameClaim::Outcome::kTaken) continue;
    out.number = number;
    out.name =
        (prefixes.empty() ? std::wstring() : prefixes.front()) + number + std::wstring(suffix);
    return out;
  }
}

}  // namespace velk::host

// Numbered names in a folder: a base name and a four-digit number ("los2dc0000", "viz0001",
// ...), the first number that no entry of the folder takes. A number is taken by any entry of
// its base name whatever follows a dot ("viz0000.tif.aux.xml", a shapefile's ".dbf" left by a
// crash), so an output never meets a leftover of an earlier run.
//
// Runs at once (two sessions on one scratch folder, threads of one session) claim the name when
// they choose it: an empty marker "<base name>.claim", made only when no file of that name is
// there (O_EXCL, never through a link), is kept and locked while the run writes under the base
// name and removed when the claim ends. A name is claimed only when no other entry carries it
// once the marker is made, so a claim never meets another run's output, finished or under way.
// A marker whose run ended without removing it (a killed process: its lock went with it) is
// given up by the next claim that meets it.
//
// While a claim looks and makes its markers it locks the folder. A lock another process keeps
// (another user's program on a shared scratch folder) is waited for a bounded time; then the
// claim holds by its markers alone, as on a file system without locks.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::host {

// How a claim on this thread waits for a folder another process keeps locked: at most bound;
// waiting is told the folder once, when the wait begins (for the status bar); keepWaiting is
// asked as it goes, and false ends the wait at once (the user's Esc).
struct FolderWait {
  std::chrono::milliseconds bound{3000};
  std::function<void(const std::wstring& folder)> waiting;
  std::function<bool()> keepWaiting;
};

// Claims made on this thread while it lives wait as wait says, each folder once: where a wait
// ran out or was ended, later claims there hold by their markers at once. The wait before comes
// back when it ends.
class ScopedFolderWait {
 public:
  explicit ScopedFolderWait(FolderWait wait);
  ~ScopedFolderWait();
  ScopedFolderWait(const ScopedFolderWait&) = delete;
  ScopedFolderWait& operator=(const ScopedFolderWait&) = delete;

 private:
  FolderWait before_;
  std::vector<std::string> beforeGivenUp_;
};

// The text ("%04d") of the first number n = 0, 1, 2, ... for which none of prefix + n, for each
// of the prefixes, is taken in the folder. A folder that cannot be read takes nothing. Nothing
// is created: two calls without writing the first name give the same number.
std::wstring FirstFreeNumber(std::wstring_view folder,
                             const std::vector<std::wstring>& prefixes);

// The file name prefix + FirstFreeNumber(folder, {prefix}) + suffix.
std::wstring FirstFreeNumberedName(std::wstring_view folder, std::wstring_view prefix,
                                   std::wstring_view suffix);

// A hold on base names in a folder, given up when it ends (moved, never copied).
class NameClaim {
 public:
  enum class Outcome {
    kHeld,      // every base name is claimed
    kTaken,     // one is carried by another entry or claimed by another run; nothing is held
    kUnmarked,  // the folder takes no marker (missing, read-only, full): nothing is held, and
                // the run's own writes there meet the reason
  };

  NameClaim() = default;
  NameClaim(NameClaim&& other) noexcept;
  NameClaim& operator=(NameClaim&& other) noexcept;
  NameClaim(const NameClaim&) = delete;
  NameClaim& operator=(const NameClaim&) = delete;
  ~NameClaim();

  // Claims every base name of stems in folder at once, or none.
  Outcome TryClaim(std::wstring_view folder, const std::vector<std::wstring>& stems);
  // Whether markers are held.
  bool Held() const { return !markers_.empty(); }
  // Removes the markers now (again at the end: nothing happens).
  void Release();

 private:
  struct Marker {
    std::string path;
    int fd = -1;
  };
  std::vector<Marker> markers_;
};

// A claimed number and the name made from it.
struct NumberedClaim {
  std::wstring number;  // "0007"
  std::wstring name;    // prefix + number + suffix (the first prefix for several)
  NameClaim claim;      // held while the run writes; unheld where the folder takes no marker
};

// Claims the first number (at least width digits) for which prefix + n is free and claimable
// for each of the prefixes; names as FirstFreeNumber does. Where the folder takes no marker,
// the first free number by the listing, unheld.
NumberedClaim ClaimFirstFreeNumber(std::wstring_view folder,
                                   const std::vector<std::wstring>& prefixes,
                                   std::wstring_view suffix = {}, int width = 4);

// ClaimFirstFreeNumber for one prefix: the name prefix + number + suffix.
inline NumberedClaim ClaimFirstFreeNumberedName(std::wstring_view folder, std::wstring_view prefix,
                                                std::wstring_view suffix, int width = 4) {
  return ClaimFirstFreeNumber(folder, {std::wstring(prefix)}, suffix, width);
}

}  // namespace velk::host

// A terrain run whose work folder another program keeps locked (another user's program on a
// shared scratch folder holding flock on it): the run says what it waits for, waits a bounded
// time and then names its outputs by their markers alone, finishing as it would; Esc during the
// wait stops the run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/fixtures/dem_fixture.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// flock held on the folder through an open of this process's own, for the life of the object.
class FolderKeptLocked {
 public:
  explicit FolderKeptLocked(const fs::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~FolderKeptLocked() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderKeptLocked(const FolderKeptLocked&) = delete;
  FolderKeptLocked& operator=(const FolderKeptLocked&) = delete;
  bool Locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

TEST(FolderKeptLockedSession, ARadialRunWaitsBoundedThenFinishesAndEscStopsTheWait) {
  TempRoot root;
  ScratchDir dir;
  // Hills over longitude 6 to 7.25 and latitude 0 to 1.
  DemSpec spec;
  spec.columns = 100;
  spec.rows = 80;
  spec.cellX = spec.cellY = 0.0125;
  spec.value = [](int c, int r) { return 200 + 150 * std::sin(c * 0.21) * std::cos(r * 0.17); };
  ASSERT_TRUE(MakeGeoTiffDem(dir / "dem.tif", spec));
  const std::string start = "host map\nregister {corvane}\nextension Tarvos on\n"
                            "extension Quentara on\nmap-reference 4326\nadd-raster " +
                            (dir / "dem.tif") +
                            " dem\nmap-extent 6 0 7.25 1\nclick velkTarvosUI.CoordTool\n"
                            "click velkTarvosUI.RadialLOS\ndialog 3064\ncheck 3011\n"
                            "map-click 500 400\nset 3073 3\n";
  const fs::path work = fs::path(root.path()) / "scratch" / "RadialLOS";
  fs::create_directories(work);
  const FolderKeptLocked held(work);
  ASSERT_TRUE(held.Locked());
  struct Case {
    const char* what;
    const char* lines;  // before Ok
    const char* status;
    bool finished;
  };
  // Esc first: the stopped run leaves the folder as it was, for the second.
  const Case cases[] = {
      {"Esc while it waits",
       "escape-on-status Waiting for another program to let go of the folder\n",
       "Operation cancelled", false},
      {"the wait runs out", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bounded from outside, so that a run that waited for ever fails instead of hanging.
    const CommandResult r = RunSession(
        root, dir.path(), "radial.session",
        start + c.lines + "press Ok\nprint status\nprint tree\n",
        "timeout 120 ");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // Esc is pressed only once the status shows the wait.
    EXPECT_EQ(Has(r.err, "the user cancelled a run (Esc)"), !c.finished) << r.err;
    EXPECT_TRUE(Has(r.out, std::string("  status \"") + c.status + "\"")) << r.out;
    EXPECT_EQ(Has(r.out, "\"Radial Visibility 0000 of dem\""), c.finished) << r.out;
    EXPECT_EQ(fs::exists(work / "losloc0000.shp"), c.finished);
    EXPECT_FALSE(fs::exists(work / "losloc0000.claim")) << "the run's claims ended with it";
  }
}

}  // namespace
}  // namespace velk::test

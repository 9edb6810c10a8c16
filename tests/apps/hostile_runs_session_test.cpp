// Runs that cannot finish, as a user meets them: a scratch folder that is read-only or full (a
// small tmpfs of the test's own), and Ctrl-C or a request to end the program while a table is
// converted. Each run says it failed (the session exits with an error) or was cancelled, and
// leaves nothing of what it began; a working copy an earlier killed run left is removed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/host/formats/working_copies.h"
#include "tests/fixtures/requirement.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/small_tmpfs.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// Names in a folder (recursively, relative) that start with or contain a text.
std::vector<std::string> NamesWith(const std::string& folder, const std::string& part) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().find(part) != std::string::npos)
      out.push_back(fs::relative(it->path(), folder).string());
  return out;
}

// The start of a session whose scratch folder is the given folder, with the shared DTED cell
// in a catalog layer.
std::string DtedSessionStart(const std::string& scratch, const char* extension) {
  return std::string(R"(host map
register {corvane}
register {lumeris}
extension Tarvos on
extension )") + extension + R"( on
setting GeneralOutputWorkspacePath=)" + scratch + R"(
map-reference 4326
map-extent 6 0 7.25 1
catalog-new {dir}/zel.gpkg elevation dted
catalog-load {dir}/zel.gpkg elevation dted {dteds}
)";
}

TEST(HostileRuns, TheHighestPointOnAReadOnlyScratchFolderSaysWhyAndFails) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  SmallTmpfs scratch(1024);
  if (!scratch.Unavailable().empty()) GTEST_SKIP() << scratch.Unavailable();
  ASSERT_TRUE(scratch.MakeReadOnly());
  TempRoot root;
  ScratchDir dir;
  const CommandResult r =
      RunSession(root, dir.path(), "highest.session",
                 DtedSessionStart(scratch.path(), "Quentara") + R"(click velkTarvosUI.SelectedLayer
click velkTarvosUI.AddLayer
file {dir}/zel.gpkg/elevation
click velkTarvosUI.TerrainTools 1
map-drag 361 481 519 639
print tree
)");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "The terrain tool could not run: ")) << r.out;
  EXPECT_TRUE(Has(r.out, "Read-only file system")) << r.out;
  EXPECT_TRUE(Has(r.err, "The terrain tool could not run")) << r.err;
  EXPECT_FALSE(Has(r.out, "MaxPt")) << r.out;
}

TEST(HostileRuns, TheViewerOnAFullScratchFolderOpensNoEmptySceneAndLeavesNothing) {
  VELK_REQUIRE(fs::exists(kSharedDtedCell), "shared DTED cell not found: " + kSharedDtedCell);
  SmallTmpfs scratch(256);
  if (!scratch.Unavailable().empty()) GTEST_SKIP() << scratch.Unavailable();
  TempRoot root;
  ScratchDir dir;
  // The viewer's folder is there; the file system is full when the ground is cut.
  ASSERT_TRUE(fs::create_directory(scratch / "DDDViewer"));
  ASSERT_TRUE(scratch.Fill());
  const CommandResult r =
      RunSession(root, dir.path(), "viewer.session",
                 DtedSessionStart(scratch.path(), "Sorrelin") + R"(add-catalog-layer {dir}/zel.gpkg elevation dted
add-raster {dted} cell
select-layer elevation
click velkTarvosUI.DDDViewer
map-drag 400 300 600 500
press "Launch Viewer"
print windows
)");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_FALSE(Has(r.out, "dialog 3048")) << "the viewer opened:\n" << r.out;
  EXPECT_TRUE(Has(r.out, "Could not write the clip of elevation into ")) << r.out;
  EXPECT_TRUE(Has(r.out, ": disk full\"")) << r.out;
  EXPECT_TRUE(fs::is_empty(scratch / "DDDViewer")) << NamesWith(scratch / "DDDViewer", "").size();
}

// A point shapefile of `count` places written by ogr2ogr from a CSV.
void WritePlaces(const ScratchDir& dir, const std::string& name, int count) {
  {
    std::ofstream csv(dir / "places.csv");
    csv << "WKT,NAME\n";
    for (int i = 0; i < count; ++i)
      csv << "\"POINT (" << -75.0 + (i % 1000) * 0.0013 << " " << 40.0 + (i - i % 1000) * 0.0000011
          << ")\",place " << i << "\n";
  }
  int status = -1;
  ToolOutput("ogr2ogr -q -a_srs EPSG:4326 -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO " +
                 ShellQuote(dir / (name + ".shp")) + " " + ShellQuote(dir / "places.csv"),
             &status);
  ASSERT_EQ(status, 0);
}

// The session that converts the shapefile's points to every notation, in place or into a new
// shapefile.
std::string ConvertScript(const std::string& input, const std::string& output) {
  std::string s = "host map\nregister {corvane}\nextension Tarvos on\n"
                  "click velkTarvosUI.ConvertCoords\npress 3023\nfile " + input +
                  "\ncheck 3524\ncheck 3527\ncheck 3514\ncheck 3526\ncheck 3519\n";
  if (!output.empty()) s += "check 3720\npress 3032\nfile " + output + "\n";
  return s + "press OK\nprint windows\n";
}

std::string Bytes(const std::string& path) { return ReadFileText(path); }

TEST(HostileRuns, AnInterruptDuringAConversionCancelsItAndLeavesNoWorkingCopy) {
  VELK_REQUIRE(!ProgramOnPath("ogr2ogr").empty(), "ogr2ogr is not installed");
  struct Case {
    int signal;
    bool newFile;
    const char* working;  // the working copy the run makes
  } cases[] = {
      {SIGINT, false, "places_editing"},
      {SIGTERM, false, "places_editing"},
      {SIGTERM, true, "out_partial"},
  };
  TempRoot root;
  ScratchDir dir;
  WritePlaces(dir, "template", 30000);
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.newFile ? ", new file" : ", in place"));
    const std::string work = dir / "work";
    fs::remove_all(work);
    fs::create_directory(work);
    for (const char* part : {".shp", ".shx", ".dbf", ".prj"})
      fs::copy_file(dir / (std::string("template") + part), work + "/places" + part);
    const std::string original = Bytes(work + "/places.dbf");
    const std::string script = dir / "convert.session";
    std::ofstream(script) << FillPlaceholders(
        ConvertScript(work + "/places.shp", c.newFile ? work + "/out.shp" : ""), work);

    const SpawnedSession session = SpawnSession(root, script, dir.path());
    ASSERT_GT(session.pid, 0);
    // The signal as soon as the run has made its working copy.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < until) {
      seen = !NamesWith(work, c.working).empty();
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(session.pid, c.signal);
    const int status = WaitForSession(session);
    ASSERT_TRUE(seen) << "no working copy appeared";
    const std::string err = Bytes(session.err);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << err;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << err;
    EXPECT_TRUE(Has(err, "interrupted by signal")) << err;
    EXPECT_EQ(NamesWith(work, "_partial"), std::vector<std::string>{});
    EXPECT_EQ(NamesWith(work, "_editing"), std::vector<std::string>{});
    EXPECT_EQ(Bytes(work + "/places.dbf"), original) << "the input was changed";
    EXPECT_FALSE(fs::exists(work + "/out.shp"));
  }
}

// Working copies planted as a killed run leaves them: the next run removes those whose marker
// names a process that has ended, and keeps a copy of a process that still runs and files that
// only look like a copy (no marker).
TEST(HostileRuns, ARunRemovesTheWorkingCopiesAKilledRunOfItsOwnLeft) {
  VELK_REQUIRE(!ProgramOnPath("ogr2ogr").empty(), "ogr2ogr is not installed");
  TempRoot root;
  ScratchDir dir;
  WritePlaces(dir, "places", 50);
  if (HasFatalFailure()) return;
  for (const char* part : {".shp", ".shx", ".dbf", ".prj"})
    fs::copy_file(dir / (std::string("places") + part), dir / (std::string("source") + part));
  // A process that has ended.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  auto plant = [&](const std::string& copy, long pid) {
    for (const char* part : {".shp", ".shx", ".dbf"})
      fs::copy_file(dir / (std::string("places") + part), dir / (copy + part));
    if (pid)
      std::ofstream(dir / (copy + ".working"))
          << "velk working copy\npid " << pid << "\nstart "
          << (pid == gone ? std::string("1") : host::ProcessStartTime(pid)) << "\n";
  };
  struct Case {
    const char* copy;
    long pid;  // the marker's process; 0: no marker
    bool removed;
  } cases[] = {
      {"places_editing", gone, true},
      {"places_editing3", gone, true},
      {"out_partial", gone, true},
      {"places_editing2", ::getpid(), false},  // a process that runs (this test)
      {"places_editingx", gone, false},         // not a name the run gives its copies
      {"out_partial2", 0, false},               // no marker: not recognisably a copy
  };
  for (const Case& c : cases) plant(c.copy, c.pid);
  const CommandResult inPlace = RunSession(root, dir.path(), "in_place.session",
                                           ConvertScript(dir / "places.shp", ""));
  ASSERT_EQ(inPlace.status, 0) << inPlace.out << inPlace.err;
  const CommandResult newFile = RunSession(root, dir.path(), "new_file.session",
                                           ConvertScript(dir / "source.shp", dir / "out.shp"));
  ASSERT_EQ(newFile.status, 0) << newFile.out << newFile.err;
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(dir / (std::string(c.copy) + ".dbf")), !c.removed) << c.copy;
    EXPECT_EQ(fs::exists(dir / (std::string(c.copy) + ".working")), c.pid && !c.removed)
        << c.copy;
  }
  EXPECT_TRUE(fs::exists(dir / "out.shp"));
}

}  // namespace
}  // namespace velk::test

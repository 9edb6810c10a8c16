// Option files as users pass them around: saved in one root through the options sheet and
// loaded in another that never had settings; files that are not this program's (another
// program's hive, key names the registry cannot hold, a file far beyond an options file) are
// refused with the system's message and the reason beside it, the settings and the registry
// stay as they were, also under a tight memory cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/hive_file.h"
#include "tests/fixtures/memory_cap.h"
#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;
using Node = reg::files::KeyTree;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A value of every page, each other than its default, and a wireframe mode the layers keep
// though no page lists it.
const char* const kSettings[] = {
    "GeneralAzimuthUnits=2",     "GeneralDistanceUnits=6",     "GeneralLogOperations=0",
    "MGRSStatusBar=-1",          "CoordToolDMSDelimiter=/",    "CoordToolDMSHemiNSEW=1",
    "CoordToolMGRSPrec=3",       "CoordToolMGRSSpaces=-1",     "CoordToolEditSession=-1",
    "CoordToolSymbol=marker 0x00FF00 10 0",                    "ConversionFieldsXField=LON",
    "ConversionFieldsMGRSField=GRID",                          "AddExportedVPFDataToMap=0",
    "GeodesyLineType=2",         "GeodesyLabelSymbol=text 0x0000FF 10",
    "TerrainUseCurveRefraction=-1",                            "TerrainRefraction=0.2",
    "TerrainDisplayLOSProfile=0", "DDDRadials=20",             "DDDWireframe=30",
    "DDDFlyThruDefaultHt=500",   "DataManDTEDWireframe=5",     "DataManRPFWireframe=0",
    "DataManVPFWireframe=1",     "DataManVPFUseGeosym=-1",     "DataManRPFUseBestMapSet=0",
};

std::string Queries() {
  std::string script;
  for (std::string s : kSettings) script += "setting " + s.substr(0, s.find('=')) + "?\n";
  return script;
}

// The "  NAME=VALUE" lines of the settings that a session printed after the marker.
std::vector<std::string> SettingLines(const std::string& out, const std::string& after) {
  std::vector<std::string> lines;
  const std::size_t from = out.find(after);
  if (from == std::string::npos) return lines;
  for (std::string s : kSettings) {
    const std::string start = "\n  " + s.substr(0, s.find('=') + 1);
    const std::size_t at = out.find(start, from);
    if (at != std::string::npos) lines.push_back(out.substr(at + 3, out.find('\n', at + 1) - at - 3));
  }
  return lines;
}

const std::string kStart = "host map\nregister {lib}\nextension Tarvos on\n";

TEST(OptionFilesSession, AFileSavedInOneRootLoadsInAFreshOne) {
  ScratchDir dir;
  std::string saved;
  {
    TempRoot root;
    std::string script = kStart;
    for (const char* s : kSettings) script += std::string("setting \"") + s + "\"\n";
    script += "print clock\n" + Queries() +
              "click velkTarvosUI.Options2\npress 3757\nfile {dir}/mine.zelo\npress Cancel\n";
    const CommandResult r = RunSession(root, dir.path(), "save.session", script);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    saved = r.out;
  }
  const std::vector<std::string> want = SettingLines(saved, "> print clock");
  ASSERT_EQ(want.size(), std::size(kSettings)) << saved;
  EXPECT_NE(std::find(want.begin(), want.end(), "DataManDTEDWireframe=5"), want.end()) << saved;
  TempRoot fresh;
  const CommandResult r =
      RunSession(fresh, dir.path(), "load.session",
                 kStart + "click velkTarvosUI.Options2\npress 3758\nfile {dir}/mine.zelo\n"
                          "answer Yes\npress Cancel\nprint clock\n" + Queries());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(SettingLines(r.out, "> print clock"), want) << r.out;
}

// Node helpers for hives written here.
Node Key(std::wstring name, std::vector<Node> children = {}) {
  Node n;
  n.name = std::move(name);
  n.children = std::move(children);
  return n;
}
Node WithValue(Node n, std::wstring name, reg::Value v) {
  n.values.emplace_back(std::move(name), std::move(v));
  return n;
}
reg::Value Dword(DWORD d) {
  reg::Value v;
  v.type = REG_DWORD;
  v.number = d;
  return v;
}
reg::Value Text(std::wstring t) {
  reg::Value v;
  v.type = REG_SZ;
  v.text = std::move(t);
  return v;
}

struct RefusedCase {
  const char* name;
  Node hive;
  const char* reason;
};

// Files that are not this program's options are refused: the box says what failed, the reason
// names what is wrong, the settings stay, and every later run on the root works.
TEST(OptionFilesSession, FilesThatAreNotThisProgramsOptionsAreRefused) {
  const Node ours = WithValue(Key(L"General"), L"GeneralDistanceUnits", Dword(3));
  const RefusedCase cases[] = {
      {"a key name with two back slashes",
       Key(L"10.0.0.0", {Key(L"General", {Key(L"a\\\\b")})}), "back slash"},
      {"a key name ending in a back slash", Key(L"10.0.0.0", {Key(L"General", {Key(L"tail\\")})}),
       "back slash"},
      {"a key name starting with a back slash",
       Key(L"10.0.0.0", {Key(L"General", {Key(L"\\lead")})}), "back slash"},
      {"another program's hive with General and Terrain",
       Key(L"Preferences", {WithValue(Key(L"General"), L"Theme", Text(L"dark")),
                            WithValue(Key(L"Terrain"), L"Detail", Dword(3))}),
       "\"Preferences\", not this program's settings"},
      {"a value no page has", Key(L"10.0.0.0", {WithValue(ours, L"Theme", Text(L"dark"))}),
       "\"Theme\", which is no setting of it"},
      {"a setting of another kind",
       Key(L"10.0.0.0", {WithValue(Key(L"General"), L"GeneralDistanceUnits", Text(L"3"))}),
       "GeneralDistanceUnits is stored as a value of another kind"},
      {"a key beside the areas", Key(L"10.0.0.0", {ours, Key(L"Plugins")}),
       "\"Plugins\", which is no area of the settings"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    ScratchDir dir;
    std::string bytes, why;
    ASSERT_TRUE(reg::files::FormatHive(c.hive, bytes, why)) << why;
    WriteFile(dir / "other.zelo", bytes);
    const CommandResult r = RunSession(
        root, dir.path(), "load.session",
        kStart + "setting GeneralDistanceUnits=6\nclick velkTarvosUI.Options2\npress 3758\n"
                 "file {dir}/other.zelo\nanswer Yes\npress Cancel\nprint status\n"
                 "setting GeneralDistanceUnits?\n");
    EXPECT_EQ(r.status, 1) << r.err << r.out;
    EXPECT_TRUE(Has(r.out, "\"Cannot load settings from file.\"")) << r.out;
    EXPECT_TRUE(Has(r.err, c.reason)) << r.err;
    EXPECT_TRUE(Has(r.out, "  reason \"")) << r.out;
    EXPECT_TRUE(Has(r.out, "  GeneralDistanceUnits=6")) << r.out;
    // The registry file still reads: the next program run on the root works.
    const CommandResult again = RunTrevik(root, "register " + ShellQuote(kCorvaneLibrary));
    EXPECT_EQ(again.status, 0) << again.err;
  }
}

// A file far beyond an options file (a sparse 2 GB one behind a real options header) is refused
// before it is read, also when the program runs under a 1.5 GB address-space cap (set in the
// child shell): the user sees the message, never a crash.
TEST(OptionFilesSession, AFileFarBeyondAnOptionsFileIsRefusedUnderATightMemoryCap) {
#ifdef VELK_UNDER_ASAN
  GTEST_SKIP() << kAsanCapReason;
#else
  TempRoot root;
  ScratchDir dir;
  std::string bytes, why;
  ASSERT_TRUE(reg::files::FormatHive(
      Key(L"10.0.0.0", {WithValue(Key(L"General"), L"GeneralDistanceUnits", Dword(3))}), bytes,
      why))
      << why;
  WriteFile(dir / "huge.zelo", bytes);
  fs::resize_file(dir / "huge.zelo", std::uintmax_t{2} << 30);
  const CommandResult r = RunSession(
      root, dir.path(), "load.session",
      kStart + "setting GeneralDistanceUnits=6\nclick velkTarvosUI.Options2\npress 3758\n"
               "file {dir}/huge.zelo\nanswer Yes\npress Cancel\nsetting GeneralDistanceUnits?\n"
               "expect error \"Cannot load settings from file.\"\n",
      "ulimit -v 1500000; ");
  fs::remove(dir / "huge.zelo");
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(Has(r.err, "2147483648 bytes, far more than an options file")) << r.err;
  EXPECT_TRUE(Has(r.out, "  GeneralDistanceUnits=6")) << r.out;
#endif
}

// Numbers the 3-D page shows in its edit boxes, also past the ends of their sliders, are saved
// and load again as they were; so are a line type and a hemisphere style that none of their
// pages' choices carry, which those pages keep through OK (they write them only when changed).
TEST(OptionFilesSession, ValuesTheProgramKeepsAreSavedAndLoadAgain) {
  ScratchDir dir;
  {
    TempRoot root;
    const CommandResult r = RunSession(
        root, dir.path(), "save.session",
        kStart +
            "setting DDDRadials=120\nsetting DDDWireframe=400\nsetting GeodesyLineType=5\n"
            "setting CoordToolDMSHemiNSEW=3\nclick velkTarvosUI.Options2\ntab 12320 1\ntab 12320 2\n"
            "tab 12320 0\npress OK\nsetting GeodesyLineType?\nsetting CoordToolDMSHemiNSEW?\n"
            "click velkTarvosUI.Options2\npress 3757\nfile {dir}/wide.zelo\npress Cancel\n");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // OK on the pages kept both values.
    EXPECT_TRUE(Has(r.out, "  GeodesyLineType=5\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "  CoordToolDMSHemiNSEW=3\n")) << r.out;
    EXPECT_FALSE(Has(r.out, "Cannot save settings")) << r.out;
    ASSERT_TRUE(fs::is_regular_file(dir / "wide.zelo")) << r.out;
  }
  TempRoot fresh;
  const CommandResult r =
      RunSession(fresh, dir.path(), "load.session",
                 kStart +
                     "click velkTarvosUI.Options2\npress 3758\nfile {dir}/wide.zelo\nanswer Yes\n"
                     "press Cancel\nsetting DDDRadials?\nsetting DDDWireframe?\n"
                     "setting GeodesyLineType?\nsetting CoordToolDMSHemiNSEW?\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(Has(r.out, "  DDDRadials=120\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "  DDDWireframe=400\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "  GeodesyLineType=5\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "  CoordToolDMSHemiNSEW=3\n")) << r.out;
}

// A long folder and a long name (250 bytes in a folder of at least 55 characters, over the 260 a
// Windows dialog holds) are saved and load again; a path longer than the dialog can take at
// all is refused with the reason, never taken for a Cancel.
TEST(OptionFilesSession, ALongPathIsSavedAndOneTooLongForTheDialogIsRefused) {
  ScratchDir dir;
  fs::path folder = dir.path();
  while (folder.string().size() < 55) folder /= "long-folder";
  fs::create_directories(folder);
  const std::string name = std::string(245, 'n') + ".zelo";
  const fs::path file = folder / name;
  ASSERT_GT(file.string().size(), 260u);
  {
    TempRoot root;
    const CommandResult r =
        RunSession(root, dir.path(), "save.session",
                   kStart +
                       "setting GeneralDistanceUnits=5\nclick velkTarvosUI.Options2\npress 3757\n"
                       "file \"" +
                       file.string() + "\"\npress Cancel\n");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_FALSE(Has(r.out, "Cannot save settings")) << r.out;
    ASSERT_TRUE(fs::is_regular_file(file)) << r.out;
  }
  {
    TempRoot fresh;
    const CommandResult r =
        RunSession(fresh, dir.path(), "load.session",
                   kStart + "click velkTarvosUI.Options2\npress 3758\nfile \"" + file.string() +
                       "\"\nanswer Yes\npress Cancel\nsetting GeneralDistanceUnits?\n");
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(Has(r.out, "  GeneralDistanceUnits=5\n")) << r.out;
  }
  std::string tooLong = dir.path();
  while (tooLong.size() < 5000) tooLong += "/deeper-than-any-path";
  tooLong += "/x.zelo";
  for (const char* button : {"3757", "3758"}) {
    SCOPED_TRACE(button);
    TempRoot root;
    const CommandResult r = RunSession(root, dir.path(), "too-long.session",
                                       kStart + "click velkTarvosUI.Options2\npress " + button +
                                           "\nfile \"" + tooLong + "\"\npress Cancel\n");
    EXPECT_EQ(r.status, 1) << r.err << r.out;
    EXPECT_TRUE(Has(r.out, std::string(button) == "3757" ? "\"Cannot save settings to file.\""
                                                         : "\"Cannot load settings from file.\""))
        << r.out;
    EXPECT_TRUE(Has(r.err, "the chosen path is longer than the 4095 characters")) << r.err;
  }
}

}  // namespace
}  // namespace velk::test

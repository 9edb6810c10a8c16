// A back slash in a folder the user hands the host for the runs' files (its root, the output
// workspace) would be taken for a folder separator on the way to the tools' outputs: the host
// refuses such a folder up front, says why, and writes nothing under it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fixtures/session_runner.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

constexpr char kReason[] =
    "holds a back slash, which would be taken for a folder separator; choose a folder whose path "
    "has none";

// The root given on the command line or by the environment: the program stops before it loads
// or writes anything there.
TEST(BackSlashFolders, ARootWithABackSlashIsRefusedAtStart) {
  ScratchDir dir;
  const std::string root = dir / "team\\maps";
  ScratchDir scripts;
  const std::string script = scripts / "map.session";
  std::ofstream(script) << "host map\nprint layers\n";
  const struct {
    const char* how;
    std::string command;
  } cases[] = {
      {"--root", kTrevikProgram + " --root " + ShellQuote(root) + " run " + ShellQuote(script)},
      {"TREVIK_HOME",
       "TREVIK_HOME=" + ShellQuote(root) + " " + kTrevikProgram + " run " + ShellQuote(script)},
      {"register",
       kTrevikProgram + " --root " + ShellQuote(root) + " register " + ShellQuote(kCorvaneLibrary)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const CommandResult r = RunCommand(c.command);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "trevik: cannot use the root: the folder \"" + root + "\" " + kReason))
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(root)) << "something was written under the refused root";
  }
}

// The output workspace set in a session: the line fails with the reason, the setting keeps its
// value, and nothing is written into or beside the refused folder.
TEST(BackSlashFolders, AnOutputWorkspaceWithABackSlashIsRefusedAtTheSetting) {
  TempRoot root;
  ScratchDir dir;
  const std::string good = dir / "out";
  const std::string bad = dir / "ws\\out";
  fs::create_directories(good);
  fs::create_directories(bad);
  const CommandResult refused =
      RunSession(root, dir.path(), "refused.session",
                 "host map\nregister {corvane}\nsetting GeneralOutputWorkspacePath=" + good +
                     "\nsetting GeneralOutputWorkspacePath=" + bad + "\nprint layers\n");
  EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
  EXPECT_TRUE(Has(refused.err, "setting GeneralOutputWorkspacePath=" + bad + ": the folder \"" +
                                   bad + "\" " + kReason))
      << refused.err;
  EXPECT_FALSE(Has(refused.out, "> print layers")) << "the session went on after the refusal";

  const CommandResult after = RunSession(root, dir.path(), "after.session",
                                         "host map\nsetting GeneralOutputWorkspacePath?\n");
  EXPECT_EQ(after.status, 0) << after.out << after.err;
  EXPECT_TRUE(Has(after.out, "  GeneralOutputWorkspacePath=" + good + "\n")) << after.out;
  EXPECT_TRUE(fs::is_empty(bad));
  EXPECT_TRUE(fs::is_empty(good));
}

}  // namespace
}  // namespace velk::test

// A shapefile written under a working name is put in place only where no file of its name is:
// another run's result under the final name is never removed or mixed with the new one.
#include "platform/host/analysis/shapefile_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/fixtures/tool_output.h"

namespace velk::host::analysis {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Contents(const test::ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    std::ifstream in(e.path());
    std::string text;
    std::getline(in, text);
    files[e.path().filename()] = text;
  }
  return files;
}

void Write(const test::ScratchDir& dir, const std::string& stem, const std::string& text,
           std::initializer_list<const char*> extensions = {".shp", ".shx", ".dbf", ".prj"}) {
  for (const char* ext : extensions) std::ofstream(dir / (stem + ext)) << text;
}

TEST(ShapefileFiles, ACommitPutsTheWholeShapefileInPlaceOnlyWhereNothingIs) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> present;  // files of the final name before the commit
    bool committed;
  };
  const Case cases[] = {
      {"nothing there", {}, true},
      {"another run's result", {".shp", ".shx", ".dbf", ".prj"}, false},
      {"only its code page", {".cpg"}, false},
      {"a shapefile's part left alone", {".dbf"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    Write(dir, "MaxPt0007_part", "ours");
    Write(dir, "MaxPt0007", "theirs", c.present);
    const auto before = Contents(dir);
    const bool done = CommitShapefile(dir / "MaxPt0007_part.shp", dir / "MaxPt0007.shp");
    EXPECT_EQ(done, c.committed);
    std::map<std::string, std::string> expected;
    if (c.committed) {
      for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        expected[std::string("MaxPt0007") + ext] = "ours";
    } else {
      // Nothing of the other shapefile moved or went; the working files stay the caller's.
      expected = before;
    }
    EXPECT_EQ(Contents(dir), expected);
  }
}

// A link planted at one of the final names stops the commit before anything moves, and what it
// points at is left as it was.
TEST(ShapefileFiles, ALinkAtAFinalNameIsNotReplacedOrFollowed) {
  test::ScratchDir dir;
  Write(dir, "loscov0000_part", "ours");
  std::ofstream(dir / "elsewhere.txt") << "the user's";
  fs::create_symlink(dir / "elsewhere.txt", dir / "loscov0000.dbf");
  EXPECT_FALSE(CommitShapefile(dir / "loscov0000_part.shp", dir / "loscov0000.shp"));
  EXPECT_TRUE(fs::is_symlink(dir / "loscov0000.dbf"));
  EXPECT_EQ(Contents(dir)["elsewhere.txt"], "the user's");
  EXPECT_FALSE(fs::exists(dir / "loscov0000.shp"));
  EXPECT_TRUE(fs::exists(dir / "loscov0000_part.shp"));
}

}  // namespace
}  // namespace velk::host::analysis

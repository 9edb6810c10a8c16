// Another user of a shared folder plants links, over and over while we write, at every name a
// writer could use beside its output and at the claims of numbered names: the user's own file
// elsewhere stays as it was, and every output is whole and a file of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/com/file_io.h"
#include "platform/com/text.h"
#include "platform/host/data/numbered_names.h"
#include "tests/fixtures/other_user.h"
#include "tests/fixtures/tool_output.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names a writer of leaf could use beside it.
std::vector<std::string> NamesBeside(const std::string& leaf) {
  return {leaf + ".part", "." + leaf + ".part", leaf + ".partial",
          leaf + ".tmp",  leaf + "~",           "." + leaf + ".tmp"};
}

constexpr int kNumbers = 6;

TEST(LinksPlantedByAnotherUser, NoWriteReachesTheUsersFileAndEveryOutputIsWhole) {
  const std::string why = test::OtherUserUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  test::ScratchDir dir, home;
  const std::string victim = home / "thesis.txt";
  const std::string words = "the user's own words";
  std::ofstream(victim, std::ios::binary) << words;
  const std::vector<std::string> folders = test::MakeSharedFolders(dir.path());
  ASSERT_EQ(folders.size(), 2u);
  for (const std::string& shared : folders) {
    SCOPED_TRACE(shared);
    std::vector<std::string> names = NamesBeside("out.txt");
    for (int n = 0; n < kNumbers; ++n) {
      char stem[16];
      std::snprintf(stem, sizeof stem, "num%04d", n);
      names.push_back(std::string(stem) + ".claim");
      for (const std::string& name : NamesBeside(std::string(stem) + ".txt")) names.push_back(name);
    }
    test::LinkPlanter planter(shared, names, victim);
    std::vector<std::string> numbered;
    std::string last;
    for (int round = 0; round < 40; ++round) {
      last = std::string(50000 + round, static_cast<char>('a' + round % 26));
      ASSERT_EQ(WriteFileAtomically(shared + "/out.txt", last), 0) << "round " << round;
      if (numbered.size() < static_cast<std::size_t>(kNumbers) / 2) {
        // A numbered output: its name claimed, then written beside and renamed over it.
        const host::NumberedClaim claimed =
            host::ClaimFirstFreeNumberedName(FromUtf8(shared), L"num", L".txt");
        const std::string path = shared + "/" + ToUtf8(claimed.name);
        NewFileBeside file(path);
        ASSERT_EQ(file.Open(), 0);
        ASSERT_EQ(file.Write(path), 0);
        ASSERT_EQ(file.Commit(), 0);
        numbered.push_back(path);
      }
    }
    const long planted = planter.Stop();
    EXPECT_GT(planted, 0) << "the other user planted nothing: the test proves nothing";
    EXPECT_EQ(Contents(victim), words) << "the user's file was written through a link";
    EXPECT_FALSE(fs::is_symlink(shared + "/out.txt"));
    EXPECT_EQ(Contents(shared + "/out.txt"), last);
    for (const std::string& path : numbered) {
      EXPECT_FALSE(fs::is_symlink(path)) << path;
      EXPECT_EQ(Contents(path), path);
    }
    // Nothing of ours is left beside the outputs: only the outputs and what was planted.
    for (const auto& e : fs::directory_iterator(shared)) {
      const std::string name = e.path().filename();
      if (fs::is_symlink(e.symlink_status())) continue;
      const bool output = name == "out.txt" || std::find(numbered.begin(), numbered.end(),
                                                         e.path().string()) != numbered.end();
      EXPECT_TRUE(output) << name << " was left beside the outputs";
    }
  }
}

}  // namespace
}  // namespace velk

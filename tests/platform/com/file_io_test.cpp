// A new file beside an output in a folder others can write: links planted at the names a writer
// might use, or put at its working name while it writes, never lead it into another file; a
// failed or abandoned write leaves the output as it was and nothing beside it.
#include "platform/com/file_io.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/fixtures/small_tmpfs.h"
#include "tests/fixtures/tool_output.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::SmallTmpfs;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The one name in the folder that is not among those given.
std::string NewName(const std::string& folder, const std::set<std::string>& known) {
  std::string found;
  for (const std::string& n : Names(folder))
    if (!known.count(n)) found = n;
  return found;
}

// Links at every name a writer beside out.txt has used, and a few guesses, all to the user's
// own file elsewhere.
const char* const kPlantedNames[] = {"out.txt.tmp",
                                     "out.txt.part",
                                     ".out.txt.part",
                                     "out.txt.partial",
                                     "out.txt~",
                                     ".out.txt.tmp",
                                     ".out.txt.aaaaaaaaaaaa.part"};

TEST(NewFileBeside, LinksPlantedBesideTheOutputAreNeitherFollowedNorMoved) {
  ScratchDir shared, home;
  const std::string victim = home / "thesis.txt";
  Put(victim, "the user's own words");
  const std::string out = shared / "out.txt";
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over an older output" : "a new output");
    fs::remove(out);
    if (existed) Put(out, "older");
    for (const char* name : kPlantedNames) {
      fs::remove(shared / name);
      fs::create_symlink(victim, shared / name);
    }
    const std::string text(100000, 'x');
    ASSERT_EQ(WriteFileAtomically(out, text), 0);
    EXPECT_EQ(Contents(victim), "the user's own words");
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(Contents(out), text);
    std::set<std::string> expected{"out.txt"};
    for (const char* name : kPlantedNames) {
      expected.insert(name);
      EXPECT_TRUE(fs::is_symlink(shared / name)) << name;
      EXPECT_EQ(fs::read_symlink(shared / name), victim) << name;
    }
    EXPECT_EQ(Names(shared.path()), expected) << "something was left beside the output";
  }
}

// While the writer writes, another user looks for its file in the folder. Where the file system
// makes files unnamed, there is nothing to see; else they swap a link in at the working name:
// the writer keeps writing its own file (a library opening it by name too), refuses to move what
// it finds there, and the older output stays.
TEST(NewFileBeside, NothingSwappedInAtTheWorkingNameIsMovedOverTheOutput) {
  ScratchDir shared, home;
  const std::string victim = home / "thesis.txt";
  Put(victim, "the user's own words");
  const std::string out = shared / "out.txt";
  Put(out, "older");
  NewFileBeside file(out);
  ASSERT_EQ(file.Open(), 0);
  ASSERT_EQ(file.Write("first half "), 0);
  const std::string working = NewName(shared.path(), {"out.txt"});
  if (!working.empty()) {
    ASSERT_EQ(::unlink((shared / working).c_str()), 0);
    fs::create_symlink(victim, shared / working);
  }
  std::FILE* f = std::fopen(file.OpenedPath().c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("second half", f);
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(Contents(victim), "the user's own words");
  if (working.empty()) {
    ASSERT_EQ(file.Commit(), 0);
    EXPECT_EQ(Contents(out), "first half second half");
    EXPECT_EQ(Names(shared.path()), std::set<std::string>{"out.txt"});
    return;
  }
  EXPECT_EQ(file.Commit(), EEXIST);
  EXPECT_EQ(Contents(victim), "the user's own words");
  EXPECT_EQ(Contents(out), "older");
  EXPECT_FALSE(fs::is_symlink(out));
  EXPECT_TRUE(fs::is_symlink(shared / working)) << "what was planted is not the writer's";
}

// A writer killed half-way leaves the older output, and nothing beside it where the file system
// makes files unnamed.
TEST(NewFileBeside, AWriterKilledHalfWayLeavesTheOlderOutput) {
  ScratchDir shared;
  const std::string out = shared / "out.txt";
  Put(out, "older");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NewFileBeside file(out);
    if (file.Open() != 0 || file.Write(std::string(100000, 'n')) != 0) ::_exit(1);
    ::kill(::getpid(), SIGKILL);
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed before it was killed";
  EXPECT_EQ(Contents(out), "older");
  NewFileBeside probe(shared / "probe.txt");
  ASSERT_EQ(probe.Open(), 0);
  if (NewName(shared.path(), {"out.txt"}).empty()) {
    EXPECT_EQ(Names(shared.path()), std::set<std::string>{"out.txt"});
  }
}

// A library writing by name through OpenedPath (truncating, as fopen "wb" does) fills the file
// that Commit then moves over the output.
TEST(NewFileBeside, ALibraryWritingByNameReachesTheNewFile) {
  ScratchDir shared;
  const std::string out = shared / "picture.bin";
  Put(out, "older");
  NewFileBeside file(out);
  ASSERT_EQ(file.Open(), 0);
  std::FILE* f = std::fopen(file.OpenedPath().c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("the library's bytes", f);
  ASSERT_EQ(std::fclose(f), 0);
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(Contents(out), "the library's bytes");
  EXPECT_EQ(Names(shared.path()), std::set<std::string>{"picture.bin"});
}

// Written but never committed (the writer gave up), or a folder that is not there: the output
// is as it was and nothing is left beside it.
TEST(NewFileBeside, AWriteNotCommittedLeavesTheOutputAndNothingElse) {
  ScratchDir shared;
  const std::string out = shared / "out.txt";
  Put(out, "older");
  {
    NewFileBeside file(out);
    ASSERT_EQ(file.Open(), 0);
    ASSERT_EQ(file.Write(std::string(5000, 'y')), 0);
  }
  EXPECT_EQ(Contents(out), "older");
  EXPECT_EQ(Names(shared.path()), std::set<std::string>{"out.txt"});
  EXPECT_EQ(WriteFileAtomically(shared / "gone/out.txt", "text"), ENOENT);
  EXPECT_EQ(Names(shared.path()), std::set<std::string>{"out.txt"});
}

// On a full disk the write fails with the reason, the older output stays whole and the partial
// new file goes.
TEST(NewFileBeside, AFullDiskKeepsTheOlderOutput) {
  SmallTmpfs disk(256);
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  const std::string out = disk / "out.txt";
  const std::string older(50000, 'o');
  Put(out, older);
  ASSERT_TRUE(disk.Fill());
  EXPECT_EQ(WriteFileAtomically(out, std::string(300000, 'n')), ENOSPC);
  EXPECT_EQ(Contents(out), older);
  EXPECT_EQ(Names(disk.path()), (std::set<std::string>{"out.txt", "filler", "filler.tail"}));
}

}  // namespace
}  // namespace velk

// Folders and files in a scratch folder that others can write into: a link or another user's
// folder in a work folder's place is refused with the reason, and the run log never writes
// through a link planted at its name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "corvane/catalog/data/run_log.h"
#include "corvane/framework/files/owned_files.h"
#include "corvane/framework/files/last_error_record.h"
#include "corvane/framework/files/scratch_folder.h"
#include "platform/com/text.h"
#include "platform/com/unknown.h"
#include "tests/fixtures/other_user.h"
#include "tests/fixtures/tool_output.h"

namespace velk::corvane {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OwnedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring scratch = dir_.wpath();
    SetScratchFolderSources([scratch] { return std::wstring(scratch); }, [] { return std::wstring(); });
    std::ofstream(dir_ / "precious.txt") << "the user's own text";
  }
  void TearDown() override { SetScratchFolderSources(nullptr, nullptr); }
  ScratchDir dir_;
};

// What stands in a run's work folder's place: made by the other user where it is another user's.
TEST_F(OwnedFilesTest, AWorkFolderThatIsALinkOrAnotherUsersIsRefusedWithTheReason) {
  const std::string why = test::OtherUserUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(test::MakeOtherUsersFolder(dir_.path(), "theirs"));
  struct Case {
    const char* name;
    std::function<bool()> plant;
    const wchar_t* reason;
  } cases[] = {
      {"RadialLOS", [&] { return ::symlink((dir_ / "theirs").c_str(),
                                           (dir_ / "RadialLOS").c_str()) == 0; },
       L"it is a link"},
      {"Hillshade", [&] { return test::MakeOtherUsersFolder(dir_.path(), "Hillshade"); },
       L"belongs to another user"},
      // A link is refused even when it leads to a folder of the user's own.
      {"DataManagement", [&] { return fs::create_directory(dir_ / "mine") &&
                                      ::symlink((dir_ / "mine").c_str(),
                                                (dir_ / "DataManagement").c_str()) == 0; },
       L"it is a link"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.plant()) << c.name;
    try {
      ScratchWorkFolder(FromUtf8(c.name));
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ComError& e) {
      EXPECT_EQ(e.Error(), E_ACCESSDENIED) << c.name;
      const std::string text = ToUtf8(e.Description());
      EXPECT_NE(text.find(c.name), std::string::npos) << text;
      EXPECT_NE(e.Description().find(c.reason), std::wstring::npos) << text;
    }
  }
  // Nothing was made where the links lead.
  EXPECT_TRUE(fs::is_empty(dir_ / "theirs"));
  EXPECT_TRUE(fs::is_empty(dir_ / "mine"));
}

// The load command's log in "DataManagement": a link at the log's name, made by another user
// in their own folder or left in the user's, never carries the log to the file it points to.
TEST_F(OwnedFilesTest, TheRunLogNeverWritesThroughALink) {
  const std::string why = test::OtherUserUnavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string precious = dir_ / "precious.txt";
  struct Case {
    const char* label;
    bool othersFolder;  // DataManagement made by the other user, else the user's own
    bool opens;         // the log opens (as a new file of the user's)
  } cases[] = {
      {"the other user's folder", true, false},
      {"the user's own folder", false, true},
  };
  SetRunLogLevel1(true);
  SetRunLogTimeStamps(false);
  for (const Case& c : cases) {
    const std::string folder = dir_ / "DataManagement";
    fs::remove_all(folder);
    if (c.othersFolder) {
      ASSERT_TRUE(test::MakeOtherUsersFolder(dir_.path(), "DataManagement"));
      ASSERT_TRUE(test::AsOtherUser("ln -s " + test::ShellQuote(precious) + " " +
                                    test::ShellQuote(folder + "/DtedError.log")));
    } else {
      fs::create_directory(folder);
      fs::create_symlink(precious, folder + "/DtedError.log");
    }
    SetLastErrorInfo(0, Bstr(L""));
    EXPECT_EQ(OpenRunLog(FromUtf8(folder + "/DtedError.log")), c.opens) << c.label;
    LogRunMessage(L"a line of the log");
    CloseRunLog();
    EXPECT_EQ(ReadAll(precious), "the user's own text") << c.label;
    if (c.opens) {
      EXPECT_FALSE(fs::is_symlink(folder + "/DtedError.log")) << c.label;
      EXPECT_EQ(ReadAll(folder + "/DtedError.log"), "a line of the log\r\n") << c.label;
    } else {
      const Bstr message = Bstr::Attach(GetLastErrorMessage());
      EXPECT_NE(message.str().find(L"belongs to another user"), std::wstring::npos)
          << c.label << ": " << ToUtf8(message.str());
      EXPECT_NE(TakeLastErrorCode(), 0) << c.label;
    }
  }
  SetRunLogLevel1(false);
}

// A new file in a folder of the user's: created exclusively, a link at its name removed rather
// than followed; without replace an existing name is an error.
TEST_F(OwnedFilesTest, AnOwnedFileIsAlwaysNew) {
  const std::string precious = dir_ / "precious.txt";
  fs::create_symlink(precious, dir_ / "out.log");
  EXPECT_THROW(CreateOwnedFile(dir_.wpath(), L"out.log", false), ComError);
  const int fd = CreateOwnedFile(dir_.wpath(), L"out.log", true);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "new", 3), 3);
  ::close(fd);
  EXPECT_EQ(ReadAll(precious), "the user's own text");
  EXPECT_EQ(ReadAll(dir_ / "out.log"), "new");
  EXPECT_FALSE(fs::is_symlink(dir_ / "out.log"));
}

}  // namespace
}  // namespace velk::corvane

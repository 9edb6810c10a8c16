// Numbered names in a folder: the first number whose base names no entry takes, whatever
// follows a dot, over one or several prefixes; nothing is made by asking. Claims: a name held by
// a run is nobody else's until given up, runs at once never share one, and a marker whose run
// ended is given up by the next claim.
#include "platform/host/data/numbered_names.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "platform/com/text.h"
#include "tests/fixtures/tool_output.h"

namespace velk::host {
namespace {

namespace fs = std::filesystem;

TEST(NumberedNames, TheFirstNumberNoEntryOfItsBaseNamesTakes) {
  struct Case {
    std::vector<const char*> present;  // files, or folders when ending in '/'
    std::vector<std::wstring> prefixes;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {{}, {L"x"}, L"0000"},
      {{"x0000.shp", "x0001.shp"}, {L"x"}, L"0002"},
      {{"x0001.shp"}, {L"x"}, L"0000"},                    // a gap is filled
      {{"x0000.dbf"}, {L"x"}, L"0001"},                    // a shapefile's part left alone
      {{"x0000.tif.aux.xml"}, {L"x"}, L"0001"},            // a side file
      {{"x0000/"}, {L"x"}, L"0001"},                       // a folder
      {{"x00000.shp", "x0000_old.shp"}, {L"x"}, L"0000"},  // other base names
      {{"a0000.shp", "b0001.dbf"}, {L"a", L"b"}, L"0002"},
      {{"b0000.prj"}, {L"a", L"b", L"c"}, L"0001"},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    test::ScratchDir dir;
    for (std::string name : c.present) {
      if (name.back() == '/')
        fs::create_directory(dir / name.substr(0, name.size() - 1));
      else
        std::ofstream(dir / name) << "x";
    }
    const std::wstring folder = FromUtf8(dir.path());
    EXPECT_EQ(FirstFreeNumber(folder, c.prefixes), c.expected);
    EXPECT_EQ(FirstFreeNumber(folder + L"/", {c.prefixes.front()}).size(), 4u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}),
              static_cast<long>(c.present.size()));
    ++i;
  }
}

TEST(NumberedNames, ANameIsThePrefixTheNumberAndTheSuffix) {
  test::ScratchDir dir;
  std::ofstream(dir / "viz0000.tif.aux.xml") << "x";
  EXPECT_EQ(FirstFreeNumberedName(FromUtf8(dir.path()), L"viz", L".tif"), L"viz0001.tif");
  // A folder that cannot be read takes nothing.
  EXPECT_EQ(FirstFreeNumberedName(FromUtf8(dir / "missing"), L"viz", L".tif"), L"viz0000.tif");
}

std::set<std::string> Entries(const test::ScratchDir& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
  return names;
}

TEST(NumberedNames, AHeldClaimKeepsItsNumberFromOthersUntilGivenUp) {
  test::ScratchDir dir;
  const std::wstring folder = dir.wpath();
  NumberedClaim first = ClaimFirstFreeNumberedName(folder, L"MaxPt", L".shp");
  EXPECT_EQ(first.name, L"MaxPt0000.shp");
  EXPECT_TRUE(first.claim.Held());
  EXPECT_EQ(Entries(dir), std::set<std::string>{"MaxPt0000.claim"});
  // Asked or claimed meanwhile, the number is taken.
  EXPECT_EQ(FirstFreeNumberedName(folder, L"MaxPt", L".shp"), L"MaxPt0001.shp");
  NumberedClaim second = ClaimFirstFreeNumberedName(folder, L"MaxPt", L".shp");
  EXPECT_EQ(second.name, L"MaxPt0001.shp");
  // The first run writes its result and gives the claim up: the result keeps the number.
  std::ofstream(dir / "MaxPt0000.shp") << "x";
  first.claim.Release();
  EXPECT_EQ(ClaimFirstFreeNumberedName(folder, L"MaxPt", L".shp").name, L"MaxPt0002.shp");
  // A run that ends without a result leaves the number free again, and no marker.
  second.claim.Release();
  EXPECT_EQ(Entries(dir), std::set<std::string>{"MaxPt0000.shp"});
  EXPECT_EQ(ClaimFirstFreeNumberedName(folder, L"MaxPt", L".shp").name, L"MaxPt0001.shp");
  EXPECT_EQ(Entries(dir), std::set<std::string>{"MaxPt0000.shp"}) << "the claim ended with it";
}

TEST(NumberedNames, SeveralPrefixesAreClaimedTogetherOrNotAtAll) {
  test::ScratchDir dir;
  const std::wstring folder = dir.wpath();
  // Another run holds only the second prefix's name of number 0.
  NameClaim other;
  ASSERT_EQ(other.TryClaim(folder, {L"loslocstart0000"}), NameClaim::Outcome::kHeld);
  NumberedClaim run = ClaimFirstFreeNumber(folder, {L"los2dc", L"loslocstart", L"loslocend"});
  EXPECT_EQ(run.number, L"0001");
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"loslocstart0000.claim", "los2dc0001.claim",
                                                 "loslocstart0001.claim", "loslocend0001.claim"}))
      << "nothing of number 0 is left by the claim that passed it over";
  EXPECT_EQ(NameClaim().TryClaim(folder, {L"los2dc0002", L"loslocend0001"}),
            NameClaim::Outcome::kTaken);
  EXPECT_FALSE(Entries(dir).count("los2dc0002.claim"));
  // An entry of the name (a finished result) refuses a claim of it.
  std::ofstream(dir / "viz0000.tif.aux.xml") << "x";
  NameClaim refused;
  EXPECT_EQ(refused.TryClaim(folder, {L"viz0000"}), NameClaim::Outcome::kTaken);
  EXPECT_FALSE(refused.Held());
  EXPECT_FALSE(Entries(dir).count("viz0000.claim"));
}

// A marker whose run is gone (nothing holds its lock: the process was killed) is given up; one
// that a run holds, or a link planted at a marker's name, keeps its number taken and is left
// as it is.
TEST(NumberedNames, AMarkerOfAnEndedRunIsGivenUpAndALiveOneOrALinkIsNot) {
  test::ScratchDir dir;
  const std::wstring folder = dir.wpath();
  std::ofstream(dir / "x0000.claim").flush();  // left by a run that was killed
  const int live = ::open((dir / "x0001.claim").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);  // another session's run, still at work
  std::ofstream(dir / "target.txt") << "the user's";
  fs::create_symlink(dir / "target.txt", dir / "x0002.claim");
  {
    NumberedClaim a = ClaimFirstFreeNumberedName(folder, L"x", L".tif");
    EXPECT_EQ(a.name, L"x0000.tif");
    EXPECT_TRUE(a.claim.Held());
    NumberedClaim b = ClaimFirstFreeNumberedName(folder, L"x", L".tif");
    EXPECT_EQ(b.name, L"x0003.tif");
  }
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"x0001.claim", "x0002.claim", "target.txt"}));
  EXPECT_TRUE(fs::is_symlink(dir / "x0002.claim"));
  std::ifstream in(dir / "target.txt");
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "the user's");
  ::close(live);
}

TEST(NumberedNames, AFolderThatTakesNoMarkerGivesTheFreeNumberUnheld) {
  test::ScratchDir dir;
  NumberedClaim c = ClaimFirstFreeNumberedName(FromUtf8(dir / "missing"), L"viz", L".tif");
  EXPECT_EQ(c.name, L"viz0000.tif");
  EXPECT_FALSE(c.claim.Held());
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // Numbers of other widths, as the relief's "hillshd<n>".
  EXPECT_EQ(ClaimFirstFreeNumberedName(dir.wpath(), L"hillshd", L".tif", 1).name, L"hillshd0.tif");
}

// Runs at once, each choosing a name, writing its result under it and giving the claim up:
// every run gets a name of its own, and every result is there under it.
TEST(NumberedNames, RunsAtOnceNeverShareANumber) {
  test::ScratchDir dir;
  const std::wstring folder = dir.wpath();
  constexpr int kThreads = 8, kRuns = 25;
  std::vector<std::vector<std::wstring>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRuns; ++i) {
        NumberedClaim c = ClaimFirstFreeNumber(folder, {L"los2dc", L"loslocstart"}, L".shp");
        for (const char* prefix : {"los2dc", "loslocstart"})
          std::ofstream(dir / (prefix + ToUtf8(c.number) + ".shp")) << t << " " << i;
        names[t].push_back(c.number);
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::wstring> all;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kRuns; ++i) {
      EXPECT_TRUE(all.insert(names[t][i]).second) << "number " << ToUtf8(names[t][i]) << " twice";
      std::ifstream in(dir / ("los2dc" + ToUtf8(names[t][i]) + ".shp"));
      int wt = -1, wi = -1;
      in >> wt >> wi;
      EXPECT_EQ(std::make_pair(wt, wi), std::make_pair(t, i));
    }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kRuns));
  EXPECT_EQ(Entries(dir).size(), static_cast<std::size_t>(2 * kThreads * kRuns))
      << "no marker left";
}

// A lock on the folder that another program keeps (another user's, on a shared scratch folder)
// is waited for a bounded time, or until the user's Esc, and told once; then claims hold by
// their markers alone (the later ones at once): a number claimed is still no one else's, and a
// live marker is left.
TEST(NumberedNames, AFolderKeptLockedIsWaitedForBoundedThenClaimedByMarkers) {
  struct Case {
    const char* what;
    std::chrono::milliseconds bound;
    bool escape;  // the user presses Esc at the first question
  };
  const Case cases[] = {{"the wait runs out", std::chrono::milliseconds(300), false},
                        {"Esc ends a long wait", std::chrono::hours(1), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    const std::wstring folder = dir.wpath();
    // Another open of the folder: flock holds per open file, so this process is kept out too.
    const int other = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const int live = ::open((dir / "x0001.claim").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);  // another session's run, still at work
    std::vector<std::wstring> told;
    int asked = 0;
    FolderWait wait;
    wait.bound = c.bound;
    wait.waiting = [&](const std::wstring& f) { told.push_back(f); };
    wait.keepWaiting = [&] {
      ++asked;
      return !c.escape;
    };
    {
      const ScopedFolderWait scoped(wait);
      NumberedClaim a = ClaimFirstFreeNumberedName(folder, L"x", L".tif");
      EXPECT_EQ(a.name, L"x0000.tif");
      EXPECT_TRUE(a.claim.Held());
      NumberedClaim b = ClaimFirstFreeNumberedName(folder, L"x", L".tif");
      EXPECT_EQ(b.name, L"x0002.tif") << "the live marker keeps its number";
      EXPECT_TRUE(b.claim.Held());
      EXPECT_EQ(Entries(dir),
                (std::set<std::string>{"x0000.claim", "x0001.claim", "x0002.claim"}));
    }
    // Told once: the second claim knows the wait there is over.
    EXPECT_EQ(told, std::vector<std::wstring>{folder});
    EXPECT_GE(asked, 1);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"x0001.claim"}) << "the claims ended";
    ::close(live);
    ::close(other);
  }
}

}  // namespace
}  // namespace velk::host

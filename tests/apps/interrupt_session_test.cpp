// A request to end the program (SIGTERM) while a session runs: heard as the user's Esc by a run
// that listens for it, which then ends through its cancel path; a step that could not be stopped
// runs to its end and the session says so; a step that nothing can stop and that does not end
// (a read blocked on a pipe) is left once the grace is over, the program saying so and exiting
// with 128 + the signal; a second request ends it at once.
#include <signal.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "apps/trevik/session_action_table.h"
#include "apps/trevik/session_runner.h"
#include "platform/host/data/track_cancel.h"
#include "tests/fixtures/temp_root.h"

namespace trevik {
namespace {

velk::ComPtr<ITrackCancel> NewTracker() {
  velk::ComPtr<ITrackCancel> tracker;
  velk::host::CreateCancelTrackerObject(nullptr, IidOf<ITrackCancel>(), tracker.put_void());
  return tracker;
}

// A step that listens for Esc and is signalled, then finishes without asking (as a file written
// whole after the signal came).
void SignalledThenFinished(SessionContext& s, const SessionLine&) {
  auto tracker = NewTracker();
  ::raise(SIGTERM);
  s.Print(L"  written whole");
}

// A step that is signalled and then asks its tracker whether to go on.
void SignalledThenAsked(SessionContext& s, const SessionLine&) {
  auto tracker = NewTracker();
  ::raise(SIGTERM);
  VARIANT_BOOL go = VARIANT_TRUE;
  tracker->Continue(&go);
  s.Print(go ? L"  went on" : L"  stopped");
}

// A step that nothing can stop (no tracker), signalled once, then finishing at once.
void SignalledUnheardThenFinished(SessionContext& s, const SessionLine&) {
  ::raise(SIGTERM);
  s.Print(L"  written whole");
}

// A step that nothing can stop, signalled once, then waiting for ever (as on a pipe).
void SignalledUnheardThenBlocked(SessionContext&, const SessionLine&) {
  ::raise(SIGTERM);
  for (;;) ::pause();
}

// A step that listens but never asks, signalled twice (as a read blocked on a pipe).
void SignalledTwice(SessionContext&, const SessionLine&) {
  auto tracker = NewTracker();
  ::raise(SIGTERM);
  ::raise(SIGTERM);
}

const SessionActions kRegistered({{"test-signalled-then-finished", &SignalledThenFinished},
                                  {"test-signalled-then-asked", &SignalledThenAsked},
                                  {"test-signalled-unheard", &SignalledUnheardThenFinished},
                                  {"test-signalled-blocked", &SignalledUnheardThenBlocked},
                                  {"test-signalled-twice", &SignalledTwice}});

struct Played {
  int status = 0;
  std::string out, err;
};

Played Play(const std::string& script) {
  velk::test::TempRoot root;
  std::istringstream in(script);
  std::ostringstream out, err;
  Played p;
  p.status = RunSessionScript(in, "signals.session", out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(InterruptedSession, AStepThatRanToItsEndIsNotReportedCancelled) {
  for (const char* step : {"test-signalled-then-finished", "test-signalled-unheard"}) {
    SCOPED_TRACE(step);
    const Played p = Play(std::string(step) + "\n" + step + "\n");
    EXPECT_EQ(p.status, 128 + SIGTERM);
    EXPECT_NE(p.out.find("written whole"), std::string::npos) << p.out;
    EXPECT_NE(p.err.find(":1: interrupted by signal 15"), std::string::npos) << p.err;
    EXPECT_NE(p.err.find("could not be stopped and ran to its end"), std::string::npos) << p.err;
    EXPECT_EQ(p.err.find("cancelled"), std::string::npos) << p.err;
  }
}

TEST(InterruptedSession, ARunThatHeardTheSignalIsReportedCancelled) {
  const Played p = Play("test-signalled-then-asked\n");
  EXPECT_EQ(p.status, 128 + SIGTERM);
  EXPECT_NE(p.out.find("stopped"), std::string::npos) << p.out;
  EXPECT_NE(p.err.find("the run in progress was cancelled"), std::string::npos) << p.err;
}

TEST(InterruptedSessionDeathTest, AStepThatNothingCanStopAndThatNeverEndsIsLeftWithALine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Play("test-signalled-blocked\n"), testing::ExitedWithCode(128 + SIGTERM),
              "interrupted by signal 15; the step in progress could not be stopped and was left "
              "unfinished");
}

TEST(InterruptedSessionDeathTest, ASecondSignalEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Play("test-signalled-twice\n"), testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace trevik

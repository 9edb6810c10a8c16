// The thread helpers when the process cannot start another thread (its address space capped,
// as a tight memory limit does): each joins the threads it started and hands the failure to its
// caller instead of ending the process. Run in a child process with the cap set by setrlimit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <system_error>

#include "platform/com/parallel.h"
#include "tests/fixtures/memory_cap.h"

namespace velk {
namespace {

// The child's exit codes.
constexpr int kFailureReported = 0, kNoFailure = 2, kBandsLeftRunning = 3, kOtherError = 4;

TEST(ThreadStartFailure, EachHelperJoinsWhatItStartedAndReportsTheFailure) {
#ifdef VELK_UNDER_ASAN
  GTEST_SKIP() << test::kAsanCapReason;
#else
  // Many threads asked for; each started one sleeps a little, so that the failed start happens
  // while they run.
  constexpr int kThreads = 200;
  struct Case {
    const char* helper;
    std::function<int()> call;
  } cases[] = {
      {"ForEachRowBand",
       [] {
         std::atomic<int> begun{0}, ended{0};
         try {
           ForEachRowBand(kThreads * 4, kThreads, [&](int, int) {
             ++begun;
             ::usleep(20000);
             ++ended;
           });
         } catch (const std::system_error&) {
           return begun.load() == ended.load() ? kFailureReported : kBandsLeftRunning;
         } catch (...) {
           return kOtherError;
         }
         return kNoFailure;
       }},
      {"ForEachIndex",
       [] {
         std::atomic<int> begun{0}, ended{0};
         try {
           ForEachIndex(
               kThreads * 4, kThreads,
               [&](std::size_t) {
                 ++begun;
                 ::usleep(2000);
                 ++ended;
               },
               nullptr);
         } catch (const std::system_error&) {
           return begun.load() == ended.load() ? kFailureReported : kBandsLeftRunning;
         } catch (...) {
           return kOtherError;
         }
         return kNoFailure;
       }},
      {"WorkerPool",
       [] {
         try {
           WorkerPool pool(kThreads);
         } catch (const std::system_error&) {
           return kFailureReported;
         } catch (...) {
           return kOtherError;
         }
         return kNoFailure;
       }},
  };
  for (const Case& c : cases)
    EXPECT_EQ(test::InCappedChild(48u << 20, c.call), kFailureReported)
        << c.helper << " (" << -SIGABRT << ": aborted, " << kNoFailure << ": every thread started, "
        << kBandsLeftRunning << ": returned while bands ran)";
#endif
}

// Bands of rows go to threads kept for the process; when those cannot all be started, the
// caller and the ones that did start run every band, and the call succeeds.
TEST(ThreadStartFailure, KeptThreadsThatCannotStartLeaveTheBandsToTheCaller) {
#ifdef VELK_UNDER_ASAN
  GTEST_SKIP() << test::kAsanCapReason;
#else
  // A forked child starts kept threads of its own, eight megabytes of stack each.
  const int threads = static_cast<int>(WorkerThreads(0));
  EXPECT_EQ(test::InCappedChild(24u << 20,
                                [threads] {
                                  std::atomic<int> rows{0};
                                  try {
                                    ForEachRowBand(threads * 50, threads, [&](int first, int last) {
                                      ::usleep(2000);
                                      rows += last - first;
                                    });
                                  } catch (...) {
                                    return 1;
                                  }
                                  return rows.load() == threads * 50 ? 0 : 2;
                                }),
            0);
#endif
}

// A band that raises on a worker thread: the exception reaches the caller once every band has
// finished (it used to end the process).
TEST(ThreadStartFailure, ABandsExceptionReachesTheCaller) {
  std::atomic<int> ended{0};
  EXPECT_THROW(ForEachRowBand(64, 4,
                              [&](int first, int) {
                                if (first == 0) throw std::runtime_error("band 0");
                                ::usleep(10000);
                                ++ended;
                              }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 3);
}

}  // namespace
}  // namespace velk

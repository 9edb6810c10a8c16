// Bands of rows on the threads kept for the process: every row runs once and the last band on
// the calling thread; callers on several threads at once, and a band that shares out bands of
// its own, all finish; a band's exception reaches its own caller; a forked child shares out
// bands of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/com/parallel.h"
#include "tests/fixtures/memory_cap.h"

namespace velk {
namespace {

// Runs ForEachRowBand over rows on threads; true when every row ran once and the last band ran
// on the calling thread.
bool EveryRowOnceLastHere(int rows, int threads) {
  std::vector<std::atomic<int>> runs(static_cast<std::size_t>(rows));
  std::atomic<bool> lastHere{false};
  const std::thread::id caller = std::this_thread::get_id();
  ForEachRowBand(rows, threads, [&](int first, int last) {
    if (last == rows) lastHere = std::this_thread::get_id() == caller;
    for (int r = first; r < last; ++r) ++runs[static_cast<std::size_t>(r)];
  });
  for (const auto& n : runs)
    if (n.load() != 1) return false;
  return lastHere.load();
}

TEST(RowBands, EveryRowOnceAndTheLastBandOnTheCaller) {
  const int hardware = static_cast<int>(WorkerThreads(0));
  for (int threads : {2, 3, hardware, hardware + 5, 64})
    for (int rows : {1, 2, 7, 100, 1000})
      EXPECT_TRUE(EveryRowOnceLastHere(rows, threads)) << rows << " rows, " << threads;
}

TEST(RowBands, CallersOnSeveralThreadsAndBandsWithinBandsAllFinish) {
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int k = 0; k < 6; ++k)
    callers.emplace_back([&] {
      for (int round = 0; round < 50; ++round) {
        std::atomic<int> inner{0};
        ForEachRowBand(8, 4, [&](int first, int last) {
          for (int r = first; r < last; ++r)
            ForEachRowBand(10, 3, [&](int a, int b) { inner += b - a; });
        });
        if (inner.load() != 80) ++failures;
        if (!EveryRowOnceLastHere(97, 5)) ++failures;
      }
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(RowBands, ABandsExceptionReachesItsOwnCallerAfterTheOtherBands) {
  std::atomic<int> ended{0};
  std::thread other([&] {
    for (int round = 0; round < 20; ++round) EXPECT_TRUE(EveryRowOnceLastHere(500, 4));
  });
  EXPECT_THROW(ForEachRowBand(40, 4,
                              [&](int first, int) {
                                if (first == 10) throw std::runtime_error("band 1");
                                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                ++ended;
                              }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 3);
  other.join();
}

TEST(RowBands, AForkedChildSharesOutBandsOfItsOwn) {
#ifdef VELK_UNDER_ASAN
  // The child's caller then runs every band itself, which the test would take for a fault.
  GTEST_SKIP() << "under AddressSanitizer, threads a child forked from a threaded process "
                  "starts never run";
#endif
  ASSERT_TRUE(EveryRowOnceLastHere(100, 4));  // the parent's threads are running
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Bands long enough that the child's kept threads, once started, take some of them.
    std::mutex mutex;
    std::set<std::thread::id> ran;
    ForEachRowBand(4, 4, [&](int, int) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::lock_guard<std::mutex> lock(mutex);
      ran.insert(std::this_thread::get_id());
    });
    const bool shared = ran.size() > 1 || WorkerThreads(0) < 2;
    ::_exit(shared && EveryRowOnceLastHere(300, 4) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace velk

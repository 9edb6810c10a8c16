// A run's progress shared by threads: the callback is asked one call at a time with shares that
// never fall and end at the whole; once it says stop, every thread's next count says stop and
// the callback hears nothing more.
#include "platform/host/analysis/shared_progress.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace velk::host::analysis {
namespace {

// What the callback heard; stopAt: the call that says stop (0: none).
struct Listener {
  int stopAt = 0;
  std::atomic<int> inside{0};
  bool overlapped = false;
  std::vector<double> shares;
  std::function<bool(double)> callback = [this](double share) {
    overlapped = overlapped || inside.fetch_add(1) != 0;
    shares.push_back(share);
    inside.fetch_sub(1);
    return static_cast<int>(shares.size()) != stopAt;
  };
};

constexpr int kThreads = 8;
constexpr long long kSteps = 2000;  // each thread's counts in a whole run, one unit of work each

// Each thread counts up to steps units of work; tellsItself: each count asks the callback (else
// one watching thread asks while the others count). Returns the units counted before the stop.
long long RunThreads(SharedProgress& progress, bool tellsItself, long long steps = kSteps) {
  std::atomic<long long> made{0};
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (long long i = 0; i < steps; ++i) {
        ++made;
        if (!(tellsItself ? progress.Add(1.0) : progress.Count(1.0))) break;
      }
      --running;
    });
  if (!tellsItself)
    while (running.load() > 0 && progress.Report()) std::this_thread::yield();
  for (auto& t : threads) t.join();
  if (!tellsItself) progress.Report();
  return made.load();
}

TEST(SharedProgress, TellsOneCallAtATimeAndStopsEveryThread) {
  const double total = double(kThreads) * kSteps;
  for (bool tellsItself : {true, false}) {
    for (int stopAt : {0, 1, 50}) {
      const std::string label = std::string(tellsItself ? "each count tells" : "a watcher tells") +
                                ", stop at " + std::to_string(stopAt);
      Listener heard;
      heard.stopAt = stopAt;
      SharedProgress progress(heard.callback, total);
      // A run to be stopped goes on counting until it is.
      const long long steps = stopAt == 0 ? kSteps : 1000 * 1000 * 1000;
      const long long made = RunThreads(progress, tellsItself, steps);
      EXPECT_FALSE(heard.overlapped) << label;
      ASSERT_FALSE(heard.shares.empty()) << label;
      EXPECT_TRUE(std::is_sorted(heard.shares.begin(), heard.shares.end())) << label;
      EXPECT_GE(heard.shares.front(), 0.0) << label;
      EXPECT_LE(heard.shares.back(), 1.0) << label;
      if (stopAt == 0) {
        EXPECT_FALSE(progress.Stopped()) << label;
        EXPECT_EQ(made, kThreads * kSteps) << label;
        EXPECT_EQ(heard.shares.back(), 1.0) << label;
        if (tellsItself) {
          EXPECT_EQ(heard.shares.size(), static_cast<std::size_t>(made)) << label;
        }
      } else {
        EXPECT_TRUE(progress.Stopped()) << label;
        EXPECT_EQ(heard.shares.size(), static_cast<std::size_t>(stopAt)) << label;
        EXPECT_LT(made, kThreads * steps) << label;
        // Stopped for good: nothing more reaches the callback.
        EXPECT_FALSE(progress.Add(1.0)) << label;
        EXPECT_FALSE(progress.Report()) << label;
        EXPECT_EQ(heard.shares.size(), static_cast<std::size_t>(stopAt)) << label;
      }
    }
  }
}

TEST(SharedProgress, WithoutACallbackTheRunNeverStops) {
  const std::function<bool(double)> none;
  SharedProgress progress(none, 0.0);
  EXPECT_EQ(RunThreads(progress, true), kThreads * kSteps);
  EXPECT_TRUE(progress.Report());
  EXPECT_FALSE(progress.Stopped());
}

}  // namespace
}  // namespace velk::host::analysis

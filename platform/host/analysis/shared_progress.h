// The share of a run done by several threads, told to the caller's progress callback. The
// threads count the work they finish; the callback is asked one call at a time, either by a
// counting thread itself (Add) or by the one thread that waits for the others (Report), and
// hears a share that never falls. Once it says stop, every thread sees it.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

namespace velk::host::analysis {

class SharedProgress {
 public:
  // callback (none: nobody is told, the run never stops) outlives the progress; total is the
  // work of the whole run, in any unit.
  SharedProgress(const std::function<bool(double)>& callback, double total)
      : callback_(callback), total_(total > 0 ? total : 1.0) {}
  SharedProgress(const SharedProgress&) = delete;
  SharedProgress& operator=(const SharedProgress&) = delete;

  // Counts work done, without asking the callback; false once the run is to stop.
  bool Count(double work) {
    done_.fetch_add(work, std::memory_order_relaxed);
    return !Stopped();
  }
  // Tells the callback the share done now; false once the run is to stop.
  bool Report() {
    if (!callback_) return true;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (Stopped()) return false;
    const double share = std::min(1.0, done_.load(std::memory_order_relaxed) / total_);
    if (!callback_(share)) stopped_.store(true, std::memory_order_relaxed);
    return !Stopped();
  }
  // Counts work done and tells the callback.
  bool Add(double work) {
    if (!callback_) return true;
    Count(work);
    return Report();
  }
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  const std::function<bool(double)>& callback_;
  const double total_;
  std::atomic<double> done_{0.0};
  std::mutex mutex_;
  std::atomic<bool> stopped_{false};
};

}  // namespace velk::host::analysis

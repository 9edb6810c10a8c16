// How much of a shaded-relief run is done, told to the caller's callback; shared by the plain
// row kernel and the shadow sweeps.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

namespace velk::host::analysis::relief {

// The share of a run done, told to the caller's callback one call at a time; once the callback
// says stop, every thread sees it.
class RunProgress {
 public:
  RunProgress(const std::function<bool(double)>& callback, double total)
      : callback_(callback), total_(total > 0 ? total : 1.0) {}
  // Adds work done; false once the run is to stop.
  bool Add(double work) {
    if (!callback_) return true;
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ += work;
    if (!stopped_ && !callback_(std::min(1.0, done_ / total_))) stopped_ = true;
    return !stopped_;
  }
  bool Stopped() const { return stopped_; }

 private:
  const std::function<bool(double)>& callback_;
  const double total_;
  double done_ = 0.0;
  std::mutex mutex_;
  std::atomic<bool> stopped_{false};
};

// Rows worked between two progress reports of a thread.
constexpr int kRowsPerReport = 64;

}  // namespace velk::host::analysis::relief

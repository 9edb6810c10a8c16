// The project's thread helpers: how many threads a run takes, bands of rows on threads kept for
// the process, indices shared out over threads while the caller watches, and a fixed pool that
// runs batches while its starter does other work.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/base_types.h"

namespace velk {

// The threads a run asks for: requested, or every hardware thread when 0; at least one.
unsigned WorkerThreads(unsigned requested);

// The number of threads to use: requested (0: every hardware thread), at most one per
// minRowsPerThread rows and at least one.
inline int ThreadCount(unsigned requested, int rows, int minRowsPerThread = 32) {
  int n = static_cast<int>(WorkerThreads(requested));
  n = std::min(n, std::max(1, rows / std::max(1, minRowsPerThread)));
  return std::max(1, n);
}

// Joins the threads of a set; the first exception a thread's work raised (kept in error) is
// rethrown in the thread that started them.
class ThreadSet {
 public:
  ThreadSet() = default;
  ThreadSet(const ThreadSet&) = delete;
  ThreadSet& operator=(const ThreadSet&) = delete;
  ~ThreadSet() { JoinAll(); }

  void Reserve(std::size_t n) { threads_.reserve(n); }
  // Starts fn on a new thread; an exception it raises is kept, not let out of the thread. When
  // the thread cannot be started the threads already running are joined and the failure
  // (std::system_error) goes to the caller.
  template <typename Fn>
  void Start(Fn fn) {
    try {
      threads_.emplace_back([this, fn = std::move(fn)]() mutable {
        try {
          fn();
        } catch (...) {
          Keep(std::current_exception());
        }
      });
    } catch (...) {
      JoinAll();
      throw;
    }
  }
  // Keeps an exception for Finish (the first one only).
  void Keep(std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = std::move(e);
  }
  void JoinAll() {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }
  // Joins every thread, then rethrows the first exception one of them raised.
  void Finish() {
    JoinAll();
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::exception_ptr error_;
};

// Runs band(i) for every i in [0, count - 1) on the threads of a pool kept for the process and
// on the calling thread, which first runs band(count - 1) itself, then the bands no pool thread
// has taken yet; returns when every band has run, rethrowing the first exception one raised.
// False, having run nothing, when count - 1 is more than the pool holds (the caller then starts
// threads of its own). When a kept thread cannot be started, the bands go to the caller and the
// threads already kept.
bool RunOnPool(int count, const std::function<void(int)>& band);

// band(first, last) for bands covering [0, rows); the calling thread runs the last band. The
// others go to threads kept for the process when there are enough (starting a thread costs as
// much as a short band, more on a loaded or virtual machine), else each to a thread of its own.
// They may run one after another on one thread, so no band may wait for another. A thread that
// cannot be started, or a band that raises, ends the call with that exception once every band
// already started has finished.
template <typename Band>
void ForEachRowBand(int rows, int threads, Band band) {
  threads = std::max(1, std::min(threads, std::max(1, rows)));
  if (threads == 1) {
    band(0, rows);
    return;
  }
  auto bound = [&](int i) { return static_cast<int>(static_cast<long long>(rows) * i / threads); };
  if (RunOnPool(threads, [&](int i) { band(bound(i), bound(i + 1)); })) return;
  ThreadSet workers;
  workers.Reserve(static_cast<std::size_t>(threads - 1));
  for (int i = 0; i + 1 < threads; ++i)
    workers.Start([&band, first = bound(i), last = bound(i + 1)] { band(first, last); });
  try {
    band(bound(threads - 1), rows);
  } catch (...) {
    workers.Keep(std::current_exception());
  }
  workers.Finish();
}

// Runs work(i) for every i in [0, count) on up to threads threads, each taking the next index
// as it finishes one. Meanwhile the calling thread calls watch(done) about every 50 ms and once
// at the end; when it returns false no further index is started. True when every index ran and
// watch never said stop.
bool ForEachIndex(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t index)>& work,
                  const std::function<bool(std::size_t done)>& watch);

// A fixed set of worker threads that run one job over the indices of a batch while the thread
// that started it does other work (reading the next batch, writing the last one).
class WorkerPool {
 public:
  // job(worker, index): worker is the number of the thread running it, in [0, Size()).
  using Job = std::function<void(unsigned worker, std::size_t index)>;

  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned Size() const { return static_cast<unsigned>(threads_.size()); }

  // Starts job over [0, count); at most one batch runs at a time.
  void Start(std::size_t count, Job job);
  // Waits until the batch started last is done; rethrows the first exception a job raised.
  void Wait();

 private:
  void Loop(unsigned worker);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  Job job_;
  std::size_t count_ = 0;
  std::size_t next_ = 0;      // the next index to hand out
  std::size_t finished_ = 0;  // indices done
  bool running_ = false;
  bool stop_ = false;
  std::exception_ptr error_;
};

// Blocks 0 .. blocks - 1 through produce(block, slot) and then consume(block, slot), the next
// block produced on a thread of its own while the last is consumed (slot: 0 or 1, alternating,
// for the two blocks' buffers). Stops at the first failure and gives it.
HRESULT Pipelined(int blocks, const std::function<HRESULT(int, int)>& produce,
                  const std::function<HRESULT(int, int)>& consume);

}  // namespace velk

#include "platform/com/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace velk {

namespace {

// Indices handed out at a time: few enough to share out a batch evenly, many enough that the
// lock is rarely taken.
constexpr std::size_t kChunk = 64;

// Threads kept for the process that run the bands of RunOnPool beside its caller, one less than
// the hardware has. Started on first use; a process forked from one that had them starts its own.
class BandPool {
 public:
  struct Job {
    const std::function<void(int)>* band;
    int count;                 // bands 0 .. count - 2 are shared out
    std::atomic<int> next{0};  // the next band to take
    std::atomic<int> left;     // bands not yet finished
    std::mutex mutex;          // over error and the wake-up of the caller
    std::condition_variable done;
    std::exception_ptr error;

    // Takes and runs bands until none is left to take.
    void Work() {
      for (int i = next++; i < count - 1; i = next++) {
        try {
          (*band)(i);
        } catch (...) {
          std::lock_guard<std::mutex> lock(mutex);
          if (!error) error = std::current_exception();
        }
        if (--left == 0) {
          std::lock_guard<std::mutex> lock(mutex);
          done.notify_all();
        }
      }
    }
  };

  static BandPool& Instance() {
    // Never destroyed: threads blocked at the process's end are ended with it. A child of fork
    // has none of its parent's threads, and the parent's lock may have been held; it leaves the
    // parent's pool be.
    static std::mutex made;
    static BandPool* pool = nullptr;
    std::lock_guard<std::mutex> lock(made);
    if (!pool || pool->owner_ != ::getpid()) pool = new BandPool();
    return *pool;
  }

  unsigned Capacity() const { return capacity_; }

  // Offers the job to the pool's threads; starts them first when not yet running.
  void Offer(const std::shared_ptr<Job>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    try {
      while (threads_.size() < capacity_) threads_.emplace_back([this] { Loop(); });
    } catch (const std::system_error&) {
      // A thread that cannot be started (the address space capped): the caller and the threads
      // already kept run the bands.
    }
    jobs_.push_back(job);
    lock.unlock();
    wake_.notify_all();
  }

 private:
  BandPool() : owner_(::getpid()), capacity_(WorkerThreads(0) - 1) {}

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !jobs_.empty(); });
      std::shared_ptr<Job> job = jobs_.front();
      if (job->next.load() >= job->count - 1) {
        jobs_.pop_front();  // every band taken
        continue;
      }
      lock.unlock();
      job->Work();
      lock.lock();
    }
  }

  const pid_t owner_;
  const unsigned capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;
  std::vector<std::thread> threads_;
};

}  // namespace

bool RunOnPool(int count, const std::function<void(int)>& band) {
  if (count < 1) return true;
  BandPool& pool = BandPool::Instance();
  if (static_cast<unsigned>(count - 1) > pool.Capacity()) return false;
  auto job = std::make_shared<BandPool::Job>();
  job->band = &band;
  job->count = count;
  job->left = count - 1;
  pool.Offer(job);
  std::exception_ptr failure;
  try {
    band(count - 1);
  } catch (...) {
    failure = std::current_exception();
  }
  job->Work();
  {
    std::unique_lock<std::mutex> lock(job->mutex);
    job->done.wait(lock, [&] { return job->left.load() == 0; });
    if (!failure) failure = job->error;
  }
  if (failure) std::rethrow_exception(failure);
  return true;
}

unsigned WorkerThreads(unsigned requested) {
  return std::max(1u, requested ? requested : std::thread::hardware_concurrency());
}

bool ForEachIndex(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t index)>& work,
                  const std::function<bool(std::size_t done)>& watch) {
  threads = std::max(
      1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(count, 1))));
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  auto worker = [&] {
    for (;;) {
      if (stop.load()) break;
      const std::size_t i = next.fetch_add(1);
      if (i >= count) break;
      try {
        work(i);
      } catch (...) {
        stop = true;  // the first failure ends the run; Finish rethrows it
        std::lock_guard<std::mutex> lock(mutex);
        finished.notify_all();
        throw;
      }
      if (done.fetch_add(1) + 1 == count) {
        std::lock_guard<std::mutex> lock(mutex);
        finished.notify_all();
      }
    }
  };
  ThreadSet pool;
  pool.Reserve(threads);
  try {
    for (unsigned t = 0; t < threads; ++t) pool.Start(worker);
  } catch (...) {
    // A thread that cannot start: the others stop at their next index and are joined.
    stop = true;
    pool.JoinAll();
    throw;
  }
  bool keepGoing = true;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (done.load() < count && !stop.load()) {
      finished.wait_for(lock, std::chrono::milliseconds(50));
      if (keepGoing && watch && !stop.load()) {
        lock.unlock();
        keepGoing = watch(done.load());
        lock.lock();
        if (!keepGoing) {
          stop = true;
          break;
        }
      }
    }
  }
  pool.Finish();
  if (keepGoing && watch) keepGoing = watch(done.load());
  return keepGoing && done.load() == count;
}

WorkerPool::WorkerPool(unsigned threads) {
  threads = std::max(1u, threads);
  try {
    for (unsigned w = 0; w < threads; ++w) threads_.emplace_back([this, w] { Loop(w); });
  } catch (...) {
    // A thread that cannot start: the pool is not made; those already waiting are ended.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
    throw;
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::Start(std::size_t count, Job job) {
  Wait();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    count_ = count;
    next_ = 0;
    finished_ = 0;
    error_ = nullptr;
    running_ = count > 0;
  }
  wake_.notify_all();
}

void WorkerPool::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return !running_; });
  if (error_) {
    std::exception_ptr e = error_;
    error_ = nullptr;
    std::rethrow_exception(e);
  }
}

void WorkerPool::Loop(unsigned worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || (running_ && next_ < count_); });
    if (stop_) return;
    const std::size_t begin = next_, end = std::min(count_, next_ + kChunk);
    next_ = end;
    lock.unlock();
    std::exception_ptr failure;
    try {
      for (std::size_t i = begin; i < end; ++i) job_(worker, i);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !error_) error_ = failure;
    finished_ += end - begin;
    if (finished_ == count_) {
      running_ = false;
      done_.notify_all();
    }
  }
}

HRESULT Pipelined(int blocks, const std::function<HRESULT(int, int)>& produce,
                  const std::function<HRESULT(int, int)>& consume) {
  if (blocks < 1) return S_OK;
  HRESULT hr = produce(0, 0);
  for (int b = 0; b < blocks && SUCCEEDED(hr); ++b) {
    std::future<HRESULT> next;
    if (b + 1 < blocks) next = std::async(std::launch::async, produce, b + 1, (b + 1) % 2);
    hr = consume(b, b % 2);
    if (next.valid()) {
      const HRESULT produced = next.get();  // waited for even after a failure
      if (SUCCEEDED(hr)) hr = produced;
    }
  }
  return hr;
}

}  // namespace velk

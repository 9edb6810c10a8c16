// Scratch vectors a run borrows and gives back for the next run: the pages a run's buffers
// fault in stay mapped, so the next run over a grid of the same size does not fault them in
// again (on a virtual machine a page fault can cost more than the work on its cells). The
// shelf keeps at most kKeptBytes between runs; what does not fit is freed.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace velk::host::analysis {

template <typename T>
class ScratchShelf {
 public:
  static constexpr std::size_t kKeptBytes = std::size_t{64} << 20;

  // A vector from the shelf (empty, with the capacity it had), or a new one.
  static std::vector<T> Take() {
    Shelf& s = TheShelf();
    // A run never waits on the shelf; in a forked child whose parent held the lock, nothing
    // is reused.
    std::unique_lock<std::mutex> lock(s.m, std::try_to_lock);
    if (!lock || s.kept.empty()) return {};
    std::vector<T> v = std::move(s.kept.back());
    s.kept.pop_back();
    s.bytes -= v.capacity() * sizeof(T);
    return v;
  }

  // Puts v back on the shelf while it fits, else frees it.
  static void Give(std::vector<T>&& v) {
    if (v.capacity() == 0) return;
    Shelf& s = TheShelf();
    std::unique_lock<std::mutex> lock(s.m, std::try_to_lock);
    const std::size_t bytes = v.capacity() * sizeof(T);
    if (!lock || s.bytes + bytes > kKeptBytes) return;
    v.clear();
    s.bytes += bytes;
    s.kept.push_back(std::move(v));
  }

 private:
  struct Shelf {
    std::mutex m;
    std::vector<std::vector<T>> kept;
    std::size_t bytes = 0;
  };
  static Shelf& TheShelf() {
    static Shelf* shelf = new Shelf;  // never destroyed: runs may end after static destruction
    return *shelf;
  }
};

// A vector borrowed from the shelf for as long as this lives.
template <typename T>
class Scratch {
 public:
  Scratch() : v_(ScratchShelf<T>::Take()) {}
  ~Scratch() { ScratchShelf<T>::Give(std::move(v_)); }
  Scratch(Scratch&& other) noexcept : v_(std::move(other.v_)) { other.v_ = {}; }
  Scratch& operator=(Scratch&&) = delete;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::vector<T>& operator*() { return v_; }
  const std::vector<T>& operator*() const { return v_; }
  std::vector<T>* operator->() { return &v_; }
  const std::vector<T>* operator->() const { return &v_; }

 private:
  std::vector<T> v_;
};

}  // namespace velk::host::analysis

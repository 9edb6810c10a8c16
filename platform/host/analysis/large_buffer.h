// A large buffer of cells left unset, backed by huge pages where the system offers them: a grid
// of tens of megabytes then costs a few hundred page faults instead of tens of thousands, and the
// threads that fill it first touch their own parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace velk::host::analysis {

// Asks the system to back the whole large pages within a buffer with large pages where it can
// (a hint only): touching a grid's small pages one by one for the first time can cost more than
// the work on it.
inline void PreferLargePages(void* buffer, std::size_t bytes) {
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  const auto from = (reinterpret_cast<std::uintptr_t>(buffer) + kLarge - 1) & ~(kLarge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) & ~(kLarge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// An allocator for vectors of plain cells: resize leaves the new cells as the memory gives them
// (no pass writing tens of megabytes first), and a large block prefers large pages. Unset cells
// are all written before they are read; zeroed cells come zero from the system's fresh pages
// (calloc), so a grid of counts is touched first by whoever writes its cells.
enum class FreshCells { kUnset, kZeroed };

template <typename T, FreshCells kFresh = FreshCells::kUnset>
struct CellsAllocator {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = CellsAllocator<U, kFresh>;
  };
  CellsAllocator() = default;
  template <typename U>
  explicit CellsAllocator(const CellsAllocator<U, kFresh>&) noexcept {}
  T* allocate(std::size_t n) {
    T* p = nullptr;
    if constexpr (kFresh == FreshCells::kZeroed) {
      p = static_cast<T*>(std::calloc(n, sizeof(T)));
      if (!p) throw std::bad_alloc();
    } else {
      p = std::allocator<T>().allocate(n);
    }
    PreferLargePages(p, n * sizeof(T));
    return p;
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if constexpr (kFresh == FreshCells::kZeroed)
      std::free(p);
    else
      std::allocator<T>().deallocate(p, n);
  }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const CellsAllocator<U, kFresh>&) const noexcept {
    return true;
  }
};

template <typename T>
using UnsetCellsAllocator = CellsAllocator<T, FreshCells::kUnset>;
template <typename T>
using ZeroCellsAllocator = CellsAllocator<T, FreshCells::kZeroed>;

template <typename T>
class LargeBuffer {
 public:
  explicit LargeBuffer(std::size_t count) : count_(count) {
    const std::size_t bytes = (count * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
    if (bytes == 0) return;
    data_ = static_cast<T*>(std::aligned_alloc(kHugePage, bytes));
    if (!data_) throw std::bad_alloc();
    PreferLargePages(data_, bytes);
  }
  ~LargeBuffer() { std::free(data_); }
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  T* get() const { return data_; }
  std::size_t size() const { return count_; }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  T* data_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace velk::host::analysis

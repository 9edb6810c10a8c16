// Sets that stay small when a catalog load holds many keys (the files a catalog holds, the
// frames a load has listed): sorted storage, with the latest keys in a small tree merged into it
// from time to time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace velk::productline {

// A sorted vector (a few bytes a key beyond the key itself, against a tree node's 32 or more).
template <typename Key>
class CompactSet {
 public:
  bool Contains(const Key& key) const {
    return std::binary_search(sorted_.begin(), sorted_.end(), key) || recent_.count(key) != 0;
  }
  // True when the key is new, and from then on held.
  bool Insert(const Key& key) {
    if (std::binary_search(sorted_.begin(), sorted_.end(), key) || !recent_.insert(key).second)
      return false;
    if (recent_.size() >= kRecent) Merge();
    return true;
  }
  std::size_t Size() const { return sorted_.size() + recent_.size(); }

 private:
  static constexpr std::size_t kRecent = 4096;
  void Merge() {
    const auto middle = static_cast<std::ptrdiff_t>(sorted_.size());
    sorted_.insert(sorted_.end(), recent_.begin(), recent_.end());
    std::inplace_merge(sorted_.begin(), sorted_.begin() + middle, sorted_.end());
    recent_.clear();
  }
  std::vector<Key> sorted_;
  std::set<Key> recent_;
};

// Paths, exactly, in sorted blocks where each path keeps only what differs from the one before
// it (the frames of a product share long folder names, so a path costs about its last few
// characters). Blocks are found by their first path, held whole.
class PathSet {
 public:
  bool Contains(const std::string& path) const;
  // True when the path is new, and from then on held.
  bool Insert(const std::string& path);
  std::size_t Size() const { return stored_ + recent_.size(); }

 private:
  static constexpr std::size_t kRecent = 4096;
  static constexpr std::size_t kBlock = 32;  // paths a block
  bool Stored(const std::string& path) const;
  void Merge();
  std::vector<std::string> heads_;   // each block's first path
  std::vector<std::string> blocks_;  // each block's other paths, each as (shared, length, tail)
  std::size_t stored_ = 0;
  std::set<std::string> recent_;
};

}  // namespace velk::productline

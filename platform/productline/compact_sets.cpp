/*
 * Keeps a set of paths sorted and compact. Each block of up to kBlock paths holds its first path
 * whole in heads_, and the paths after it as varint (shared, length) pairs plus the tail that
 * differs. New paths wait in recent_ until there are kRecent of them. Merge then rewrites every
 * block in order. A lookup searches the heads to find one block and scans only that block.
 */
#include "platform/productline/compact_sets.h"

#include <utility>

namespace velk::productline {

namespace {

// Writes n seven bits at a time, low bits first, with the high bit set on every byte but the last.
// For example, 300 becomes 0xAC 0x02.
void PutNumber(std::string& out, std::size_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<char>((n & 0x7f) | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

// Reads back what PutNumber wrote, starting at at and leaving at just past it.
std::size_t TakeNumber(const std::string& in, std::size_t& at) {
  std::size_t n = 0;
  for (int shift = 0; at < in.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    n |= static_cast<std::size_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return n;
}

// Walks a block's paths in order, starting from its head.
class BlockPaths {
 public:
  BlockPaths(const std::string& head, const std::string& block) : block_(block), path_(head) {}
  const std::string& Path() const { return path_; }
  // The next path of the block; false past its last.
  bool Next() {
    if (at_ >= block_.size()) return false;
    const std::size_t shared = TakeNumber(block_, at_);
    const std::size_t length = TakeNumber(block_, at_);
    // Rebuilds the path from the one before it. From "a/b/c1", the entry (4, 2, "d2") gives
    // "a/b/d2".
    path_.resize(shared);
    path_.append(block_, at_, length);
    at_ += length;
    return true;
  }

 private:
  // Holds a reference, so the block must outlive this walker.
  const std::string& block_;
  std::string path_;
  std::size_t at_ = 0;
};

// Builds blocks from paths given in ascending order.
class BlockWriter {
 public:
  BlockWriter(std::vector<std::string>& heads, std::vector<std::string>& blocks,
              std::size_t blockSize)
      : heads_(heads), blocks_(blocks), blockSize_(blockSize) {}
  void Add(const std::string& path) {
    // The first path of a new block is stored whole as its head, with an empty block string.
    if (inBlock_ == 0 || inBlock_ == blockSize_) {
      heads_.push_back(path);
      blocks_.emplace_back();
      inBlock_ = 1;
    } else {
      const std::string& before = last_;
      std::size_t shared = 0;
      const std::size_t most = std::min(before.size(), path.size());
      while (shared < most && before[shared] == path[shared]) ++shared;
      std::string& block = blocks_.back();
      PutNumber(block, shared);
      PutNumber(block, path.size() - shared);
      block.append(path, shared, std::string::npos);
      ++inBlock_;
    }
    last_ = path;
  }

 private:
  std::vector<std::string>& heads_;
  std::vector<std::string>& blocks_;
  std::size_t blockSize_;
  std::size_t inBlock_ = 0;
  std::string last_;
};

}  // namespace

bool PathSet::Stored(const std::string& path) const {
  // The last block whose head is not after the path.
  const auto after = std::upper_bound(heads_.begin(), heads_.end(), path);
  // A path before every head, or a set with no blocks, cannot be stored.
  if (after == heads_.begin()) return false;
  const auto block = static_cast<std::size_t>(after - heads_.begin()) - 1;
  BlockPaths paths(heads_[block], blocks_[block]);
  do {
    if (paths.Path() == path) return true;
    // Paths ascend within a block, so passing the path means it is absent.
    if (path < paths.Path()) return false;
  } while (paths.Next());
  return false;
}

bool PathSet::Contains(const std::string& path) const {
  return recent_.count(path) != 0 || Stored(path);
}

bool PathSet::Insert(const std::string& path) {
  // Checking Stored first keeps any path out of both places at once, so stored_ counts each path
  // once.
  if (Stored(path) || !recent_.insert(path).second) return false;
  if (recent_.size() >= kRecent) Merge();
  return true;
}

// The stored paths and the recent ones merged in order into new blocks.
void PathSet::Merge() {
  std::vector<std::string> heads, blocks;
  heads.reserve((stored_ + recent_.size()) / kBlock + 1);
  blocks.reserve(heads.capacity());
  BlockWriter out(heads, blocks, kBlock);
  auto next = recent_.begin();
  for (std::size_t b = 0; b < heads_.size(); ++b) {
    BlockPaths paths(heads_[b], blocks_[b]);
    do {
      // Never equal to the stored path, because Insert refuses stored paths.
      for (; next != recent_.end() && *next < paths.Path(); ++next) out.Add(*next);
      out.Add(paths.Path());
    } while (paths.Next());
    // The old block is no longer needed once copied.
    std::string().swap(blocks_[b]);
  }
  for (; next != recent_.end(); ++next) out.Add(*next);
  stored_ += recent_.size();
  recent_.clear();
  heads_ = std::move(heads);
  blocks_ = std::move(blocks);
}

}  // namespace velk::productline

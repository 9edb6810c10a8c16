// GDAL's block cache (one for the process) held down for a piece of work: while any limit
// lives, the cache is the least of the limits and the size it had before the first; when the last
// ends, the size it had comes back. Limits may overlap in any order (two copies on two threads,
// the first to start ending first), and none raises the cache.
#pragma once

#include <cstdint>

namespace velk::host {

class GdalCacheLimit {
 public:
  explicit GdalCacheLimit(std::int64_t bytes);
  ~GdalCacheLimit();
  GdalCacheLimit(const GdalCacheLimit&) = delete;
  GdalCacheLimit& operator=(const GdalCacheLimit&) = delete;

 private:
  std::int64_t bytes_;
};

}  // namespace velk::host

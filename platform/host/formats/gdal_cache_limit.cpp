/*
 * Keeps one set of active limits for the process, guarded by a mutex. The first limit records
 * GDAL's cache size. Every change sets the cache to the lesser of that size and the smallest
 * active limit, and the last limit to end restores the recorded size.
 */
#include "platform/host/formats/gdal_cache_limit.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <set>

#include <gdal.h>

namespace velk::host {

namespace {

struct Limits {
  std::mutex mutex;
  std::multiset<std::int64_t> active;
  GIntBig before = 0;  // the cache's size when the first of the active limits began
};

Limits& TheLimits() {
  static Limits limits;
  return limits;
}

void Apply(const Limits& l) { GDALSetCacheMax64(std::min<GIntBig>(l.before, *l.active.begin())); }

}  // namespace

GdalCacheLimit::GdalCacheLimit(std::int64_t bytes) : bytes_(bytes) {
  Limits& l = TheLimits();
  const std::lock_guard<std::mutex> lock(l.mutex);
  if (l.active.empty()) l.before = GDALGetCacheMax64();
  l.active.insert(bytes_);
  Apply(l);
}

GdalCacheLimit::~GdalCacheLimit() {
  Limits& l = TheLimits();
  const std::lock_guard<std::mutex> lock(l.mutex);
  // find and erase remove a single copy, so equal limits held at once are each counted.
  l.active.erase(l.active.find(bytes_));
  if (l.active.empty())
    GDALSetCacheMax64(l.before);
  else
    Apply(l);
}

}  // namespace velk::host

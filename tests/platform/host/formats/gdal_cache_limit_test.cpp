// GDAL's process-wide block cache held down by limits that overlap in any order.
#include "platform/host/formats/gdal_cache_limit.h"

#include <memory>
#include <thread>
#include <vector>

#include <gdal.h>
#include <gtest/gtest.h>

namespace {

using velk::host::GdalCacheLimit;

// One mebibyte (1 << 20 = 1048576 bytes); every size in these tests is a multiple of it, so 100 *
// kMiB is 104857600.
constexpr GIntBig kMiB = GIntBig(1) << 20;

class GdalCacheLimitTest : public ::testing::Test {
 protected:
  // The cache size is process-wide, so each test saves it and starts from 512 MiB, a size above
  // every limit below but the 1024 MiB one; TearDown puts the saved size back for the tests that
  // follow.
  void SetUp() override {
    saved_ = GDALGetCacheMax64();
    GDALSetCacheMax64(512 * kMiB);
  }
  void TearDown() override { GDALSetCacheMax64(saved_); }

 private:
  GIntBig saved_ = 0;
};

TEST_F(GdalCacheLimitTest, TheLeastLimitHoldsAndTheSizeBeforeComesBackWhenTheLastEnds) {
  auto first = std::make_unique<GdalCacheLimit>(100 * kMiB);
  EXPECT_EQ(GDALGetCacheMax64(), 100 * kMiB);
  auto second = std::make_unique<GdalCacheLimit>(200 * kMiB);
  EXPECT_EQ(GDALGetCacheMax64(), 100 * kMiB) << "a second, larger limit raised the cache";
  // The first ends before the second: the second's limit holds, not the size before the first.
  first.reset();
  EXPECT_EQ(GDALGetCacheMax64(), 200 * kMiB);
  // With no limit left, the 512 MiB set in SetUp comes back.
  second.reset();
  EXPECT_EQ(GDALGetCacheMax64(), 512 * kMiB);
  {
    const GdalCacheLimit above(1024 * kMiB);
    EXPECT_EQ(GDALGetCacheMax64(), 512 * kMiB) << "a limit above the cache raised it";
  }
  EXPECT_EQ(GDALGetCacheMax64(), 512 * kMiB);
}

TEST_F(GdalCacheLimitTest, LimitsOnManyThreadsLeaveTheCacheAsItWas) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        // Each limit is 16 to 79 MiB ((t * 7 + i) % 64 is 0 to 63), so whichever limits overlap,
        // the least is at most 79 MiB and the check against 80 holds.
        const GdalCacheLimit limit((16 + (t * 7 + i) % 64) * kMiB);
        EXPECT_LE(GDALGetCacheMax64(), 80 * kMiB);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(GDALGetCacheMax64(), 512 * kMiB);
}

}  // namespace

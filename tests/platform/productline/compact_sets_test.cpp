// The path set a catalog load keeps answers as a plain set of strings does, through many merges
// of its recent paths into the stored blocks: paths that share long folders, that are prefixes of
// one another, that differ only in their last byte or in bytes past ASCII.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/productline/compact_sets.h"

namespace {

using velk::productline::PathSet;

std::vector<std::string> Paths() {
  std::vector<std::string> paths = {"",
                                    "/",
                                    "/a",
                                    "/a/",
                                    "/a/b",
                                    "/a/b/c",
                                    "/a/bc",
                                    "\xc3\xa9t\xc3\xa9",
                                    std::string(300, 'x'),
                                    std::string(301, 'x')};
  for (int folder = 0; folder < 12; ++folder)
    for (int frame = 0; frame < 2000; ++frame) {
      char name[64];
      std::snprintf(name, sizeof name, "/data/CADRG/ONC%d/%07dA.ON2", folder, frame * 7 % 2003);
      paths.emplace_back(name);
    }
  return paths;
}

TEST(PathSet, AnswersAsASetOfStringsDoesThroughManyMerges) {
  std::vector<std::string> paths = Paths();
  std::mt19937 random(7);
  std::shuffle(paths.begin(), paths.end(), random);
  // Half are inserted (each twice, the second time far later), the other half only asked for.
  const std::size_t half = paths.size() / 2;
  PathSet set;
  std::set<std::string> oracle;
  for (std::size_t i = 0; i < half; ++i) {
    ASSERT_EQ(set.Insert(paths[i]), oracle.insert(paths[i]).second) << paths[i];
    if (i >= 5000) {
      ASSERT_FALSE(set.Insert(paths[i - 5000])) << paths[i - 5000];
    }
  }
  EXPECT_EQ(set.Size(), oracle.size());
  for (const std::string& path : paths)
    EXPECT_EQ(set.Contains(path), oracle.count(path) != 0) << path;
  // One byte more or less than a held path is another path.
  for (std::size_t i = 0; i < half; i += 97) {
    const std::string longer = paths[i] + "0";
    EXPECT_EQ(set.Contains(longer), oracle.count(longer) != 0) << longer;
    if (!paths[i].empty()) {
      const std::string shorter = paths[i].substr(0, paths[i].size() - 1);
      EXPECT_EQ(set.Contains(shorter), oracle.count(shorter) != 0) << shorter;
    }
  }
}

}  // namespace

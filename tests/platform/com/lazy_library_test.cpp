// Libraries opened on first use: a function is found in the library named, and a library that
// cannot be opened ends the process with the loader's reason, as a missing library would at
// start-up.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/com/lazy_library.h"

namespace velk {
namespace {

TEST(LazyLibrary, FindsTheFunctionInTheLibraryNamed) {
  auto* cosine = reinterpret_cast<double (*)(double)>(LazyFunction("libm.so.6", "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_DOUBLE_EQ(cosine(M_PI), -1.0);
}

TEST(LazyLibraryDeathTest, AMissingLibraryOrFunctionEndsTheProcessWithTheReason) {
  EXPECT_EXIT(LazyFunction("libvelk-no-such-library.so.9", "f"), testing::ExitedWithCode(127),
              "libvelk-no-such-library.so.9");
  EXPECT_EXIT(LazyFunction("libm.so.6", "velk_no_such_function"), testing::ExitedWithCode(127),
              "velk_no_such_function");
}

}  // namespace
}  // namespace velk

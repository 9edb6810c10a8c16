/*
 * Checks that MakeGuidStringVariant turns a GUID into a variant holding a BSTR in braced,
 * upper-case registry form.
 */
#include <gtest/gtest.h>

#include "corvane/framework/host_queries/guid_variant.h"

namespace velk::corvane {
namespace {

TEST(MakeGuidStringVariant, RegistryFormText) {
  // The source text is lower case but the expected text is upper case, so the result is produced
  // by formatting the GUID's fields, not by echoing the literal it was built from.
  constexpr GUID g = MakeGuid("{21fb082d-2e93-4e36-a932-b6154844c732}");
  Variant v = MakeGuidStringVariant(g);
  // The type is checked first so that reading bstrVal below reads a BSTR.
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(BstrToWstring(v.bstrVal), L"{21FB082D-2E93-4E36-A932-B6154844C732}");
  EXPECT_EQ(BstrToWstring(MakeGuidStringVariant(GUID_NULL).bstrVal),
            L"{00000000-0000-0000-0000-000000000000}");
}

}  // namespace
}  // namespace velk::corvane

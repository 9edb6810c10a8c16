/*
 * Fills string-table texts with their inserts, and compares spatial references through the host's
 * IsSame.
 */
#include "corvane/framework/messages/resource_text.h"

#include "common/library_module.h"

namespace velk::corvane {

std::wstring FormatResourceText(UINT id, const std::vector<win::FormatArgument>& args) {
  std::wstring out;
  if (!win::FormatInserts(LoadResString(id), args, &out)) return {};
  return out;
}

bool SameSpatialReference(ISpatialReference* a, ISpatialReference* b) {
  // With a null on either side, the two are equal only when both are null.
  if (!a || !b) return a == b;
  VARIANT_BOOL same = VARIANT_FALSE;
  Check(a->IsSame(b, &same));
  return same != VARIANT_FALSE;
}

}  // namespace velk::corvane

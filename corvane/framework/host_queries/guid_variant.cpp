/*
 * Returns a GUID's braced text as a BSTR VARIANT, or VT_EMPTY when the text is not 38 characters
 * long or cannot be allocated.
 */
#include "corvane/framework/host_queries/guid_variant.h"

namespace velk::corvane {

Variant MakeGuidStringVariant(const GUID& guid) {
  std::wstring text = GuidToString(guid);
  if (text.size() != 38) return Variant();
  try {
    return Variant(text);
  } catch (const ComError&) {
    return Variant();  // out of memory: VT_EMPTY
  }
}

}  // namespace velk::corvane

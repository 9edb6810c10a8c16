// Writing out-parameters: the null check and the write in one step, as every getter needs.
#pragma once

#include <string_view>
#include <type_traits>

#include "platform/com/bstr.h"

namespace velk {

// E_POINTER for a null out-parameter, else writes the value (converted to the out-parameter's
// type, which alone decides T).
template <class T>
HRESULT Out(T* out, std::type_identity_t<T> value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// A new BSTR holding the text; E_OUTOFMEMORY when it cannot be made.
inline HRESULT OutText(BSTR* out, std::wstring_view text) {
  if (!out) return E_POINTER;
  *out = AllocBstr(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

inline VARIANT_BOOL ToVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace velk

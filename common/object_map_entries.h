// The entries both libraries' object maps share: a class registered from its registry script,
// no description, no component categories.
#pragma once

#include <string>

#include "platform/registry/server_module.h"

namespace velk {

// Registers or unregisters a class through the registry script with the given resource id.
template <int kScriptId>
HRESULT UpdateRegistryFromScript(ServerModule& module, bool doRegister) {
  return module.UpdateRegistryFromResource(std::to_string(kScriptId), doRegister);
}

inline const wchar_t* NoObjectDescription() { return L""; }

// A category map that lists nothing.
inline const CategoryMapEntry* NoCategories() {
  static const CategoryMapEntry map[] = {{0, nullptr}};
  return map;
}

}  // namespace velk

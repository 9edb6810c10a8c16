/*
 * Reaches the host's extensions through its extension manager, which is created anew on each call.
 * FindZelExtension walks the extensions by index, and FindExtensionByName asks the manager by
 * name. The enabled tests read the configuration state of the extension found. RequireZelSettings
 * builds on FindZelExtension, and the two names are built once as function-local statics.
 */
#include "corvane/framework/host_queries/extension_lookup.h"

#include "platform/registry/activation.h"

namespace velk::corvane {
namespace {

// Context of host object creations: in-process, handler, local and remote server.
constexpr DWORD kHostContext = 0x17;

// The host's extension manager; null when it does not answer its interface.
ComPtr<IExtensionManager> CreateManager() {
  ComPtr<IExtensionManager> manager;
  HRESULT hr = CoCreateInstance(host::CLSID_ExtensionManager, nullptr, kHostContext,
                                IidOf<IExtensionManager>(), manager.put_void());
  // Only E_NOINTERFACE counts as no manager; any other failure is thrown with its own result.
  if (hr == E_NOINTERFACE) return nullptr;
  if (FAILED(hr)) ThrowComError(hr);
  return manager;
}

bool StateIsEnabled(IUnknown* extension) {
  auto config = QueryAs<IExtensionConfig>(extension);
  if (!config) return false;
  LONG state = 0;
  // An extension with no configuration, or one whose state cannot be read, counts as disabled.
  if (FAILED(config->get_State(&state))) return false;
  return state == kExtensionEnabled;
}

}  // namespace

ComPtr<IZelSettings> RequireZelSettings() {
  ComPtr<IZelExtension> extension = FindZelExtension();
  if (!extension) ThrowComError(E_POINTER);
  ComPtr<IZelSettings> settings;
  extension->get_Settings(settings.put());
  if (!settings) ThrowComError(E_POINTER);
  return settings;
}

const Bstr& SorrelinName() {
  static const Bstr name(L"Sorrelin");
  return name;
}

const Bstr& QuentaraName() {
  static const Bstr name(L"Quentara");
  return name;
}

ComPtr<IZelExtension> FindZelExtension() {
  ComPtr<IExtensionManager> manager = CreateManager();
  if (!manager) return nullptr;
  LONG count = 0;
  // If the count cannot be read, it stays 0 and the loop finds nothing.
  manager->get_ExtensionCount(&count);
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IExtension> extension;
    manager->get_Extension(i, extension.put());
    // An empty slot is skipped instead of ending the search.
    if (!extension) continue;
    if (auto zel = QueryAs<IZelExtension>(extension.get())) return zel;
  }
  return nullptr;
}

ComPtr<IExtension> FindExtensionByName(BSTR name) {
  // The string is attached first, so it is freed on every path, including the null return and a
  // throw from CreateManager.
  Bstr owned = Bstr::Attach(name);
  ComPtr<IExtensionManager> manager = CreateManager();
  if (!manager) return nullptr;
  Variant key(owned);
  ComPtr<IExtension> extension;
  manager->FindExtension(key, extension.put());
  return extension;
}

bool IsExtensionEnabled(BSTR name) {
  // FindExtensionByName frees name, so name must not be touched after this call.
  ComPtr<IExtension> extension = FindExtensionByName(name);
  return extension && StateIsEnabled(extension.get());
}

bool IsZelExtensionEnabled() {
  ComPtr<IZelExtension> extension = FindZelExtension();
  return extension && StateIsEnabled(extension.get());
}

}  // namespace velk::corvane

/*
 * Keeps the loaded extensions in load order with their class identifiers. Load starts each
 * extension with the application before keeping it, so a failed Startup leaves it out. Lookup is
 * by index, by name without regard to case, or by a UID compared with the stored class identifier,
 * and ShutdownAll shuts them down in reverse order. One process-wide current manager, held with
 * its own reference under a mutex, is what CreateExtensionManager hands out, so creation fails
 * with E_FAIL until one is set.
 */
#include "platform/host/shell/extension_manager.h"

#include <cwctype>
#include <mutex>

#include "platform/com/out_param.h"
#include "platform/com/plain_text.h"
#include "platform/host/data/uid.h"

namespace velk::host {
namespace {

// g_lock guards g_current; g_current holds the reference taken in SetCurrentExtensionManager.
std::mutex g_lock;
IExtensionManager* g_current = nullptr;

}  // namespace

HRESULT ExtensionManager::get_ExtensionCount(LONG* count) {
  return Out(count, static_cast<LONG>(entries_.size()));
}

HRESULT ExtensionManager::get_Extension(LONG index, IExtension** extension) {
  if (!extension) return E_POINTER;
  *extension = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return E_INVALIDARG;
  return entries_[static_cast<std::size_t>(index)].extension.CopyTo(extension);
}

HRESULT ExtensionManager::get_ExtensionCLSID(LONG index, IUID** clsid) {
  if (!clsid) return E_POINTER;
  *clsid = nullptr;
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return E_INVALIDARG;
  VELK_TRY
  *clsid = MakeUid(GuidToString(entries_[static_cast<std::size_t>(index)].clsid)).Detach();
  return S_OK;
  VELK_CATCH
}

// A miss is S_OK with a null extension. For example, a VT_BSTR of "quentara" finds an extension
// named "Quentara"; a VT_I4 gives E_INVALIDARG.
HRESULT ExtensionManager::FindExtension(VARIANT nameOrId, IExtension** extension) {
  if (!extension) return E_POINTER;
  *extension = nullptr;
  VELK_TRY
  if (nameOrId.vt == VT_BSTR) {
    std::wstring wanted = BstrToWstring(nameOrId.bstrVal);
    for (auto& e : entries_) {
      Bstr name;
      if (SUCCEEDED(e.extension->get_Name(&name)) && EqualsNoCase(name.str(), wanted))
        return e.extension.CopyTo(extension);
    }
    return S_OK;
  }
  if (nameOrId.vt == VT_UNKNOWN || nameOrId.vt == VT_DISPATCH) {
    auto uid = QueryAs<IUID>(nameOrId.punkVal);
    CLSID wanted{};
    // A UID that does not read as a GUID is E_INVALIDARG, not a miss.
    if (!uid || !UidAsGuid(uid.get(), wanted)) return E_INVALIDARG;
    for (auto& e : entries_)
      if (e.clsid == wanted) return e.extension.CopyTo(extension);
    return S_OK;
  }
  return E_INVALIDARG;
  VELK_CATCH
}

HRESULT ExtensionManager::Load(IExtension* extension, const CLSID& clsid, IUnknown* application) {
  if (!extension) return E_POINTER;
  VELK_TRY
  Variant init(application);
  Check(extension->Startup(&init));
  entries_.push_back({ComPtr<IExtension>(extension), clsid});
  return S_OK;
  VELK_CATCH
}

void ExtensionManager::ShutdownAll() {
  // The entries are taken out first, so the list is empty while extensions shut down, the last
  // loaded first.
  auto entries = std::move(entries_);
  entries_.clear();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) it->extension->Shutdown();
}

void SetCurrentExtensionManager(IExtensionManager* manager) {
  IExtensionManager* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    old = g_current;
    g_current = manager;
    if (manager) manager->AddRef();
  }
  // The old manager is released outside the lock, so code run by its release can call back into
  // these functions without blocking on g_lock.
  if (old) old->Release();
}

ComPtr<IExtensionManager> CurrentExtensionManager() {
  std::lock_guard<std::mutex> lock(g_lock);
  return ComPtr<IExtensionManager>(g_current);
}

HRESULT CreateExtensionManager(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The shared manager cannot be aggregated.
  if (outer) return CLASS_E_NOAGGREGATION;
  auto manager = CurrentExtensionManager();
  if (!manager) return E_FAIL;
  return manager->QueryInterface(riid, ppv);
}

}  // namespace velk::host

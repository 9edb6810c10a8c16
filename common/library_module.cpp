/*
 * Implements the shared module over two function-local statics: the library's description and the
 * module state, whose resource and server modules are built from that description on first use.
 * The description must therefore be stored before anything calls State(), because the state is
 * built only once. ProcessAttach and ProcessDetach are guarded by the attached flag, so repeating
 * either does nothing, and the exported entry points forward to the server module.
 */
#include "common/library_module.h"

#include <clocale>

#include "platform/productline/velk_locale.h"

VELK_DEFINE_MODULE()

namespace velk {

namespace {

LibraryDescription& Description() {
  static LibraryDescription description;
  return description;
}

LONG ReadLockCount() { return ThisModule().LockCount(); }

struct ModuleState {
  ModuleState()
      : own(Description().name, Description().resources),
        server(Description().objectMap, Description().typeLibId) {}
  res::ResourceModule own;
  ServerModule server;
  bool attached = false;
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace

void AttachLibrary(const LibraryDescription& description) {
  // The assignment runs only in the static's one-time initialization, so a later description is
  // ignored, while ProcessAttach still runs and returns at once if the module is already attached.
  static const bool described = (Description() = description, true);
  (void)described;
  ProcessAttach();
}

ServerModule& Module() { return State().server; }
res::ResourceModule* ResourceInstance() { return Module().ResourceInstance(); }
res::ResourceModule* DeliverableInstance() { return Module().DeliverableInstance(); }

std::wstring LoadResString(UINT id) {
  res::ResourceModule* m = ResourceInstance();
  return m ? m->String(id) : std::wstring();
}

void ProcessAttach() {
  ModuleState& s = State();
  if (s.attached) return;
  s.attached = true;
  std::setlocale(LC_ALL, "");
  s.server.SetLockCountReader(&ReadLockCount);
  // The path is found from the address of ProcessAttach, which is code inside this library.
  s.server.SetModulePath(ModulePathOf(reinterpret_cast<const void*>(&ProcessAttach)));
  s.server.Init(&s.own);
  if (res::ResourceModule* localized = VelkLocale::LoadLocalizedRes(&s.own))
    s.server.SetResourceInstance(localized);
  if (Description().onAttach) Description().onAttach();
}

void ProcessDetach() {
  ModuleState& s = State();
  if (!s.attached) return;
  s.attached = false;
  if (Description().cleanUp) Description().cleanUp();
  // SetResourceInstance hands back the previous instance, and that instance is freed only when it
  // is not the library's own module.
  res::ResourceModule* current = s.server.SetResourceInstance(&s.own);
  if (current != &s.own) VelkLocale::FreeLocalizedRes(current);
  s.server.Term();
}

}  // namespace velk

// The six entry points (plus the registration error text for the host program).
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return velk::Module().CanUnloadNow();
}
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** ppv) {
  return velk::Module().GetClassObject(clsid, riid, ppv);
}
// These two succeed without doing anything; registration goes through the velk-prefixed exports.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() { return S_OK; }
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return S_OK; }
extern "C" __attribute__((visibility("default"))) HRESULT velkDllRegisterServer() {
  return velk::Module().RegisterServer();
}
extern "C" __attribute__((visibility("default"))) HRESULT velkDllUnregisterServer() {
  return velk::Module().UnregisterServer();
}
extern "C" __attribute__((visibility("default"))) const wchar_t* velkLastRegistrationError() {
  return velk::Module().LastError().c_str();
}

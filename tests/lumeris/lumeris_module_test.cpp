// The Lumeris module: exports, registration, factories, unloading, resources and shutdown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "interfaces/lumeris_ids.h"
#include "interfaces/zel_layer_interfaces.h"
#include "common/library_module.h"
#include "lumeris/shared_raster_helper.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/com/object.h"
#include "platform/com/text.h"
#include "platform/registry/registry.h"
#include "tests/fixtures/catalog_fixture.h"
#include "tests/fixtures/lumeris_classes.h"
#include "tests/fixtures/temp_root.h"

extern "C" {
// The module's exports are declared with C linkage so the tests can call them directly. The
// velk-prefixed pair does the registration in every test below.
HRESULT DllCanUnloadNow();
HRESULT DllGetClassObject(REFCLSID, REFIID, void**);
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
HRESULT velkDllRegisterServer();
HRESULT velkDllUnregisterServer();
}

namespace velk::test {
namespace {

using reg::Hive;

// Converts the UTF-8 texts of the expected-class table to wide strings for comparison with
// registry values.
std::wstring W(const std::string& s) { return FromUtf8(s); }

// The five layer classes EveryLayerIsMade fetches a factory for and creates one object of.
const CLSID* const kMapClsids[] = {&ids::CLSID_ZelRasterLayer, &ids::CLSID_ZelVectorLayer,
                                   &ids::CLSID_ZelDtedLayer, &ids::CLSID_ZelManagedVpfLayer,
                                   &ids::CLSID_ZelReferencedRpfLayer};

// Registration must add one CLSID key per entry of kLumerisClasses and no others. Each key is
// compared with the table entry at the same index. After unregistering, no versioned ProgID key
// may remain.
TEST(LumerisModule, ClassesRegisterInMapOrder) {
  TempRoot root;
  ASSERT_EQ(velkDllRegisterServer(), S_OK);
  std::vector<std::wstring> keys = reg::SubKeys(Hive::ClassesRoot, L"CLSID");
  ASSERT_EQ(keys.size(), std::size(kLumerisClasses));
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], W(kLumerisClasses[i].clsid));
  ASSERT_EQ(velkDllUnregisterServer(), S_OK);
  for (const ExpectedClass& c : kLumerisClasses)
    EXPECT_FALSE(reg::KeyExists(Hive::ClassesRoot, W(c.progId) + L".1")) << c.name;
}

TEST(LumerisModule, ScriptsWriteEachClassesKeys) {
  struct Keys {
    const wchar_t* typeLib;
    bool programmable;
  };
  // Per class in map order: the type library its script names and whether it is programmable.
  const Keys kKeys[] = {
      {L"{390B7FB4-6D5D-4343-82B2-34F698709DE2}", false},
      {L"{390B7FB4-6D5D-4343-82B2-34F698709DE2}", false},
      {L"{390B7FB4-6D5D-4343-82B2-34F698709DE2}", false},
      {L"{7451AC19-455A-4C0B-A015-DD3EBB2FB722}", true},
      {L"{7451AC19-455A-4C0B-A015-DD3EBB2FB722}", true},
  };
  static_assert(std::size(kKeys) == std::size(kLumerisClasses));
  TempRoot root;
  ASSERT_EQ(velkDllRegisterServer(), S_OK);
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    const ExpectedClass& c = kLumerisClasses[i];
    SCOPED_TRACE(c.name);
    const std::wstring key = L"CLSID\\" + W(c.clsid);
    const std::wstring progId = W(c.progId);
    std::wstring value;
    ASSERT_TRUE(reg::ReadString(Hive::ClassesRoot, key, L"", value));
    EXPECT_EQ(value, W(c.description));
    // Both the version-independent and the ".1" ProgID must name the class's CLSID and carry its
    // description.
    for (const std::wstring& p : {progId, progId + L".1"}) {
      ASSERT_TRUE(reg::ReadString(Hive::ClassesRoot, p + L"\\CLSID", L"", value)) << ToUtf8(p);
      EXPECT_EQ(value, W(c.clsid));
      ASSERT_TRUE(reg::ReadString(Hive::ClassesRoot, p, L"", value));
      EXPECT_EQ(value, W(c.description));
    }
    // CurVer and CLSID\ProgID point to the ".1" ProgID, while VersionIndependentProgID holds the
    // plain one.
    ASSERT_TRUE(reg::ReadString(Hive::ClassesRoot, progId + L"\\CurVer", L"", value));
    EXPECT_EQ(value, progId + L".1");
    ASSERT_TRUE(reg::ReadString(Hive::ClassesRoot, key + L"\\ProgID", L"", value));
    EXPECT_EQ(value, progId + L".1");
    ASSERT_TRUE(
        reg::ReadString(Hive::ClassesRoot, key + L"\\VersionIndependentProgID", L"", value));
    EXPECT_EQ(value, progId);
    ASSERT_TRUE(
        reg::ReadString(Hive::ClassesRoot, key + L"\\InprocServer32", L"ThreadingModel", value));
    EXPECT_EQ(value, L"Apartment");
    ASSERT_TRUE(reg::ReadString(Hive::ClassesRoot, key + L"\\InprocServer32", L"", value));
    EXPECT_TRUE(std::filesystem::path(value).is_absolute()) << ToUtf8(value);
    ASSERT_TRUE(reg::ReadString(Hive::ClassesRoot, key + L"\\TypeLib", L"", value));
    EXPECT_EQ(value, kKeys[i].typeLib);
    EXPECT_EQ(reg::KeyExists(Hive::ClassesRoot, key + L"\\Programmable"), kKeys[i].programmable);
    EXPECT_FALSE(reg::KeyExists(Hive::ClassesRoot, key + L"\\Implemented Categories"));
  }
  // The embedded type library is not registered.
  EXPECT_FALSE(reg::KeyExists(Hive::ClassesRoot, L"TypeLib"));
  ASSERT_EQ(velkDllUnregisterServer(), S_OK);
}

// Each factory must make an IZelLayer. The raw pointer is released right away, and a null output
// pointer is refused with E_POINTER.
TEST(LumerisModule, EveryLayerIsMade) {
  HostClassesScope hostClasses;  // the layers aggregate host layers
  for (const CLSID* clsid : kMapClsids) {
    SCOPED_TRACE(ToUtf8(GuidToString(*clsid)));
    ComPtr<IClassFactory> f;
    ASSERT_EQ(DllGetClassObject(*clsid, IidOf<IClassFactory>(), f.put_void()), S_OK);
    void* out = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IidOf<IZelLayer>(), &out), S_OK);
    ASSERT_NE(out, nullptr);
    static_cast<IUnknown*>(out)->Release();
    EXPECT_EQ(f->CreateInstance(nullptr, IidOf<IUnknown>(), nullptr), E_POINTER);
  }
}

TEST(LumerisModule, TextsComeFromTheLocalizedModuleWhenInstalled) {
  // The library's own table holds ids 1 and 2 only; 3 to 5 come from a localized module.
  EXPECT_EQ(velk::LoadResString(1), L"New Zel Vector Layer");
  EXPECT_EQ(velk::LoadResString(2), L"Footprint");
  for (UINT id : {3u, 4u, 5u}) EXPECT_EQ(velk::LoadResString(id), L"") << id;
  TempRoot root;
  std::filesystem::create_directories(root.path() + "/localized/Lumeris");
  // strings.txt lines are an id, a tab and the text. Here id 1 is overridden and id 3 added.
  // ProcessDetach and ProcessAttach reload the module, so the new file is picked up.
  std::ofstream(root.path() + "/localized/Lumeris/strings.txt") << "1\tNeuer Layer\n3\tRahmen\n";
  velk::ProcessDetach();
  velk::ProcessAttach();
  EXPECT_EQ(velk::LoadResString(1), L"Neuer Layer");
  EXPECT_EQ(velk::LoadResString(3), L"Rahmen");
  // While the localized module is in use, texts come from a different instance than the library,
  // yet registration still finds its scripts in the library.
  EXPECT_NE(velk::ResourceInstance(), velk::DeliverableInstance());
  // Registry scripts always come from the library itself.
  EXPECT_NE(velk::DeliverableInstance()->Find("REGISTRY", 1103), nullptr);
  ASSERT_EQ(velkDllRegisterServer(), S_OK);
  EXPECT_EQ(reg::SubKeys(Hive::ClassesRoot, L"CLSID").size(), std::size(kLumerisClasses));
  ASSERT_EQ(velkDllUnregisterServer(), S_OK);
  std::filesystem::remove_all(root.path() + "/localized");
  // Once the localized folder is gone and the module reloaded, the library's own texts return, and
  // id 3 is empty again.
  velk::ProcessDetach();
  velk::ProcessAttach();
  EXPECT_EQ(velk::LoadResString(1), L"New Zel Vector Layer");
  EXPECT_EQ(velk::LoadResString(3), L"");
  EXPECT_EQ(velk::ResourceInstance(), velk::DeliverableInstance());
}

// GetSharedRasterHelper makes the helper once and returns the same pointer later. Entries()[1] is
// checked after the vector layer's factory is fetched, so that entry is taken to be the vector
// layer's. Its factory stays cached after the caller's Release.
TEST(LumerisModule, DetachDeletesTheSharedRasterHelperAndReleasesFactories) {
  lumeris::SharedRasterHelper* helper = lumeris::GetSharedRasterHelper();
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(lumeris::GetSharedRasterHelper(), helper);  // made once and kept
  IClassFactory* f = nullptr;
  ASSERT_EQ(DllGetClassObject(ids::CLSID_ZelVectorLayer, IidOf<IClassFactory>(),
                              reinterpret_cast<void**>(&f)),
            S_OK);
  f->Release();
  ASSERT_NE(velk::Module().Entries()[1].cachedFactory, nullptr);
  // Detach deletes the helper and clears every entry's cached factory. The walk stops at the entry
  // whose clsid is null. A fresh attach does not remake the helper.
  velk::ProcessDetach();
  EXPECT_FALSE(lumeris::SharedRasterHelperExists());
  for (ObjectMapEntry* e = velk::Module().Entries(); e->clsid; ++e)
    EXPECT_EQ(e->cachedFactory, nullptr);
  velk::ProcessAttach();
  EXPECT_FALSE(lumeris::SharedRasterHelperExists());  // made again only on demand
}

}  // namespace
}  // namespace velk::test

namespace velk::test {
namespace {

// Every layer names its own class through the class-identity interface: its class identifier
// and, once registered, its versioned ProgID.
TEST(LumerisModule, EveryLayerNamesItsClass) {
  // Registration comes first because the ProgID is only found once the class is registered (as the
  // ClassIdentity test shows). Each class's IClassIdentity must report the CLSID parsed from the
  // table and the ".1" ProgID.
  HostClassesScope hostClasses;
  TempRoot root;
  ASSERT_EQ(velkDllRegisterServer(), S_OK);
  for (const ExpectedClass& c : kLumerisClasses) {
    SCOPED_TRACE(c.name);
    CLSID clsid{};
    ASSERT_TRUE(GuidFromString(W(c.clsid), clsid));
    ComPtr<IClassFactory> f;
    ASSERT_EQ(DllGetClassObject(clsid, IidOf<IClassFactory>(), f.put_void()), S_OK);
    ComPtr<IClassIdentity> identity;
    ASSERT_EQ(f->CreateInstance(nullptr, IidOf<IClassIdentity>(), identity.put_void()), S_OK);
    GUID named{};
    EXPECT_EQ(identity->GetClassIdentifier(nullptr), E_POINTER);
    ASSERT_EQ(identity->GetClassIdentifier(&named), S_OK);
    EXPECT_EQ(named, clsid);
    EXPECT_EQ(identity->get_ProgID(nullptr), E_POINTER);
    Bstr progId;
    ASSERT_EQ(identity->get_ProgID(&progId), S_OK);
    EXPECT_EQ(progId.str(), W(c.progId) + L".1");
  }
  ASSERT_EQ(velkDllUnregisterServer(), S_OK);
}

}  // namespace
}  // namespace velk::test

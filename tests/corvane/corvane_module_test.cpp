// The Corvane module: exports, registration, factories, unloading and resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/library_module.h"
#include "platform/com/object.h"
#include "interfaces/corvane_ids.h"
#include "platform/registry/registry.h"
#include "tests/fixtures/corvane_classes.h"
#include "tests/fixtures/temp_root.h"

extern "C" {
// The library's exported entry points, declared with C linkage so the tests can call them directly
// rather than through a loaded module.
HRESULT DllCanUnloadNow();
HRESULT DllGetClassObject(REFCLSID, REFIID, void**);
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
// The registration test runs this velk-prefixed pair and checks the keys it writes.
HRESULT velkDllRegisterServer();
HRESULT velkDllUnregisterServer();
}

namespace velk::test {
namespace {

using reg::Hive;


// Registration must write, under the class key, an absolute server path, the Apartment threading
// model, the Programmable key and the type library, plus a version-independent ProgID whose CurVer
// names the versioned one, which maps back to the same class. The test unregisters at the end so
// the keys do not outlast it.
TEST(CorvaneModule, ScriptsWriteTheClassKeys) {
  TempRoot root;
  ASSERT_EQ(velkDllRegisterServer(), S_OK);
  std::wstring key = L"CLSID\\{92AA5573-DE6B-4F03-8C9F-0FEAB189BF91}";
  std::wstring value;
  ASSERT_TRUE(
      reg::ReadString(Hive::ClassesRoot, key + L"\\InprocServer32", L"ThreadingModel", value));
  EXPECT_EQ(value, L"Apartment");
  ASSERT_TRUE(reg::ReadString(Hive::ClassesRoot, key + L"\\InprocServer32", L"", value));
  // The failure message narrows the wide path one character at a time, which is enough to show an
  // ASCII path.
  EXPECT_TRUE(std::filesystem::path(value).is_absolute())
      << std::string(value.begin(), value.end());
  EXPECT_TRUE(reg::KeyExists(Hive::ClassesRoot, key + L"\\Programmable"));
  ASSERT_TRUE(reg::ReadString(Hive::ClassesRoot, key + L"\\TypeLib", L"", value));
  EXPECT_EQ(value, L"{F8D82A6A-2DAB-4fb8-8F7A-BEA85F860F2C}");
  ASSERT_TRUE(reg::ReadString(Hive::ClassesRoot, L"velkTarvosUI.FlyThrough\\CurVer", L"", value));
  EXPECT_EQ(value, L"velkTarvosUI.FlyThrough.1");
  ASSERT_TRUE(reg::ReadString(Hive::ClassesRoot, L"velkTarvosUI.FlyThrough.1\\CLSID", L"", value));
  EXPECT_EQ(value, L"{92AA5573-DE6B-4F03-8C9F-0FEAB189BF91}");
  // The conversion menu's category comes from its script and from its category map.
  EXPECT_TRUE(
      reg::KeyExists(Hive::ClassesRoot,
                     L"CLSID\\{A5E1596C-E9A6-4565-9D30-1001F873D360}\\Implemented Categories\\"
                     L"{B56A7C4A-83D4-11D2-A2E9-080009B6F22B}"));
  ASSERT_EQ(velkDllUnregisterServer(), S_OK);
}



// An interface and object that exist only to be handed to the factory as a non-null outer unknown.
struct IOuterProbe : IUnknown {
  VELK_INTERFACE_ID("{5B0F3C0E-3F0B-4C55-9B4B-6A3E2F1D0C01}")
};
class OuterProbe : public ComObjectRoot<OuterProbe, IOuterProbe> {};

TEST(CorvaneModule, AddLayersOperationRefusesAggregation) {
  ComPtr<IClassFactory> f;
  ASSERT_EQ(
      DllGetClassObject(ids::CLSID_AddZelLayersOperation, IidOf<IClassFactory>(), f.put_void()),
      S_OK);
  ComPtr<IOuterProbe> outer = MakeObjectPtr<OuterProbe>();
  // The out pointer starts non-null so the next check proves that a refused CreateInstance clears
  // it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->CreateInstance(outer.get(), IidOf<IUnknown>(), &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  // A null out pointer gives E_POINTER even though the same call with an outer object is otherwise
  // refused for aggregation.
  EXPECT_EQ(f->CreateInstance(outer.get(), IidOf<IUnknown>(), nullptr), E_POINTER);
}

TEST(CorvaneModule, TextsComeFromTheLocalizedModuleWhenInstalled) {
  // With no localized folder the texts come from the library itself; an id with no string loads as
  // an empty text rather than failing.
  EXPECT_EQ(velk::LoadResString(3576), L"Error");
  EXPECT_EQ(velk::LoadResString(1), L"");  // a missing id loads as an empty text
  TempRoot root;
  std::filesystem::create_directories(root.path() + "/localized/Corvane");
  std::ofstream(root.path() + "/localized/Corvane/strings.txt") << "3576\tFehler\n";
  // Detaching and attaching again makes the module choose its resource instance anew, so the new
  // localized strings file is picked up; the test expects no change without this reload.
  velk::ProcessDetach();
  velk::ProcessAttach();
  EXPECT_EQ(velk::LoadResString(3576), L"Fehler");
  // While localized texts are in use, the resource instance differs from the deliverable, but
  // scripts are still found in the deliverable.
  EXPECT_NE(velk::ResourceInstance(), velk::DeliverableInstance());
  // Scripts (and bitmaps, cursors) always come from the library itself.
  EXPECT_NE(velk::DeliverableInstance()->Find("REGISTRY", 3134), nullptr);
  // Removing the localized folder and reloading returns both texts and the resource instance to
  // the library's own.
  std::filesystem::remove_all(root.path() + "/localized");
  velk::ProcessDetach();
  velk::ProcessAttach();
  EXPECT_EQ(velk::LoadResString(3576), L"Error");
  EXPECT_EQ(velk::ResourceInstance(), velk::DeliverableInstance());
}

}  // namespace
}  // namespace velk::test

// The module of a component library: registration order and failure handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/server_module.h"
#include "tests/fixtures/temp_root.h"

namespace velk::test {
namespace {

constexpr CLSID kFirst = MakeGuid("{11111111-0000-0000-0000-000000000001}");
constexpr CLSID kSecond = MakeGuid("{11111111-0000-0000-0000-000000000002}");
constexpr CLSID kThird = MakeGuid("{11111111-0000-0000-0000-000000000003}");
constexpr CATID kCat = MakeGuid("{22222222-0000-0000-0000-000000000001}");

// Records one entry per unregistration call to Update, in call order, and marks whether that
// class's category key was still present at that moment.
std::vector<std::wstring> g_log;
// When set, registration of kSecond fails; it is global and outlives each test, so every test sets
// it before calling RegisterServer.
bool g_failSecond = false;

// Builds the path under a class key where kCat is listed as an implemented category; the tests
// check this key's presence to see category registration.
std::wstring CategoryKey(const CLSID& c) {
  return L"CLSID\\" + GuidToString(c) + L"\\Implemented Categories\\" + GuidToString(kCat);
}

// There is one instantiation per class id, so each map entry gets its own update function.
// Registering writes the class key's default value; unregistering logs the category state and then
// deletes the whole class key.
template <const CLSID* kClsid>
HRESULT Update(ServerModule&, bool doRegister) {
  std::wstring id = GuidToString(*kClsid);
  if (doRegister) {
    // Returns before anything is written, so kSecond's key never appears in the failing test.
    if (g_failSecond && kClsid == &kSecond) return E_ACCESSDENIED;
    reg::WriteString(reg::Hive::ClassesRoot, L"CLSID\\" + id, L"", L"class");
  } else {
    // The category registration must already be gone when the keys are removed.
    g_log.push_back((reg::KeyExists(reg::Hive::ClassesRoot, CategoryKey(*kClsid))
                         ? L"category still there: "
                         : L"keys: ") +
                    id);
    reg::DeleteTree(reg::Hive::ClassesRoot, L"CLSID\\" + id);
  }
  return S_OK;
}

const CategoryMapEntry* Categories() {
  // The zero kind with a null id ends the category list.
  static const CategoryMapEntry map[] = {{kCategoryImplemented, &kCat}, {0, nullptr}};
  return map;
}

// Entries are walked in this order (First, Second, Third), and the all-null row ends the table.
ObjectMapEntry g_map[] = {
    {&kFirst, &Update<&kFirst>, &CreateClassFactory, nullptr, nullptr, 0, nullptr, &Categories,
     nullptr},
    {&kSecond, &Update<&kSecond>, &CreateClassFactory, nullptr, nullptr, 0, nullptr, &Categories,
     nullptr},
    {&kThird, &Update<&kThird>, &CreateClassFactory, nullptr, nullptr, 0, nullptr, &Categories,
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};

TEST(ServerModule, UnregistersCategoriesBeforeKeys) {
  TempRoot root;
  ServerModule module(g_map, GUID_NULL);
  g_failSecond = false;
  g_log.clear();
  ASSERT_EQ(module.RegisterServer(), S_OK);
  // The module itself writes these category keys from each entry's Categories list, since Update
  // never writes them.
  for (const CLSID* c : {&kFirst, &kSecond, &kThird})
    EXPECT_TRUE(reg::KeyExists(reg::Hive::ClassesRoot, CategoryKey(*c)));
  ASSERT_EQ(module.UnregisterServer(), S_OK);
  // Every entry reads "keys:", so each class's category key was already gone when its Update ran.
  // The entries also show map order.
  EXPECT_EQ(g_log, (std::vector<std::wstring>{L"keys: " + GuidToString(kFirst),
                                              L"keys: " + GuidToString(kSecond),
                                              L"keys: " + GuidToString(kThird)}));
}

TEST(ServerModule, RegistrationStopsAtTheFirstFailure) {
  TempRoot root;
  ServerModule module(g_map, GUID_NULL);
  g_failSecond = true;
  EXPECT_EQ(module.RegisterServer(), E_ACCESSDENIED);
  // Cleared at once so that the global flag does not leak into other tests.
  g_failSecond = false;
  // kFirst's key survives, so what was already registered is not rolled back. kThird's absence
  // shows that no entry after the failing one ran.
  EXPECT_TRUE(reg::KeyExists(reg::Hive::ClassesRoot, L"CLSID\\" + GuidToString(kFirst)));
  EXPECT_FALSE(reg::KeyExists(reg::Hive::ClassesRoot, L"CLSID\\" + GuidToString(kSecond)));
  EXPECT_FALSE(reg::KeyExists(reg::Hive::ClassesRoot, L"CLSID\\" + GuidToString(kThird)));
}

}  // namespace
}  // namespace velk::test

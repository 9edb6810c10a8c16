// The five command bars as the host reads them: kind, name, caption and items in order, the
// item-definition calls, bad positions and null pointers, and creation through the factories.
#include "corvane/framework/commands/menus_toolbars.h"

#include <gtest/gtest.h>

#include <set>

#include "corvane/framework/commands/class_catalogue.h"
#include "interfaces/corvane_ids.h"
#include "platform/host/shell/command_bar_defs.h"

// Checks the five command bars the way the host reads them. Each bar is created through the class
// factory returned by DllGetClassObject, then read with host::ReadCommandBar or queried directly
// as IMenuDef or IToolBarDef, and compared with the table in Bars(), which holds each bar's kind,
// bar name, caption and items in order. Other tests drive GetItemInfo with a recording item
// definition or a failing one, probe out-of-range positions and null out-pointers, aggregate a bar
// inside an outer object, check item ProgIDs against the class catalogue, and build a bar by hand
// on CMenuDefImpl.
extern "C" HRESULT DllGetClassObject(REFCLSID, REFIID, void**);

namespace velk::corvane {
namespace {

using host::CommandBarContents;
using host::ItemDef;

// Creates a class the way the host does: through the library's class factory.
ComPtr<IUnknown> CreateThroughFactory(const CLSID& clsid, IUnknown* outer = nullptr) {
  // The host's two steps: fetch the factory for clsid, then let it create the object. outer is
  // passed through unchanged, so a non-null outer asks for an aggregated object, and the IUnknown
  // returned is then the inner one.
  ComPtr<IClassFactory> factory;
  Check(DllGetClassObject(clsid, IidOf<IClassFactory>(), factory.put_void()));
  ComPtr<IUnknown> object;
  Check(factory->CreateInstance(outer, IidOf<IUnknown>(), object.put_void()));
  return object;
}

// The object records the order of its put calls, read back with Calls(), and the values they set,
// read back with Id(), BeginsGroup() and SubType(), so a test can see exactly what GetItemInfo did
// to it.
ComPtr<ComObject<ItemDef>> NewItemDef() {
  ComObject<ItemDef>* p = nullptr;
  Check(ComObject<ItemDef>::Create(&p));
  return ComPtr<ComObject<ItemDef>>::Attach(p);
}

// progId is compared with the item's id, and group with whether the item begins a group.
struct ExpectedItem {
  const wchar_t* progId;
  bool group;
};

// name only labels the trace. barName and caption are the strings the host reads. isMenu decides
// which of IMenuDef or IToolBarDef the bar must answer.
struct ExpectedBar {
  const char* name;
  const CLSID* clsid;
  bool isMenu;
  const wchar_t* barName;
  const wchar_t* caption;
  std::vector<ExpectedItem> items;
};

// Built once as a function-local static, so every test shares one table. Items are listed in the
// order of GetItemInfo positions starting at 0: on the main menu, for example, position 4 is
// velkTarvosUI.GeodesyCalc.
const std::vector<ExpectedBar>& Bars() {
  static const std::vector<ExpectedBar> bars = {
      {"MainMenu",
       &ids::CLSID_MainMenu,
       true,
       L"Zel Main Menu",
       L"&Tarvos",
       {{L"velkTarvosUI.Mosaic", false},
        {L"velkTarvosUI.RadialLOS", false},
        {L"velkTarvosUI.LinearLOS", false},
        {L"velkTarvosUI.Hillshade", false},
        {L"velkTarvosUI.GeodesyCalc", true},
        {L"velkTarvosUI.GeodesyRings", false},
        {L"velkTarvosUI.ConversionMenu", true},
        {L"velkTarvosUI.Options2", true}}},
      {"ConversionMenu",
       &ids::CLSID_ConversionMenu,
       true,
       L"Zel Conversion Menu",
       L"Conversion...",
       {{L"velkTarvosUI.ConvertCoords", false}, {L"velkTarvosUI.VpfExport", true}}},
      {"MainToolbar",
       &ids::CLSID_MainToolbar,
       false,
       L"ZelToolbar",
       L"Tarvos",
       {{L"velkTarvosUI.MainMenu", false},
        {L"velkTarvosUI.AddLayer", true},
        {L"velkTarvosUI.SelectedLayer", true},
        {L"velkTarvosUI.TerrainToolControl", false},
        {L"velkTarvosUI.GeodesyGraphic", true},
        {L"velkTarvosUI.CoordTool", true},
        {L"Quelmar.SelectionToolMatch", true},
        {L"Quelmar.SelectionToolRestore", false},
        {L"Quelmar.SelectionToolHide", false},
        {L"Quelmar.Weblink", true}}},
      {"MainMenuDdd",
       &ids::CLSID_MainMenuDdd,
       true,
       L"Zel Main Menu",
       L"&Tarvos",
       {{L"velkTarvosUI.Options2", true}}},
      {"MainToolbarDdd",
       &ids::CLSID_MainToolbarDdd,
       false,
       L"ZelToolbar",
       L"Tarvos",
       {{L"velkTarvosUI.MainMenuDdd", false},
        {L"velkTarvosUI.AddLayer", true},
        {L"velkTarvosUI.ThreatDome", true},
        {L"velkTarvosUI.FlyThrough", false},
        {L"velkTarvosUI.CoordTool", true}}},
  };
  return bars;
}

TEST(CommandBars, EachBarGivesItsNameCaptionAndItemsInOrder) {
  for (const ExpectedBar& want : Bars()) {
    SCOPED_TRACE(want.name);
    ComPtr<IUnknown> bar = CreateThroughFactory(*want.clsid);
    CommandBarContents got;
    ASSERT_EQ(host::ReadCommandBar(bar.get(), got), S_OK);
    EXPECT_EQ(got.isMenu, want.isMenu);
    // A bar is a menu or a toolbar, never both.
    EXPECT_EQ(static_cast<bool>(QueryAs<IMenuDef>(bar.get())), want.isMenu);
    EXPECT_EQ(static_cast<bool>(QueryAs<IToolBarDef>(bar.get())), !want.isMenu);
    EXPECT_EQ(got.name, want.barName);
    EXPECT_EQ(got.caption, want.caption);
    // Sizes must match before the loop indexes got.items, so this is an ASSERT rather than an
    // EXPECT.
    ASSERT_EQ(got.items.size(), want.items.size());
    for (std::size_t i = 0; i < want.items.size(); ++i) {
      // The position is traced 1-based so it matches reading order. No item in the table carries a
      // subtype, so each one must read 0.
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(got.items[i].id, want.items[i].progId);
      EXPECT_EQ(got.items[i].beginsGroup, want.items[i].group);
      EXPECT_EQ(got.items[i].subType, 0);
    }
  }
}

TEST(CommandBars, BarsAnswerTheirOwnInterface) {
  // Pairs each bar with its own interface. Each bar is then asked for all five, and exactly one
  // query may succeed: the one for its own IID.
  const std::pair<const CLSID*, IID> own[] = {
      {&ids::CLSID_MainMenu, IidOf<IZelMainMenu>()},
      {&ids::CLSID_ConversionMenu, IidOf<IZelConversionMenu>()},
      {&ids::CLSID_MainToolbar, IidOf<IZelMainToolbar>()},
      {&ids::CLSID_MainMenuDdd, IidOf<IZelMainMenuDdd>()},
      {&ids::CLSID_MainToolbarDdd, IidOf<IZelMainToolbarDdd>()},
  };
  for (const auto& [clsid, iid] : own) {
    ComPtr<IUnknown> bar = CreateThroughFactory(*clsid);
    int answered = 0;
    for (const auto& [other, otherIid] : own) {
      IUnknown* p = nullptr;
      // A query counts only when it succeeded and a pointer came back. Each interface it answers
      // is released at once, since only the count matters.
      if (SUCCEEDED(bar->QueryInterface(otherIid, reinterpret_cast<void**>(&p))) && p) {
        ++answered;
        EXPECT_EQ(otherIid, iid);
        p->Release();
      }
    }
    EXPECT_EQ(answered, 1);
  }
}

TEST(CommandBars, ItemInformationSetsGroupThenIdentifierThenSubtype) {
  auto menu = QueryAs<IMenuDef>(CreateThroughFactory(ids::CLSID_MainMenu).get());
  ASSERT_TRUE(menu);
  auto item = NewItemDef();
  // Position 4 is the fifth main-menu entry, velkTarvosUI.GeodesyCalc, which begins a group. The
  // recorder shows the setters called as Group, then ID, then SubType.
  ASSERT_EQ(menu->GetItemInfo(4, item.get()), S_OK);
  EXPECT_EQ(item->Calls(), (std::vector<std::wstring>{L"Group", L"ID", L"SubType"}));
  EXPECT_EQ(item->Id(), L"velkTarvosUI.GeodesyCalc");
  EXPECT_TRUE(item->BeginsGroup());
}

// An item-definition object whose subtype call fails: the bar reports that failure.
class FailingSubType : public ComObjectRoot<FailingSubType, IItemDef> {
 public:
  // Every setter fails, but SubType uses a code of its own, so the result tells which call it came
  // from.
  HRESULT put_ID(BSTR) override { return E_FAIL; }
  HRESULT put_Group(VARIANT_BOOL) override { return E_FAIL; }
  HRESULT put_SubType(LONG) override { return E_ACCESSDENIED; }
};

TEST(CommandBars, ItemInformationReturnsTheLastCallsResult) {
  auto toolbar = QueryAs<IToolBarDef>(CreateThroughFactory(ids::CLSID_MainToolbar).get());
  ASSERT_TRUE(toolbar);
  auto failing = MakeObjectPtr<FailingSubType, IItemDef>();
  // Group and ID fail with E_FAIL first. Getting E_ACCESSDENIED shows the bar goes on to call
  // SubType after those failures and reports only the last result.
  EXPECT_EQ(toolbar->GetItemInfo(0, failing.get()), E_ACCESSDENIED);
}

TEST(CommandBars, BadPositionsAndNullPointersAreRefused) {
  for (const ExpectedBar& want : Bars()) {
    SCOPED_TRACE(want.name);
    ComPtr<IUnknown> bar = CreateThroughFactory(*want.clsid);
    // The same slots for menus and toolbars; read them through whichever the bar answers.
    auto check = [&](auto* def) {
      LONG count = 0;
      ASSERT_EQ(def->get_ItemCount(&count), S_OK);
      // Valid positions run from 0 to count - 1, so -1, count, count + 1 and the largest LONG are
      // all out of range. Each must be refused before any setter runs, which the empty call record
      // then proves.
      for (LONG pos : {LONG{-1}, count, count + 1, LONG{0x7FFFFFFF}}) {
        auto item = NewItemDef();
        EXPECT_EQ(def->GetItemInfo(pos, item.get()), E_INVALIDARG) << pos;
        EXPECT_TRUE(item->Calls().empty()) << pos;
      }
      // A null out-pointer gives E_POINTER on every getter, checked here after the bad positions.
      EXPECT_EQ(def->GetItemInfo(0, nullptr), E_POINTER);
      EXPECT_EQ(def->get_ItemCount(nullptr), E_POINTER);
      EXPECT_EQ(def->get_Name(nullptr), E_POINTER);
      EXPECT_EQ(def->get_Caption(nullptr), E_POINTER);
    };
    // check is a generic lambda, so it is instantiated once for IMenuDef and once for IToolBarDef
    // with the same body.
    if (auto menu = QueryAs<IMenuDef>(bar.get()))
      check(menu.get());
    else if (auto toolbar = QueryAs<IToolBarDef>(bar.get()))
      check(toolbar.get());
    else
      FAIL() << "neither menu nor toolbar";
  }
}

TEST(CommandBars, BarsCanBeAggregated) {
  // An outer object that only forwards to the inner non-delegating unknown.
  class Outer : public ComObjectRoot<Outer, IUnknown> {};
  // outer exists before the bar and is handed to the factory. What comes back is the inner,
  // non-delegating unknown, so querying it reaches the bar's own IToolBarDef without going through
  // Outer.
  auto outer = MakeObjectPtr<Outer, IUnknown>();
  ComPtr<IUnknown> inner = CreateThroughFactory(ids::CLSID_MainToolbarDdd, outer.get());
  ASSERT_TRUE(inner);
  IToolBarDef* def = nullptr;
  ASSERT_EQ(inner->QueryInterface(IidOf<IToolBarDef>(), reinterpret_cast<void**>(&def)), S_OK);
  LONG count = 0;
  EXPECT_EQ(def->get_ItemCount(&count), S_OK);
  // Five, the length of the MainToolbarDdd list in Bars().
  EXPECT_EQ(count, 5);
  def->Release();
}

// Every item that names one of this system's own ProgIDs names a class the library registers,
// so the host can resolve it; the rest belong to other components of the product line.
TEST(CommandBars, OwnItemsNameRegisteredClasses) {
  // These three ProgIDs are not expected in the catalogue and are skipped.
  const std::set<std::wstring> others = {L"velkTarvosUI.GeodesyCalc", L"velkTarvosUI.GeodesyRings",
                                         L"velkTarvosUI.GeodesyGraphic"};
  // Walks the library's own item lists rather than the expected table above.
  for (auto items : {MainMenuItems(), ConversionMenuItems(), MainToolbarItems(), MainMenuDddItems(),
                     MainToolbarDddItems()}) {
    for (const BarItem& item : items) {
      std::wstring id = item.progId;
      // rfind starting at 0 can only match at the start, so this is a prefix test for "Quelmar.".
      if (id.rfind(L"Quelmar.", 0) == 0 || others.count(id)) continue;
      // The wide ProgID is narrowed character by character only to print it in the failure
      // message.
      EXPECT_NE(FindCatalogueEntryByProgId(id), nullptr) << std::string(id.begin(), id.end());
    }
  }
}

// A bar built by hand: the item ProgID is copied, the argument freed (the sanitizer sees a
// leak or a double free), a null ProgID is no item.
class HandBar : public CMenuDefImpl<HandBar> {
 public:
  // HandBar supplies only these two identifiers; everything else it does comes from CMenuDefImpl.
  static constexpr UINT kNameId = 3201, kCaptionId = 3200;
};

TEST(CommandBars, AddItemCopiesTheProgIdAndRefusesNull) {
  auto bar = MakeObjectPtr<HandBar, IMenuDef>();
  auto* impl = static_cast<HandBar*>(bar.get());
  BSTR id = SysAllocString(L"velkTarvosUI.Mosaic");
  // Subtype 3 and VARIANT_TRUE come back below through GetItemInfo as SubType() 3 and
  // BeginsGroup() true.
  ASSERT_EQ(impl->AddItem(id, 3, VARIANT_TRUE), S_OK);
  // The refused null item adds nothing, so the count stays 1.
  EXPECT_EQ(impl->AddItem(nullptr, 0, VARIANT_FALSE), E_INVALIDARG);
  LONG count = 0;
  ASSERT_EQ(bar->get_ItemCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  auto item = NewItemDef();
  ASSERT_EQ(bar->GetItemInfo(0, item.get()), S_OK);
  EXPECT_EQ(item->Id(), L"velkTarvosUI.Mosaic");
  EXPECT_EQ(item->SubType(), 3);
  EXPECT_TRUE(item->BeginsGroup());
}

}  // namespace
}  // namespace velk::corvane

// The host program's listings of Corvane's command bars and classes: bars with their items in
// order, unavailable classes named as such, and commands with their texts, images and enabled
// states under every extension state their rule depends on.
//
// The listings run in this process (linked with the host program's command library), so fake
// commands can stand in through the process class table.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>

#include "apps/trevik/catalogue.h"
#include "apps/trevik/commands.h"
#include "apps/trevik/trevik_session.h"
#include "corvane/framework/commands/class_catalogue.h"
#include "interfaces/corvane_ids.h"
#include "platform/com/out_param.h"
#include "platform/com/text.h"
#include "platform/host/application/host_session.h"
#include "platform/host/shell/command.h"
#include "platform/registry/activation.h"
#include "tests/fixtures/temp_root.h"

namespace velk::test {
namespace {

// Path of the library under test, fixed at build time from VELK_LIB_DIR. SetUp registers it, and
// the expected error text in the unregistered test names its file.
const std::string kCorvane = VELK_LIB_DIR "/libCorvane.so";

// A listing's exit status and its two captured streams. The status stays -1 until RunListing
// stores what the listing returned.
struct Listing {
  int status = -1;
  std::string out;
  std::string err;
};

// Captures both streams around one call of the listing, so anything it prints is compared as text
// rather than reaching the test log.
Listing RunListing(int (*listing)()) {
  Listing r;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.status = listing();
  // Output written through C stdio may still sit in its buffers. Flushing before the captures are
  // collected keeps that text inside them rather than losing it or letting it spill out later.
  std::fflush(stdout);
  std::fflush(stderr);
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// Each test here starts with the library registered. root_ is built with the fixture, before SetUp
// runs, and destroyed after the test.
class RegisteredCorvane : public testing::Test {
 protected:
  void SetUp() override {
    // Whatever registration prints is captured and thrown away so it stays out of the test's
    // output. A non-zero status ends the test in SetUp.
    testing::internal::CaptureStdout();
    int status = trevik::RegisterLibraries({kCorvane}, true);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
  }
  TempRoot root_;
};

// The expected menus listing. Each bar line holds its class name, ProgID, kind, name, caption and
// item count, followed by its numbered items, marked "group" and "unregistered" where they apply.
// The catalogue test also looks up each bar's block tail in this text.
const char kMenus[] =
    "ConversionMenu velkTarvosUI.ConversionMenu menu name \"Zel Conversion Menu\" caption "
    "\"Conversion...\" items 2\n"
    "  1 velkTarvosUI.ConvertCoords\n"
    "  2 velkTarvosUI.VpfExport group\n"
    "MainMenu velkTarvosUI.MainMenu menu name \"Zel Main Menu\" caption \"&Tarvos\" items 8\n"
    "  1 velkTarvosUI.Mosaic\n"
    "  2 velkTarvosUI.RadialLOS\n"
    "  3 velkTarvosUI.LinearLOS\n"
    "  4 velkTarvosUI.Hillshade\n"
    "  5 velkTarvosUI.GeodesyCalc group unregistered\n"
    "  6 velkTarvosUI.GeodesyRings unregistered\n"
    "  7 velkTarvosUI.ConversionMenu group\n"
    "  8 velkTarvosUI.Options2 group\n"
    "MainToolbar velkTarvosUI.MainToolbar toolbar name \"ZelToolbar\" caption \"Tarvos\" items 10\n"
    "  1 velkTarvosUI.MainMenu\n"
    "  2 velkTarvosUI.AddLayer group\n"
    "  3 velkTarvosUI.SelectedLayer group\n"
    "  4 velkTarvosUI.TerrainToolControl\n"
    "  5 velkTarvosUI.GeodesyGraphic group unregistered\n"
    "  6 velkTarvosUI.CoordTool group\n"
    "  7 Quelmar.SelectionToolMatch group unregistered\n"
    "  8 Quelmar.SelectionToolRestore unregistered\n"
    "  9 Quelmar.SelectionToolHide unregistered\n"
    "  10 Quelmar.Weblink group unregistered\n"
    "MainMenuDdd velkTarvosUI.MainMenuDdd menu name \"Zel Main Menu\" caption \"&Tarvos\" items 1\n"
    "  1 velkTarvosUI.Options2 group\n"
    "MainToolbarDdd velkTarvosUI.MainToolbarDdd toolbar name \"ZelToolbar\" caption \"Tarvos\" "
    "items 5\n"
    "  1 velkTarvosUI.MainMenuDdd\n"
    "  2 velkTarvosUI.AddLayer group\n"
    "  3 velkTarvosUI.ThreatDome group\n"
    "  4 velkTarvosUI.FlyThrough\n"
    "  5 velkTarvosUI.CoordTool group\n";

TEST_F(RegisteredCorvane, MenusListEveryBarWithItsItemsInOrder) {
  Listing r = RunListing(&trevik::ListMenus);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kMenus);
}

// With no fixture, no library is registered. Each listing returns 1, writes nothing to stdout and
// prints its own reason to stderr.
TEST(TrevikListings, WithoutTheLibraryRegisteredTheListingsFail) {
  TempRoot root;
  Listing menus = RunListing(&trevik::ListMenus);
  EXPECT_EQ(menus.status, 1);
  EXPECT_EQ(menus.out, "");
  EXPECT_EQ(menus.err, "trevik: no menus or toolbars are registered\n");
  Listing classes = RunListing(&trevik::ListCatalogue);
  EXPECT_EQ(classes.status, 1);
  EXPECT_EQ(classes.out, "");
  EXPECT_EQ(classes.err, "trevik: no classes of libCorvane.so are registered\n");
}

// Splits the output into blocks: a line that does not start with a space opens a new block. For
// example, "1 A\n  x\n2 B\n" gives "1 A\n  x\n" and "2 B\n".
std::vector<std::string> Blocks(const std::string& out) {
  // One block per class: its numbered line and the indented lines under it.
  std::vector<std::string> blocks;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // Empty lines do not open a block; they stay in the current one.
    if (!line.empty() && line[0] != ' ') blocks.emplace_back();
    // A first line that is indented or empty still needs a block to append to; otherwise back()
    // would be called on an empty vector.
    if (blocks.empty()) blocks.emplace_back();
    blocks.back() += line + "\n";
  }
  return blocks;
}

TEST_F(RegisteredCorvane, CatalogueListsEveryClassInMapOrder) {
  Listing r = RunListing(&trevik::ListCatalogue);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> blocks = Blocks(r.out);
  // The loop below indexes kClassCatalogue by block position, so the count is checked first and a
  // mismatch stops the test.
  ASSERT_EQ(blocks.size(), 25u) << r.out;
  // Indexed by the numeric value of ClassEntry::role, so this order must follow that value's
  // numbering.
  const char* roles[] = {"command", "tool",    "tool with subtypes", "tool control",
                         "menu",    "toolbar", "dockable window",    "operation"};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const corvane::ClassEntry& e = corvane::kClassCatalogue[i];
    SCOPED_TRACE(e.name);
    // For example, "1 RadialLOS velkTarvosUI.RadialLOS " for the first entry. rfind with position
    // 0 below is a prefix test.
    std::string head = std::to_string(i + 1) + " " + e.name + " " + ToUtf8(e.progId) + " ";
    ASSERT_EQ(blocks[i].rfind(head, 0), 0u) << blocks[i];
    if (e.IsBar()) {
      // The bar's own block of the menus listing.
      EXPECT_NE(std::string(kMenus).find(blocks[i].substr(head.size())), std::string::npos)
          << blocks[i];
      continue;
    }
    const std::string unavailable = ": not available\n";
    // Skipped only when the block is a single line ending in the unavailable text. The find('\n')
    // check rules out longer blocks.
    if (blocks[i].ends_with(unavailable) && blocks[i].find('\n') + 1 == blocks[i].size()) continue;
    // A class whose own work has arrived: its role read from its interfaces, and described, or
    // just created when it is no command.
    std::string role = head + roles[static_cast<int>(e.role)];
    // A command's first line is the head plus its role and nothing more, and at least one enabled
    // line for zel=1 must follow.
    if (e.IsCommand()) {
      EXPECT_EQ(blocks[i].rfind(role + "\n", 0), 0u) << blocks[i];
      EXPECT_NE(blocks[i].find("   enabled zel=1"), std::string::npos) << blocks[i];
      // A class answers a bitmap exactly when its table names one: a bitmap of the platform's
      // drawing layer, under the resource id it was loaded from.
      if (e.subtypes.empty()) {
        // A bitmapId of 0 is listed as "none"; any other value is listed as its number, e.g. 3021
        // for hillshade. Subtyped classes are skipped here because their lines repeat under each
        // subtype.
        std::string bitmap = e.bitmapId ? std::to_string(e.bitmapId) : "none";
        EXPECT_NE(blocks[i].find("   bitmap " + bitmap), std::string::npos) << blocks[i];
      }
    } else {
      EXPECT_EQ(blocks[i], role + ": created\n");
    }
  }
  // The radial line of sight and the terrain tool control have arrived.
  EXPECT_EQ(blocks[0].rfind("1 RadialLOS velkTarvosUI.RadialLOS command\n", 0), 0u) << blocks[0];
  // Block index 16 is class number 17, because blocks are numbered from 1.
  EXPECT_EQ(
      blocks[16].rfind("17 TerrainToolControl velkTarvosUI.TerrainToolControl tool control\n", 0),
      0u)
      << blocks[16];
  // The hillshade command has arrived, with its bitmap.
  EXPECT_NE(blocks[2].find("   bitmap 3021\n"), std::string::npos) << blocks[2];
  // The terrain tools have: each subtype with its own texts, disabled without a chosen layer.
  EXPECT_NE(blocks[17].find("  subtype 4\n   caption \"\" name \"Tarvos\" category \"Tarvos\"\n"
                            "   tooltip \"Extract\"\n"),
            std::string::npos)
      << blocks[17];
  // Not a single ": yes" may appear anywhere in the block, so every subtype is disabled under
  // every state the listing tries.
  EXPECT_EQ(blocks[17].find(": yes"), std::string::npos) << blocks[17];
}

// A command standing in for one of the library's classes, found before the registry's: it
// answers fixed texts and decides its enabled state from the host's extension states.
struct FakeSpec {
  // name is built from caption; tooltip gets the subtype number appended when subtypes is set.
  std::wstring caption, tooltip, message;
  LONG helpContext = 0;
  bool bitmap = false;
  bool subtypes = false;
  // Receives the Tarvos state as a raw value and the other two extensions as "enabled or not".
  std::function<bool(LONG zel, bool quentara, bool sorrelin)> rule;
};
// Set and cleared by FakeClass; CreateFake dereferences it, so a fake may only be created while a
// FakeClass is alive.
FakeSpec* g_spec = nullptr;
// Counts living FakeCommand objects. Zero after a listing shows that every command it created was
// released.
std::atomic<int> g_live{0};

// Yields 0 when the extension is missing or does not answer IExtensionConfig, and keeps that 0
// unless get_State writes a value.
LONG StateOf(const wchar_t* name) {
  auto config = QueryAs<IExtensionConfig>(host::HostSession::Current()->FindExtension(name).get());
  LONG state = 0;
  if (config) config->get_State(&state);
  return state;
}

// Its count starts at 0, so whoever creates one must AddRef it. ICommandSubType is offered only
// when the spec asks for subtypes.
class FakeCommand final : public ICommand, public ICommandSubType {
 public:
  explicit FakeCommand(const FakeSpec& spec) : spec_(spec) { ++g_live; }
  ~FakeCommand() { --g_live; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown and ICommand both return the ICommand pointer, so asking for either gives the same
    // identity.
    if (riid == IidOf<IUnknown>() || riid == IidOf<ICommand>())
      *ppv = static_cast<ICommand*>(this);
    else if (riid == IidOf<ICommandSubType>() && spec_.subtypes)
      *ppv = static_cast<ICommandSubType*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  // The count is read into a local before deleting, because the member is gone once the object is.
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // The result stays false until OnCreate has received a non-null hook, whatever the rule says, so
  // a listing that never hooks the command never sees "yes".
  HRESULT get_Enabled(VARIANT_BOOL* enabled) override {
    bool on = hooked_ && spec_.rule(StateOf(L"Tarvos"), StateOf(L"Quentara") == kExtensionEnabled,
                                    StateOf(L"Sorrelin") == kExtensionEnabled);
    *enabled = ToVariantBool(on);
    return S_OK;
  }
  HRESULT get_Checked(VARIANT_BOOL* checked) override { return *checked = VARIANT_FALSE, S_OK; }
  // For example, the caption "Options..." gives "TarvosOptions...", as the first fake test
  // expects.
  HRESULT get_Name(BSTR* name) override { return Text(L"Tarvos" + spec_.caption, name); }
  HRESULT get_Caption(BSTR* caption) override { return Text(spec_.caption, caption); }
  // With subtypes, the current number is appended: "tool " under subtype 3 gives "tool 3".
  HRESULT get_Tooltip(BSTR* tooltip) override {
    return Text(spec_.subtypes ? spec_.tooltip + std::to_wstring(subType_) : spec_.tooltip,
                tooltip);
  }
  HRESULT get_Message(BSTR* message) override { return Text(spec_.message, message); }
  HRESULT get_HelpFile(BSTR* file) override { return Text(L"velk_csTarvos.hlp", file); }
  HRESULT get_HelpContextID(LONG* context) override { return *context = spec_.helpContext, S_OK; }
  // Only when spec_.bitmap is set is a handle written: the object's own address, which is non-null
  // but is no real bitmap. Otherwise nothing is written.
  HRESULT get_Bitmap(HBITMAP* bitmap) override {
    if (spec_.bitmap) *bitmap = reinterpret_cast<HBITMAP>(this);
    return S_OK;
  }
  HRESULT get_Category(BSTR* category) override { return Text(L"Tarvos", category); }
  HRESULT OnCreate(IUnknown* hook) override {
    hooked_ = hook != nullptr;
    return S_OK;
  }
  HRESULT OnClick() override { return S_OK; }
  // Accepts 1 to 4, matching GetCount. Any other value is refused and the previous subtype is
  // kept.
  HRESULT SetSubType(LONG subType) override {
    if (subType < 1 || subType > 4) return E_INVALIDARG;
    subType_ = subType;
    return S_OK;
  }
  HRESULT GetCount(LONG* count) override { return *count = 4, S_OK; }

 private:
  static HRESULT Text(const std::wstring& text, BSTR* out) {
    *out = AllocBstr(text);
    return S_OK;
  }
  FakeSpec spec_;
  std::atomic<ULONG> refs_{0};
  bool hooked_ = false;
  LONG subType_ = 1;
};

// Creation function registered for the fake class. Aggregation is refused. The count goes 0, then
// 1 after AddRef, then 2 after QueryInterface, then back to 1 after Release, leaving the caller
// the only reference; if the interface is refused, Release brings it to 0 and deletes the object.
HRESULT CreateFake(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* fake = new FakeCommand(*g_spec);
  fake->AddRef();
  HRESULT hr = fake->QueryInterface(riid, ppv);
  fake->Release();
  return hr;
}

// Registers the fake for its own lifetime. g_spec is pointed at this copy before registering and
// cleared after revoking. Each command copies the spec when created, so commands do not depend on
// this object afterwards.
class FakeClass {
 public:
  FakeClass(const CLSID& clsid, FakeSpec spec) : spec_(std::move(spec)) {
    g_spec = &spec_;
    cookie_ = RegisterProcessClass(clsid, &CreateFake);
  }
  ~FakeClass() {
    RevokeProcessClass(cookie_);
    g_spec = nullptr;
  }

 private:
  FakeSpec spec_;
  DWORD cookie_ = 0;
};

// number counts from 1. at() throws when the output has fewer blocks.
std::string BlockOf(const std::string& out, std::size_t number) {
  return Blocks(out).at(number - 1);
}

// The rule depends on zel alone, so all four zel=1 lines read yes and the single zel=0 line reads
// no.
TEST_F(RegisteredCorvane, ACommandIsListedWithItsTextsAndBaseRule) {
  FakeClass fake(ids::CLSID_Options2,
                 {L"Options...", L"Open the Tarvos Options dialog",
                  L"Opens the dialog to modify Tarvos environment settings", 3218, false, false,
                  [](LONG zel, bool, bool) { return zel == 1; }});
  Listing r = RunListing(&trevik::ListCatalogue);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(BlockOf(r.out, 25),
            "25 Options2 velkTarvosUI.Options2 command\n"
            "   caption \"Options...\" name \"TarvosOptions...\" category \"Tarvos\"\n"
            "   tooltip \"Open the Tarvos Options dialog\"\n"
            "   message \"Opens the dialog to modify Tarvos environment settings\"\n"
            "   help \"velk_csTarvos.hlp\" context 3218\n"
            "   bitmap none\n"
            "   enabled zel=0 quentara=on sorrelin=on: no\n"
            "   enabled zel=1 quentara=on sorrelin=on: yes\n"
            "   enabled zel=1 quentara=on sorrelin=off: yes\n"
            "   enabled zel=1 quentara=off sorrelin=on: yes\n"
            "   enabled zel=1 quentara=off sorrelin=off: yes\n");
  EXPECT_EQ(g_live.load(), 0);
}

// The rule needs zel=1 and at least one of the two other extensions, so only zel=1 with both off
// reads no.
TEST_F(RegisteredCorvane, AnAnalysisCommandIsListedUnderEveryExtensionState) {
  FakeClass fake(ids::CLSID_RadialLOS,
                 {L"Radial Line of Sight...", L"Radial Line of Sight", L"m", 3222, true, false,
                  [](LONG zel, bool q, bool s) { return zel == 1 && (q || s); }});
  Listing r = RunListing(&trevik::ListCatalogue);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string block = BlockOf(r.out, 1);
  EXPECT_NE(block.find("   bitmap present\n"), std::string::npos) << block;
  EXPECT_NE(block.find("   enabled zel=0 quentara=on sorrelin=on: no\n"
                       "   enabled zel=1 quentara=on sorrelin=on: yes\n"
                       "   enabled zel=1 quentara=on sorrelin=off: yes\n"
                       "   enabled zel=1 quentara=off sorrelin=on: yes\n"
                       "   enabled zel=1 quentara=off sorrelin=off: no\n"),
            std::string::npos)
      << block;
}

TEST_F(RegisteredCorvane, ASubtypedToolIsListedPerSubtype) {
  FakeClass fake(ids::CLSID_TerrainTools,
                 {L"", L"tool ", L"m", 0, true, true, [](LONG, bool, bool) { return false; }});
  Listing r = RunListing(&trevik::ListCatalogue);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string block = BlockOf(r.out, 18);
  // The search start moves forward to each subtype header in turn, so every check below concerns
  // the lines after that header.
  std::size_t at = 0;
  for (int sub = 1; sub <= 4; ++sub) {
    std::string part = "  subtype " + std::to_string(sub) + "\n";
    at = block.find(part, at);
    ASSERT_NE(at, std::string::npos) << block;
    // The first tooltip after the header must carry that subtype's number, e.g. "tool 2" under
    // subtype 2.
    EXPECT_EQ(block.find("tooltip \"tool " + std::to_string(sub) + "\"", at),
              block.find("tooltip", at))
        << block;
    EXPECT_EQ(block.find("bitmap present", at), block.find("bitmap", at)) << block;
    EXPECT_EQ(block.find("enabled zel=0 quentara=on sorrelin=on: no", at),
              block.find("enabled", at))
        << block;
  }
}

}  // namespace
}  // namespace velk::test

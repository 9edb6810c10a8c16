// The catalog and option dialogs as the user opens them, through session scripts played
// in-process: the browse buttons show their pictures, and the VPF export dialog takes dialog
// keys through the keyboard hook while it is open.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "apps/trevik/session_action_table.h"
#include "apps/trevik/session_controls.h"
#include "apps/trevik/session_runner.h"
#include "corvane/catalog/data/load_data.h"
#include "corvane/catalog/data/new_catalog.h"
#include "corvane/catalog/options/options_sheet.h"
#include "corvane/catalog/vpf_export/vpf_export_command.h"
#include "corvane/framework/commands/modeless_dialog_set.h"
#include "interfaces/corvane_ids.h"
#include "platform/com/text.h"
#include "platform/host/shell/rpf_settings.h"
#include "platform/productline/data_manager.h"
#include "platform/registry/activation.h"
#include "platform/registry/host_object_creation.h"
#include "platform/registry/registry.h"
#include "platform/win/dialog.h"
#include "platform/win/gdi.h"
#include "platform/win/message_queue.h"
#include "tests/fixtures/temp_root.h"
#include "tests/fixtures/tool_output.h"

namespace velk::corvane {
namespace {

// `image CONTROL`: the picture a button of the current dialog shows, by its resource name.
void Image(trevik::SessionContext& s, const trevik::SessionLine& l) {
  const std::wstring& ref = l.Arg(0, L"a control");
  std::wstring why;
  HWND control = trevik::FindControl(s.CurrentDialog(), ref, &why);
  if (!control) throw trevik::SessionError{why};
  auto shown = [&](UINT type) {
    return reinterpret_cast<HANDLE>(::SendMessageW(control, BM_GETIMAGE, type, 0));
  };
  if (HANDLE icon = shown(IMAGE_ICON))
    s.Print(L"  " + ref + L" icon " + win::ImageName(icon));
  else if (HANDLE bitmap = shown(IMAGE_BITMAP))
    s.Print(L"  " + ref + L" bitmap " + win::ImageName(bitmap));
  else
    s.Print(L"  " + ref + L" no picture");
}

// `hooked`: whether the current dialog is among the dialogs the keyboard hook serves, and how
// many dialogs it serves; `hooked none` only the count (with no dialog open).
void Hooked(trevik::SessionContext& s, const trevik::SessionLine& l) {
  std::wstring line = L"  ";
  if (l.args.empty())
    line += ModelessDialogs().Contains(s.CurrentDialog()) ? L"hooked, " : L"not hooked, ";
  s.Print(line + std::to_wstring(ModelessDialogs().Count()) + L" in the hook");
}

// A data manager that notes the cursor shown and the host's RPF switch while it makes or loads
// a catalog. It takes every table for a catalog of the kind asked, or only for one kind when
// told; told to fail, its runs report failure.
std::vector<std::wstring> g_cursorsSeen;
std::vector<std::wstring> g_switchSeen;
int g_onlyKind = -1;  // -1: every kind
bool g_runsFail = false;
bool WaitCursorShown() {
  HCURSOR shown = ::SetCursor(nullptr);  // the platform has no GetCursor: take it and put it back
  ::SetCursor(shown);
  return shown == ::LoadCursorW(nullptr, IDC_WAIT);
}
const wchar_t* KindName(velkZelCatalogTypeEnum kind) {
  return kind == velkZelCatalogRPF ? L"rpf" : kind == velkZelCatalogDTED ? L"dted" : L"vpf";
}
std::wstring RpfSwitchNow() {
  VARIANT_BOOL on = VARIANT_FALSE;
  CreateHostObject<IRpfSettings>(host::CLSID_RpfSettings)->get_Switch(&on);
  return on == VARIANT_TRUE ? L"on" : on == VARIANT_FALSE ? L"off" : L"?";
}
class CursorNotingDataManager : public ComObjectRoot<CursorNotingDataManager, IDataManager> {
 public:
  HRESULT CreateCatalog(IWorkspace*, velkZelCatalogTypeEnum kind, BSTR, BSTR, VARIANT_BOOL,
                        VARIANT_BOOL, ITrackCancel*) override {
    g_cursorsSeen.push_back(WaitCursorShown() ? L"create: wait" : L"create: arrow");
    g_switchSeen.push_back(std::wstring(L"create ") + KindName(kind) + L": " + RpfSwitchNow());
    return g_runsFail ? E_FAIL : S_OK;
  }
  HRESULT IsCatalogValid(velkZelCatalogTypeEnum kind, ITable*, VARIANT_BOOL* valid) override {
    *valid = ToVariantBool(g_onlyKind < 0 || kind == g_onlyKind);
    return S_OK;
  }
  HRESULT LoadCatalog(ITable*, BSTR, velkZelCatalogTypeEnum kind, ITrackCancel*) override {
    g_cursorsSeen.push_back(WaitCursorShown() ? L"load: wait" : L"load: arrow");
    g_switchSeen.push_back(std::wstring(L"load ") + KindName(kind) + L": " + RpfSwitchNow());
    return g_runsFail ? E_FAIL : S_OK;
  }
};
DWORD g_fakeManager = 0;

// `noting-data-manager [KIND|all] [fail]`: the commands' data manager from here on is the one
// above, taking tables for KIND only (vpf, dted, rpf) when given, failing when told.
void NotingDataManager(trevik::SessionContext&, const trevik::SessionLine& l) {
  g_onlyKind = -1;
  g_runsFail = false;
  for (const std::wstring& a : l.args) {
    if (a == L"fail") g_runsFail = true;
    else if (a == L"vpf") g_onlyKind = velkZelCatalogVPF;
    else if (a == L"dted") g_onlyKind = velkZelCatalogDTED;
    else if (a == L"rpf") g_onlyKind = velkZelCatalogRPF;
    else if (a != L"all") throw trevik::SessionError{L"noting-data-manager: unknown " + a};
  }
  if (g_fakeManager) RevokeProcessClass(g_fakeManager);  // one from an earlier script
  g_fakeManager = RegisterProcessClass(productline::CLSID_DataManager, [](IUnknown* outer,
                                                                          REFIID riid, void** ppv) {
    return CreateInstance<CursorNotingDataManager>(outer, riid, ppv);
  });
}

// `cursors`: what the data manager saw, then the cursor shown now.
void Cursors(trevik::SessionContext& s, const trevik::SessionLine&) {
  for (const std::wstring& seen : g_cursorsSeen) s.Print(L"  " + seen);
  s.Print(WaitCursorShown() ? L"  now: wait" : L"  now: arrow");
}

// `rpf-switch`: the host's RPF switch as the data manager saw it in each run, then now.
void RpfSwitch(trevik::SessionContext& s, const trevik::SessionLine&) {
  for (const std::wstring& seen : g_switchSeen) s.Print(L"  " + seen);
  s.Print(L"  now: " + RpfSwitchNow());
}

const trevik::SessionActions kActions({{"image", &Image},
                                       {"rpf-switch", &RpfSwitch},
                                       {"hooked", &Hooked},
                                       {"noting-data-manager", &NotingDataManager},
                                       {"cursors", &Cursors}});

class CatalogDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetWindows();
    win::ResetMessageQueue();
    Add(L"velkTarvosUI.CreateZelLayer", ids::CLSID_CreateZelLayer, &CreateCreateZelLayer);
    Add(L"velkTarvosUI.LoadData", ids::CLSID_LoadData, &CreateLoadData);
    Add(L"velkTarvosUI.VpfExport", ids::CLSID_VpfExport, &CreateVpfExport);
    Add(L"velkTarvosUI.Options2", ids::CLSID_Options2, &CreateOptions2);
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) RevokeProcessClass(cookie);
    if (g_fakeManager) RevokeProcessClass(g_fakeManager);
    g_fakeManager = 0;
    g_cursorsSeen.clear();
    g_switchSeen.clear();
    g_onlyKind = -1;
    g_runsFail = false;
    win::ResetWindows();
  }
  void Add(const std::wstring& progId, REFCLSID clsid,
           HRESULT (*create)(IUnknown*, REFIID, void**)) {
    cookies_.push_back(RegisterProcessClass(clsid, create));
    reg::WriteString(reg::Hive::ClassesRoot, progId + L"\\CLSID", L"", GuidToString(clsid));
  }
  int Run(std::string script) {
    for (std::size_t at = script.find("{dir}"); at != std::string::npos; at = script.find("{dir}"))
      script.replace(at, 5, dir.path());
    std::istringstream in(script);
    std::ostringstream o, e;
    const int status = trevik::RunSessionScript(in, "dialogs.session", o, e);
    out = o.str();
    err = e.str();
    return status;
  }
  bool Has(const std::string& what) const { return out.find(what) != std::string::npos; }

  test::TempRoot root_;
  test::ScratchDir dir;
  std::vector<DWORD> cookies_;
  std::string out, err;
};

TEST_F(CatalogDialogsTest, BrowseButtonsShowTheBrowsePicture) {
  ASSERT_EQ(Run(R"S(host catalog
extension Tarvos on
catalog-new {dir}/zel.gpkg cells dted
catalog-select {dir}/zel.gpkg
click velkTarvosUI.CreateZelLayer
image 3026
press Cancel
catalog-select {dir}/zel.gpkg/cells
click velkTarvosUI.LoadData
image 3026
press Cancel
)S"),
            0)
      << err << out;
  EXPECT_TRUE(Has("> image 3026\n  3026 icon 3005\n")) << out;
  EXPECT_NE(out.find("3026 icon 3005"), out.rfind("3026 icon 3005")) << "both dialogs: " << out;
  EXPECT_FALSE(Has("no picture")) << out;

  ASSERT_EQ(Run(R"S(host map
extension Tarvos on
click velkTarvosUI.Options2
image 3752
press Cancel
)S"),
            0)
      << err << out;
  EXPECT_TRUE(Has("  3752 bitmap 3005\n")) << out;
}

// The wait cursor shows while the data manager makes or loads a catalog, and goes after.
TEST_F(CatalogDialogsTest, TheWaitCursorShowsWhileTheDataManagerRuns) {
  ASSERT_EQ(Run(R"S(host catalog
extension Tarvos on
catalog-new {dir}/zel.gpkg cells dted
noting-data-manager
catalog-select {dir}/zel.gpkg
click velkTarvosUI.CreateZelLayer
set 3090 more
press OK
catalog-select {dir}/zel.gpkg/cells
click velkTarvosUI.LoadData
set 3086 {dir}
press OK
cursors
)S"),
            0)
      << err << out;
  EXPECT_TRUE(Has("> cursors\n  create: wait\n  load: wait\n  now: arrow\n")) << out;
}

// The host's RPF switch is off while the data manager makes or loads an RPF catalog, left on for
// DTED, and on again after every run, a failed one too.
TEST_F(CatalogDialogsTest, TheRpfSwitchIsOffOnlyWhileAnRpfRunWorks) {
  const std::string runs = R"S(catalog-select {dir}/zel.gpkg
click velkTarvosUI.CreateZelLayer
set 3090 more
pick 3549 KIND_INDEX
press OK
rpf-switch
catalog-select {dir}/zel.gpkg/cells
click velkTarvosUI.LoadData
set 3086 {dir}
press OK
rpf-switch
)S";
  struct Case {
    const char* kind;
    const char* index;
    const char* fail;
    bool cleared;
  };
  for (const Case& c : {Case{"rpf", "2", "", true}, Case{"dted", "1", "", false},
                        Case{"rpf", "2", " fail", true}}) {
    SCOPED_TRACE(std::string(c.kind) + c.fail);
    g_switchSeen.clear();
    std::string script = "host catalog\nextension Tarvos on\ncatalog-new {dir}/zel.gpkg cells " +
                         std::string(c.kind) + "\nnoting-data-manager " + c.kind + c.fail + "\n" +
                         runs;
    script.replace(script.find("KIND_INDEX"), 10, c.index);
    ASSERT_EQ(Run(script), 0) << err << out;
    const std::string during = c.cleared ? "off" : "on";
    const std::string kind = c.kind;
    EXPECT_TRUE(Has("> rpf-switch\n  create " + kind + ": " + during + "\n  now: on\n")) << out;
    EXPECT_TRUE(Has("> rpf-switch\n  create " + kind + ": " + during + "\n  load " + kind + ": " +
                    during + "\n  now: on\n"))
        << out;
  }
}

TEST_F(CatalogDialogsTest, TheVpfExportDialogIsInTheKeyboardHookWhileOpen) {
  ASSERT_EQ(Run(R"S(host map
extension Tarvos on
click velkTarvosUI.VpfExport
hooked
press Cancel
hooked none
)S"),
            0)
      << err << out;
  EXPECT_TRUE(Has("> hooked\n  hooked, 1 in the hook\n")) << out;
  EXPECT_TRUE(Has("> hooked none\n  0 in the hook\n")) << out;
}

}  // namespace
}  // namespace velk::corvane

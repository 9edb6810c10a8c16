// The property sheet: a page's window is made the first time the page is shown, OK sends
// PSN_APPLY only to pages that have windows, Cancel applies nothing, the pages go in reverse
// order when the sheet closes, and PSH_NOAPPLYNOW and PSH_PROPTITLE shape the sheet.
#include "platform/win/property_sheet.h"

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/com/failure_reason.h"
#include "platform/com/text.h"
#include "platform/com/unknown.h"
#include "tests/platform/win/win_fixture.h"

namespace velk::test {
namespace {

// Builds the text of a dialog template for one page: a child dialog with the given caption and one
// Edit control, id 1001. PageProc reads the caption back as the page's window text, so each log
// entry names its page, for example "made One".
std::string Page(const char* caption) {
  return std::string("DIALOG 0, 0, 120, 60\nSTYLE WS_CHILD\nCAPTION \"") + caption +
         "\"\nBEGIN\nCONTROL \"\", 1001, \"Edit\", WS_TABSTOP, 4, 4, 60, 12\nEND\n";
}

// Events the page procedure records, in the order they happen. SetUp clears it, and each test
// compares it whole.
std::vector<std::string> g_log;
// What a page's command handler runs out of: nothing, or memory as the allocator or a
// component says it.
enum class Shortage { kNone, kBadAlloc, kComOutOfMemory };
// Read by PageProc on each WM_COMMAND. A test sets it before the sheet runs and must put it back
// to kNone, or the next command, in this test or a later one, throws too.
Shortage g_shortage = Shortage::kNone;

// Dialog procedure shared by all three pages. WM_INITDIALOG marks the moment a page's window is
// made, PSN_APPLY and WM_DESTROY mark the apply and the close, and WM_COMMAND throws when
// g_shortage asks for it.
INT_PTR PageProc(HWND h, UINT msg, WPARAM, LPARAM lp) {
  auto id = [h] { return ToUtf8(win::WindowText(h)); };
  switch (msg) {
    case WM_COMMAND:
      if (g_shortage == Shortage::kBadAlloc) throw std::bad_alloc();
      if (g_shortage == Shortage::kComOutOfMemory) throw ComError(E_OUTOFMEMORY);
      return FALSE;
    case WM_INITDIALOG: g_log.push_back("made " + id()); return TRUE;
    case WM_NOTIFY:
      if (static_cast<int>(reinterpret_cast<const NMHDR*>(lp)->code) == PSN_APPLY) {
        g_log.push_back("apply " + id());
        // Setting PSNRET_NOERROR in DWLP_MSGRESULT and returning TRUE tells the sheet the page
        // took the apply, so the sheet may go on and close.
        SetWindowLongPtrW(h, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY: g_log.push_back("destroyed " + id()); return FALSE;
    default: return FALSE;
  }
}

// Scripted user for Run. OnModalIdle runs one queued step each time the sheet's modal loop is
// idle, in order. OnMessageBox records each box as "caption: text" and answers IDOK.
class Steps : public win::Responder {
 public:
  std::vector<std::function<void(HWND)>> steps;
  std::vector<std::wstring> boxes;
  int OnMessageBox(HWND, const std::wstring& text, const std::wstring& caption,
                   UINT) override {
    boxes.push_back(caption + L": " + text);
    return IDOK;
  }
  bool OnModalIdle(HWND sheet) override {
    // Once every step has run, it reports that it had nothing to do.
    if (next_ >= steps.size()) return false;
    steps[next_++](sheet);
    return true;
  }

 private:
  // Index of the next step. Run assigns a fresh Steps, so each run starts from the first step with
  // no boxes.
  std::size_t next_ = 0;
};

class PropertySheetTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    g_log.clear();
    // Three page templates, ids 101 to 103, captioned One, Two and Three. Run makes its pages from
    // them in that order.
    module = MakeModule({{{"DIALOGS", "101"}, Page("One")},
                         {{"DIALOGS", "102"}, Page("Two")},
                         {{"DIALOGS", "103"}, Page("Three")}});
  }
  // Runs one modal sheet over the three pages, with the given header flags and with the steps as
  // the user's actions. It returns PropertySheetW's result.
  INT_PTR Run(DWORD flags, std::vector<std::function<void(HWND)>> steps) {
    user = Steps();
    user.steps = std::move(steps);
    // The responder is in place only while the sheet runs and is taken down right after, so later
    // dialogs do not run these steps.
    win::SetResponder(&user);
    std::vector<HPROPSHEETPAGE> pages;
    for (const wchar_t* name : {L"101", L"102", L"103"}) {
      PROPSHEETPAGEW p;
      p.hInstance = module.get();
      p.pszTemplate = name;
      p.pfnDlgProc = &PageProc;
      pages.push_back(CreatePropertySheetPageW(&p));
    }
    PROPSHEETHEADERW h;
    h.dwFlags = flags;
    h.pszCaption = L"Settings";
    h.nPages = static_cast<UINT>(pages.size());
    h.phpage = pages.data();
    INT_PTR r = PropertySheetW(&h);
    win::SetResponder(nullptr);
    for (HPROPSHEETPAGE page : pages) DestroyPropertySheetPage(page);  // the sheet does not own them
    return r;
  }
  std::unique_ptr<res::ResourceModule> module;
  Steps user;
};

TEST_F(PropertySheetTest, OkAppliesTheShownPagesAndThePagesGoInReverseOrder) {
  bool applyButton = true;
  std::wstring caption;
  // With PSH_NOAPPLYNOW there should be no Apply button, and the caption stays plain.
  INT_PTR r = Run(PSH_NOAPPLYNOW,
                  {[&](HWND sheet) {
                     applyButton = GetDlgItem(sheet, IDAPPLY) != nullptr;
                     caption = win::WindowText(sheet);
                     // Selects the third page (index 2), so Two is never shown and never gets a
                     // window.
                     SendMessageW(sheet, PSM_SETCURSEL, 2, 0);
                   },
                   [](HWND sheet) { SendMessageW(GetDlgItem(sheet, IDOK), BM_CLICK, 0, 0); }});
  EXPECT_EQ(r, IDOK);
  EXPECT_FALSE(applyButton);
  EXPECT_EQ(caption, L"Settings");
  // One is made as the first page shown, and Three is made on selection. OK applies them in page
  // order; closing destroys them in reverse, Three then One. Two appears nowhere because it had no
  // window.
  const std::vector<std::string> expected = {"made One",    "made Three",      "apply One",
                                             "apply Three", "destroyed Three", "destroyed One"};
  EXPECT_EQ(g_log, expected);
}

TEST_F(PropertySheetTest, CancelAppliesNothingAndTheTitleMayTakeItsPrefix) {
  bool applyButton = false;
  std::wstring caption;
  // PSH_PROPTITLE puts "Properties for " before the caption. Without PSH_NOAPPLYNOW the Apply
  // button is present.
  Run(PSH_PROPTITLE,
      {[&](HWND sheet) {
         applyButton = GetDlgItem(sheet, IDAPPLY) != nullptr;
         caption = win::WindowText(sheet);
         SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
       },
       [](HWND sheet) { SendMessageW(GetDlgItem(sheet, IDCANCEL), BM_CLICK, 0, 0); }});
  EXPECT_TRUE(applyButton);
  EXPECT_EQ(caption, L"Properties for Settings");
  // Two is made on selection of index 1, but Cancel sends PSN_APPLY to neither page.
  const std::vector<std::string> expected = {"made One", "made Two", "destroyed Two",
                                             "destroyed One"};
  EXPECT_EQ(g_log, expected);
}

// A page's handler that runs out of memory ends that one message with a box; the sheet stays
// whole, so the OK pressed next applies the pages and closes it.
TEST_F(PropertySheetTest, RunningOutOfMemoryInAPageEndsInABoxAndTheSheetGoesOn) {
  for (Shortage shortage : {Shortage::kBadAlloc, Shortage::kComOutOfMemory}) {
    // Tags any failure with the enum's number: 1 for kBadAlloc, 2 for kComOutOfMemory.
    SCOPED_TRACE(static_cast<int>(shortage));
    g_log.clear();
    g_shortage = shortage;
    // Snapshot, so the check below can see that handling the throw recorded a new reason.
    const unsigned long reasons = FailureReasonCount();
    INT_PTR r = Run(0, {[](HWND sheet) {
                          HWND page = reinterpret_cast<HWND>(
                              SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
                          // Tells page One that its Edit (id 1001) changed. PageProc throws on
                          // this WM_COMMAND.
                          SendMessageW(page, WM_COMMAND, MAKEWPARAM(1001, EN_CHANGE), 0);
                          // Cleared at once, so the OK click in the next step, and any command it
                          // causes, does not throw again.
                          g_shortage = Shortage::kNone;
                        },
                        [](HWND sheet) { SendMessageW(GetDlgItem(sheet, IDOK), BM_CLICK, 0, 0); }});
    // Cleared again in case the step never ran, so the next pass and later tests start clean.
    g_shortage = Shortage::kNone;
    EXPECT_EQ(r, IDOK);
    // Exactly one box, so the throw ended only that one message and the OK click raised none.
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_NE(user.boxes[0].find(L"Out of memory"), std::wstring::npos) << ToUtf8(user.boxes[0]);
    EXPECT_NE(FailureReasonCount(), reasons);
    // Only One was ever shown, and it is still applied and destroyed as after a normal OK.
    const std::vector<std::string> expected = {"made One", "apply One", "destroyed One"};
    EXPECT_EQ(g_log, expected);
  }
}

}  // namespace
}  // namespace velk::test

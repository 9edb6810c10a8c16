/*
 * Tests ATL and WTL style window objects on the platform's window layer. CountingEdit either
 * subclasses an existing edit or creates its own edit through its control traits. It counts typed
 * characters, swallows 'x' and answers reflected colour queries. SmallDlg is built from a dialog
 * template in a module made by the test. It subclasses the template's edit with a CountingEdit and
 * closes either with EndDialog or with DestroyWindow. Responders installed with ScopedResponder
 * act for the user during the modal loop and the file dialog.
 */
#include "platform/win/control_wrappers.h"
#include "platform/win/file_dialog_impl.h"
#include "platform/win/user_input.h"
#include "platform/win/window_impl.h"
#include "tests/platform/win/win_fixture.h"
#include "tests/fixtures/scoped_responder.h"

namespace velk::test {
namespace {

using AtlTest = WinTest;

// An edit object that counts characters and answers reflected colour messages.
class CountingEdit : public ATL::CWindowImpl<CountingEdit, WTL::CEdit> {
 public:
  BEGIN_MSG_MAP(CountingEdit)
  MESSAGE_HANDLER(WM_CHAR, OnChar)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(OCM_CTLCOLOREDIT, OnColor)
  END_MSG_MAP()

  LRESULT OnChar(UINT, WPARAM wp, LPARAM, BOOL& handled) {
    ++chars;
    // Leaving handled TRUE keeps the 'x' from the edit, so typing "axb" counts 3 characters but
    // leaves "ab".
    if (wp == L'x') return 0;  // swallowed
    // Clearing handled passes the character on to the edit's own procedure, which inserts it.
    handled = FALSE;           // the edit still takes the others
    return 0;
  }
  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& handled) {
    created = true;
    // WM_CREATE goes on to the edit as well, so that the control's own creation still runs.
    handled = FALSE;
    return 0;
  }
  LRESULT OnColor(UINT, WPARAM wp, LPARAM, BOOL&) {
    SetTextColor(reinterpret_cast<HDC>(wp), RGB(255, 0, 0));
    // The returned brush answers the colour query; the tests compare its colour with COLOR_INFOBK.
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
  }
  // In the first test this stays 0 after unsubclassing. In the second it becomes 1 when the window
  // is destroyed.
  void OnFinalMessage(HWND) override { ++finals; }

  int chars = 0;
  bool created = false;
  int finals = 0;
};

TEST_F(AtlTest, SubclassedWindowSeesMessagesAndPassesTheRestOn) {
  HWND top = MakeTopWindow();
  HWND edit = MakeChild(top, WC_EDIT, L"", 0, 5);
  CountingEdit obj;
  ASSERT_TRUE(obj.SubclassWindow(edit));
  EXPECT_FALSE(obj.SubclassWindow(edit)) << "an object binds one window";
  SetFocus(edit);
  win::user::PostText(L"axb");
  win::PumpMessages();
  EXPECT_EQ(obj.chars, 3);
  EXPECT_EQ(win::WindowText(edit), L"ab");
  // After unsubclassing, "c" still reaches the edit but no longer passes through OnChar, so chars
  // stays 3.
  EXPECT_EQ(obj.UnsubclassWindow(), edit);
  win::user::PostText(L"c");
  win::PumpMessages();
  EXPECT_EQ(obj.chars, 3);
  EXPECT_EQ(obj.finals, 0);
}

TEST_F(AtlTest, CreatedWindowSeesItsCreationAndFinalMessage) {
  HWND top = MakeTopWindow();
  CountingEdit obj;
  // The control traits add WS_CHILD and WS_VISIBLE to the zero style passed here. The test checks
  // this below.
  HWND h = obj.Create(top, RECT{0, 0, 50, 20}, L"", 0, 0, 9);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(obj.created);
  EXPECT_EQ(obj.m_hWnd, h);
  EXPECT_EQ(win::WindowClassName(h), L"Edit");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)) & (WS_CHILD | WS_VISIBLE),
            WS_CHILD | WS_VISIBLE)
      << "the control traits give the style";
  // Destroying the parent also destroys the child. That detaches the object, clearing m_hWnd, and
  // calls OnFinalMessage once.
  DestroyWindow(top);
  EXPECT_EQ(obj.m_hWnd, nullptr);
  EXPECT_EQ(obj.finals, 1);
}

// Control id 10 is the edit that OnInit subclasses and OnClose reads. IDOK and IDCANCEL both route
// to OnClose.
const char* kSmallDialog = R"(DIALOG 0, 0, 100, 50
CONTROL "", 10, "Edit", WS_TABSTOP, 4, 4, 80, 12
CONTROL "OK", IDOK, "Button", BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 30, 40, 14
CONTROL "Cancel", IDCANCEL, "Button", WS_TABSTOP, 50, 30, 40, 14
)";

class SmallDlg : public ATL::CAxDialogImpl<SmallDlg> {
 public:
  // Selects the "DIALOGS" resource named "200" that the tests pass to MakeModule.
  enum { IDD = 200 };
  BEGIN_MSG_MAP(SmallDlg)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
  COMMAND_ID_HANDLER(IDOK, OnClose)
  COMMAND_ID_HANDLER(IDCANCEL, OnClose)
  REFLECT_NOTIFICATIONS()
  END_MSG_MAP()

  LRESULT OnInit(UINT, WPARAM, LPARAM lp, BOOL&) {
    // lp carries the init parameter given to DoModal; the test passes 31.
    init = lp;
    edit.SubclassWindow(GetDlgItem(10));
    return TRUE;
  }
  LRESULT OnClose(WORD, WORD id, HWND, BOOL&) {
    // The text is read before the window is ended or destroyed, while the edit still exists.
    text = velk::win::WindowText(GetDlgItem(10));
    // EndDialog(id) makes DoModal return the clicked button's id. A modeless dialog is destroyed
    // instead.
    if (modal)
      EndDialog(id);
    else
      DestroyWindow();
    return 0;
  }
  void OnFinalMessage(HWND) override { ++finals; }

  CountingEdit edit;
  LPARAM init = 0;
  bool modal = true;
  std::wstring text;
  int finals = 0;
};

TEST_F(AtlTest, DialogObjectRunsModallyWithItsMessageMap) {
  auto module = MakeModule({{{"DIALOGS", "200"}, kSmallDialog}});
  win::SetDefaultResourceInstance(module.get());
  HWND owner = MakeTopWindow();
  struct User : win::Responder {
    int step = 0;
    // Runs on each idle pass of the modal loop. The first pass types into the edit and the second
    // clicks OK, which reaches OnClose.
    bool OnModalIdle(HWND d) override {
      if (step++ == 0)
        win::user::SetEditText(GetDlgItem(d, 10), L"typed");
      else
        win::user::ClickButton(GetDlgItem(d, IDOK));
      return true;
    }
  } user;
  ScopedResponder responder(&user);
  SmallDlg dlg;
  EXPECT_EQ(dlg.DoModal(owner, 31), IDOK);
  EXPECT_EQ(dlg.init, 31);
  EXPECT_EQ(dlg.text, L"typed");
  EXPECT_EQ(dlg.m_hWnd, nullptr);
  EXPECT_EQ(dlg.finals, 1);
  // Restored so that later tests do not load dialogs from this test's module.
  win::SetDefaultResourceInstance(nullptr);
}

TEST_F(AtlTest, ModelessDialogReflectsColoursToItsControl) {
  auto module = MakeModule({{{"DIALOGS", "200"}, kSmallDialog}});
  SmallDlg dlg;
  // A per-object resource instance is used here instead of the default one.
  dlg.m_hResourceInstance = module.get();
  dlg.modal = false;
  HWND h = dlg.Create(nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(dlg.m_hWnd, h);
  win::PaintColors pc = win::QueryControlColors(dlg.GetDlgItem(10));
  EXPECT_EQ(pc.text, RGB(255, 0, 0));
  EXPECT_EQ(pc.brushColor, GetSysColor(COLOR_INFOBK));
  EXPECT_EQ(dlg.Create(nullptr), nullptr) << "a second window is refused while one exists";
  // The dialog was created without being shown, so the helper refuses the click and reports
  // "hidden". After ShowWindow the click closes it.
  EXPECT_EQ(win::user::ClickButton(dlg.GetDlgItem(IDCANCEL)), L"hidden");
  dlg.ShowWindow(SW_SHOWNORMAL);
  EXPECT_EQ(win::user::ClickButton(dlg.GetDlgItem(IDCANCEL)), L"");
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

class OptionsFileDialog : public WTL::CFileDialogImpl<OptionsFileDialog> {
 public:
  OptionsFileDialog()
      : CFileDialogImpl(FALSE, L"zelo", nullptr, OFN_PATHMUSTEXIST, L"Zel\0*.zelo\0\0") {}
};

TEST_F(AtlTest, FileDialogObjectAnswersIdOkWithThePath) {
  struct User : win::Responder {
    bool OnFileDialog(const win::FileDialogRequest& r, std::wstring* p) override {
      owner = r.owner;
      *p = L"/tmp/saved";
      return true;
    }
    HWND owner = nullptr;
  } user;
  ScopedResponder responder(&user);
  HWND top = MakeTopWindow();
  OptionsFileDialog dlg;
  EXPECT_EQ(dlg.DoModal(top), IDOK);
  // The responder's path had no extension, so the default one was added.
  EXPECT_STREQ(dlg.m_szFileName, L"/tmp/saved.zelo");
  EXPECT_EQ(user.owner, top);
}

}  // namespace
}  // namespace velk::test

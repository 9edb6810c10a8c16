/*
 * Exercises the user-facing calls of the emulation: message boxes, button names, file dialogs,
 * help calls, FormatMessageW, brushes, bitmaps and cursors. A win::Responder installed with
 * win::SetResponder stands in for the user, and message boxes and file dialogs ask it for their
 * answer. Message boxes and help calls are also recorded in win::UserEvents for later checks. The
 * FormatMessage tests feed inserts from a va_list, an argument array or a module's message table,
 * and check win::FormatInserts, which refuses missing or mismatched arguments.
 */
#include "platform/win/responder.h"

#include "platform/win/format_message.h"
#include "platform/win/gdi.h"
#include "platform/win/thread.h"
#include "tests/platform/win/win_fixture.h"

namespace velk::test {
namespace {

using ResponderTest = WinTest;

// Scripted user. It answers each message box with answer and each file dialog with path or a
// cancel, and it keeps the last file request for inspection.
struct Answering : win::Responder {
  // 0 lets the box fall back to its default button, as the first test shows.
  int answer = 0;
  std::wstring path;
  bool choose = true;
  int OnMessageBox(HWND, const std::wstring&, const std::wstring&, UINT) override { return answer; }
  // Stores the request in last, writes path and returns choose; false stands for a cancel.
  bool OnFileDialog(const win::FileDialogRequest& r, std::wstring* out) override {
    last = r;
    *out = path;
    return choose;
  }
  win::FileDialogRequest last;
};

TEST_F(ResponderTest, MessageBoxesTakeTheAnswerOrTheDefaultButton) {
  struct Case {
    UINT type;
    int answer;
    int expect;
  };
  // Answer 0 gives the default button: the first one, or the one that MB_DEFBUTTON2 or
  // MB_DEFBUTTON3 picks. An answer the box does not have, such as IDYES to MB_OK, also ends on the
  // default, IDOK.
  const Case cases[] = {
      {MB_OK | MB_ICONEXCLAMATION, 0, IDOK},
      {MB_YESNO | MB_ICONQUESTION, IDNO, IDNO},
      {MB_YESNO, 0, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, 0, IDNO},
      {MB_OK, IDYES, IDOK},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, 0, IDCANCEL},
      {MB_RETRYCANCEL, IDCANCEL, IDCANCEL},
  };
  Answering user;
  win::SetResponder(&user);
  for (const Case& c : cases) {
    user.answer = c.answer;
    EXPECT_EQ(MessageBoxW(nullptr, L"text", L"Error", c.type), c.expect) << std::hex << c.type;
  }
  // One event per box shows that every box was recorded and that none were left from before the
  // test.
  ASSERT_EQ(win::UserEvents().size(), std::size(cases));
  const win::UserEvent& e = win::UserEvents()[0];
  EXPECT_EQ(e.kind, win::UserEvent::Kind::MessageBox);
  EXPECT_EQ(e.text, L"text");
  EXPECT_EQ(e.caption, L"Error");
  EXPECT_EQ(e.type, MB_OK | MB_ICONEXCLAMATION);
}

TEST_F(ResponderTest, ButtonNamesRoundTrip) {
  // Every id from IDOK through IDCONTINUE maps to a name and back to itself.
  for (int id = IDOK; id <= IDCONTINUE; ++id)
    EXPECT_EQ(win::ButtonFromName(win::ButtonName(id)), id);
  // The lookup takes this lowercase name; an unknown name gives 0.
  EXPECT_EQ(win::ButtonFromName(L"yes"), IDYES);
  EXPECT_EQ(win::ButtonFromName(L"maybe"), 0);
}

TEST_F(ResponderTest, FileDialogGivesThePathWithTheDefaultExtension) {
  Answering user;
  win::SetResponder(&user);
  // A path with no extension, to be completed from lpstrDefExt.
  user.path = L"/tmp/options";
  wchar_t file[MAX_PATH] = L"";
  OPENFILENAMEW ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  // A list of (description, pattern) strings ended by a double NUL. Here there is one pair, which
  // the request carries as filters.
  ofn.lpstrFilter = L"Zel Option Files (*.zelo)\0*.zelo\0\0";
  ofn.lpstrDefExt = L"zelo";
  ofn.lpstrTitle = L"Save";
  ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT;
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_STREQ(file, L"/tmp/options.zelo");
  // Offset of the file name: "/tmp/" is 5 characters, so "options" starts at index 5.
  EXPECT_EQ(ofn.nFileOffset, 5);
  EXPECT_EQ(user.last.filters.size(), 1u);
  EXPECT_EQ(user.last.filters[0].second, L"*.zelo");
  // GetSaveFileNameW marks the request as a save.
  EXPECT_TRUE(user.last.save);
  user.path = L"/tmp/a.txt";
  EXPECT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_STREQ(file, L"/tmp/a.txt") << "a path with an extension keeps it";
}

TEST_F(ResponderTest, FileDialogCancelAndTooSmallABuffer) {
  Answering user;
  win::SetResponder(&user);
  wchar_t file[8] = L"";
  OPENFILENAMEW ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 8;
  user.choose = false;
  // A cancel returns FALSE with extended error 0, which tells it apart from a failure.
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  user.choose = true;
  user.path = L"/a/very/long/path.zelo";
  // The 22-character path does not fit in 8 characters, so the call fails with
  // FNERR_BUFFERTOOSMALL.
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_STREQ(file, L"") << "nothing is written past the buffer";
  win::SetResponder(nullptr);
  EXPECT_FALSE(GetOpenFileNameW(&ofn)) << "without a responder the user cancels";
}

TEST_F(ResponderTest, HelpCallsAreRecordedWithTheirPairList) {
  // A HELP_CONTEXTMENU pair list ended by a 0, 0 pair, which the record leaves out.
  DWORD ids[] = {3550, 3550, 1, 1, 0, 0};
  WinHelpW(nullptr, L"velk_csTarvos.hlp", HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(ids));
  WinHelpW(nullptr, L"velk_csTarvos.hlp", HELP_CONTEXTPOPUP, 3550);
  ASSERT_EQ(win::UserEvents().size(), 2u);
  EXPECT_EQ(win::UserEvents()[0].help.pairs, (std::vector<DWORD>{3550, 3550, 1, 1}));
  EXPECT_EQ(win::UserEvents()[1].help.data, 3550u);
  EXPECT_EQ(win::UserEvents()[1].type, HELP_CONTEXTPOPUP);
}

// Packs its variadic arguments into a va_list for FormatMessageW, which reads the pattern string
// and writes into a 256-character buffer. It returns the character count, and on 0 leaves out
// empty.
DWORD FormatVa(std::wstring* out, const wchar_t* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  wchar_t buf[256];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, pattern, 0, 0, buf, 256, &args);
  va_end(args);
  *out = n ? buf : L"";
  return n;
}

TEST(FormatMessageTest, InsertsFromAVariableArgumentList) {
  std::wstring out;
  FormatVa(&out, L"Please specify %1!s! field", L"Radius2");
  EXPECT_EQ(out, L"Please specify Radius2 field");
  FormatVa(&out, L"Generating threat dome ( %1!d! of %2!d! ) ... Press Esc To Cancel", 3, 10);
  EXPECT_EQ(out, L"Generating threat dome ( 3 of 10 ) ... Press Esc To Cancel");
  FormatVa(&out, L"%2!s! before %1!d!", 7, L"text");
  EXPECT_EQ(out, L"text before 7") << "arguments are taken in number order";
  // %% gives one percent sign, and %0 ends the output, so " and cut" is dropped.
  FormatVa(&out, L"%1 100%% done%0 and cut", L"x");
  EXPECT_EQ(out, L"x 100% done");
  // !5d! right-aligns -12 in 5 columns, !-4s! left-aligns "ab" in 4, and !x! writes 255 as ff.
  FormatVa(&out, L"[%1!5d!|%2!-4s!|%3!x!]", -12, L"ab", 255u);
  EXPECT_EQ(out, L"[  -12|ab  |ff]");
}

TEST(FormatMessageTest, ArgumentArrayModuleAndBuffers) {
  // The module's message table holds id 3272 with the text after the tab.
  auto module = MakeModule({}, "3272\tPlease specify %1!s! field\n");
  // With FORMAT_MESSAGE_ARGUMENT_ARRAY the inserts are an array of DWORD_PTR, passed through the
  // va_list* parameter by a cast.
  DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(L"Visible")};
  wchar_t buf[64];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           module.get(), 3272, 0, buf, 64, reinterpret_cast<va_list*>(args));
  EXPECT_EQ(std::wstring(buf, n), L"Please specify Visible field");
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE, module.get(), 9999, 0, buf, 64, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  // The result is 28 characters long, so a 10-character buffer fails.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                           module.get(), 3272, 0, buf, 10, reinterpret_cast<va_list*>(args)),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  LPWSTR block = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument receives the address of a new block,
  // freed below with LocalFree. FORMAT_MESSAGE_IGNORE_INSERTS keeps %1!s! as written.
  n = FormatMessageW(
      FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
      L"keep %1!s! as is", 0, 0, reinterpret_cast<LPWSTR>(&block), 0, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::wstring(block, n), L"keep %1!s! as is");
  LocalFree(block);
}

TEST(FormatMessageTest, CheckedInsertsRefuseMissingOrMismatchedArguments) {
  std::wstring out;
  std::string err;
  // The arguments are strings and 64-bit integers, matched by position to %1 and %2.
  EXPECT_TRUE(win::FormatInserts(L"%1!s! of %2!d!", {std::wstring(L"a"), 5LL}, &out, &err));
  EXPECT_EQ(out, L"a of 5");
  EXPECT_FALSE(win::FormatInserts(L"%1!s! of %2!d!", {std::wstring(L"a")}, &out, &err));
  EXPECT_EQ(err, "no argument 2");
  EXPECT_FALSE(win::FormatInserts(L"%1!d!", {std::wstring(L"a")}, &out, &err));
  EXPECT_EQ(err, "argument 1 does not suit its format");
  // out still holds the text from the last success.
  EXPECT_EQ(out, L"a of 5") << "a failure leaves the output alone";
}

TEST_F(ResponderTest, BrushesSystemColoursAndImages) {
  // Baseline of live GDI objects, so the checks below count only what this test makes.
  std::size_t before = win::LiveGdiObjectCount();
  HBRUSH sys = GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_EQ(win::BrushColor(sys), GetSysColor(COLOR_BTNFACE));
  EXPECT_TRUE(win::IsSystemBrush(sys));
  // Deleting a system brush answers TRUE but leaves the brush usable and outside the live count.
  EXPECT_TRUE(DeleteObject(sys));
  EXPECT_EQ(win::BrushColor(sys), GetSysColor(COLOR_BTNFACE)) << "a system brush survives deletion";
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  EXPECT_EQ(win::LiveGdiObjectCount(), before + 1);
  EXPECT_EQ(win::BrushColor(red), RGB(255, 0, 0));
  EXPECT_TRUE(DeleteObject(red));
  // A second delete of the same brush fails.
  EXPECT_FALSE(DeleteObject(red));
  EXPECT_EQ(win::LiveGdiObjectCount(), before);

  // A 4 x 3 bitmap file, 24 bits per pixel.
  std::string bmp(54 + 3 * 12, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 40;
  bmp[18] = 4;
  bmp[22] = 3;
  bmp[28] = 24;
  // Resource 9 holds text that is not a bitmap, and 10 is absent; these give the two failures
  // below.
  auto module = MakeModule({{{"BITMAPS", "3005"}, bmp}, {{"BITMAPS", "9"}, "not a bitmap"}});
  HBITMAP b = LoadBitmapW(module.get(), MAKEINTRESOURCEW(3005));
  ASSERT_NE(b, nullptr);
  BITMAP info;
  // GetObjectW answers with the number of bytes it filled, here the whole BITMAP.
  ASSERT_EQ(GetObjectW(b, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmHeight, 3);
  EXPECT_EQ(LoadBitmapW(module.get(), MAKEINTRESOURCEW(9)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(LoadBitmapW(module.get(), MAKEINTRESOURCEW(10)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  DeleteObject(b);
  EXPECT_NE(LoadCursorW(nullptr, IDC_WAIT), nullptr);
  // Each load of a system cursor returns the same handle.
  EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), LoadCursorW(nullptr, IDC_WAIT))
      << "system cursors are shared";
}

}  // namespace
}  // namespace velk::test

/*
 * Exercises windows in the emulation: how handles are handed out, creation errors, destruction
 * order, ownership, sibling order, visibility, focus and enabling, subclass and window procedure
 * chains, help and context-menu forwarding, and coordinate mapping. Windows come from the WinTest
 * fixture's MakeTopWindow and MakeChild. Several tests attach a captureless subclass procedure
 * whose reference data points at a local vector or struct, so the window's messages are recorded
 * there for the checks that follow.
 */
#include "platform/win/window.h"

#include "platform/win/thread.h"
#include "tests/platform/win/win_fixture.h"

namespace velk::test {
namespace {

using WindowTest = WinTest;

TEST_F(WindowTest, HandlesIncreaseAndAreNeverReused) {
  HWND a = MakeTopWindow();
  HWND b = MakeTopWindow();
  // Handles compare as growing numbers: a later window gets a larger one.
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(a), reinterpret_cast<std::uintptr_t>(b));
  ASSERT_TRUE(DestroyWindow(a));
  EXPECT_FALSE(IsWindow(a));
  HWND c = MakeTopWindow();
  // Even after a is destroyed, the next window gets a new, larger handle, never a's.
  EXPECT_NE(c, a);
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(b), reinterpret_cast<std::uintptr_t>(c));
  EXPECT_FALSE(DestroyWindow(a)) << "a destroyed handle stays invalid";
}

TEST_F(WindowTest, UnknownClassFailsWithItsError) {
  EXPECT_EQ(
      CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  // The class lookup fails, so creation returns null and sets the error code the test expects.
  EXPECT_EQ(GetLastError(), 1407u);
}

// Destruction: the parent sees WM_DESTROY before its children, WM_NCDESTROY after them.
TEST_F(WindowTest, DestroyOrderParentFirstThenChildrenNcDestroyLast) {
  HWND top = MakeTopWindow();
  HWND child = MakeChild(top, WC_STATIC, L"x", 0, 5);
  std::vector<std::pair<HWND, UINT>> seen;
  auto proc = +[](HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) -> LRESULT {
    if (m == WM_DESTROY || m == WM_NCDESTROY)
      reinterpret_cast<std::vector<std::pair<HWND, UINT>>*>(ref)->push_back({h, m});
    return DefSubclassProc(h, m, w, l);
  };
  // Both windows write to one record, so the vector shows the order across parent and child.
  SetWindowSubclass(top, proc, 1, reinterpret_cast<DWORD_PTR>(&seen));
  SetWindowSubclass(child, proc, 1, reinterpret_cast<DWORD_PTR>(&seen));
  DestroyWindow(top);
  std::vector<std::pair<HWND, UINT>> want = {
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(seen, want);
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(WindowTest, OwnedWindowsDieWithTheirOwner) {
  HWND owner = MakeTopWindow();
  // A WS_POPUP given a parent handle takes it as its owner, and GetParent also answers the owner.
  HWND owned = CreateWindowExW(0, WC_PLAINWINDOW, L"owned", WS_POPUP, 0, 0, 10, 10, owner, nullptr,
                               nullptr, nullptr);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  EXPECT_EQ(GetParent(owned), owner);
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(owned));
}

TEST_F(WindowTest, SiblingChainFollowsCreationOrder) {
  HWND top = MakeTopWindow();
  HWND a = MakeChild(top, WC_STATIC, L"a", 0, 1);
  HWND b = MakeChild(top, WC_STATIC, L"b", 0, 2);
  HWND c = MakeChild(top, WC_STATIC, L"c", 0, 3);
  // GW_CHILD gives the first child created, and GW_HWNDNEXT walks on in creation order, ending in
  // null after c.
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
  // GetDlgItem and GetDlgCtrlID map between the ids given to MakeChild and the windows.
  EXPECT_EQ(GetDlgItem(top, 2), b);
  EXPECT_EQ(GetDlgCtrlID(c), 3);
}

TEST_F(WindowTest, VisibilityNeedsEveryAncestorVisible) {
  HWND top = MakeTopWindow();
  HWND child = MakeChild(top, WC_STATIC, L"x", 0, 1);
  EXPECT_TRUE(IsWindowVisible(child));
  // ShowWindow returns whether the window was visible before the call, not what it is now.
  EXPECT_TRUE(ShowWindow(top, SW_HIDE)) << "answers that it was visible";
  EXPECT_FALSE(IsWindowVisible(child));
  EXPECT_TRUE(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) << "its own flag stays";
}

TEST_F(WindowTest, FocusMovesWithKillBeforeSet) {
  HWND top = MakeTopWindow();
  HWND a = MakeChild(top, WC_EDIT, L"", 0, 1);
  HWND b = MakeChild(top, WC_EDIT, L"", 0, 2);
  // Records the messages top receives, including the edits' WM_COMMAND notifications.
  MessageLog log;
  log.Watch(top);
  SetFocus(a);
  SetFocus(b);
  EXPECT_EQ(GetFocus(), b);
  // The parent hears the edits' focus notifications: a gets, a loses, b gets.
  std::vector<std::pair<int, WORD>> notes;
  for (auto& e : log.entries)
    if (e.msg == WM_COMMAND) notes.push_back({LOWORD(e.wp), HIWORD(e.wp)});
  std::vector<std::pair<int, WORD>> want = {{1, EN_SETFOCUS}, {1, EN_KILLFOCUS}, {2, EN_SETFOCUS}};
  EXPECT_EQ(notes, want);
}

TEST_F(WindowTest, DisablingTheFocusWindowTakesTheFocusAway) {
  HWND top = MakeTopWindow();
  HWND a = MakeChild(top, WC_EDIT, L"", 0, 1);
  SetFocus(a);
  // EnableWindow returns whether the window was disabled before the call: FALSE here, TRUE below.
  EXPECT_FALSE(EnableWindow(a, FALSE)) << "it was enabled";
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(EnableWindow(a, TRUE)) << "it was disabled";
}

// Subclasses: the last installed runs first and passes on; removing one keeps the others.
TEST_F(WindowTest, SubclassChainRunsNewestFirst) {
  HWND top = MakeTopWindow();
  std::vector<int> order;
  // The subclass id goes into the record, which tells the three installs apart.
  auto proc = +[](HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR ref) -> LRESULT {
    if (m == WM_USER + 7) reinterpret_cast<std::vector<int>*>(ref)->push_back(static_cast<int>(id));
    return DefSubclassProc(h, m, w, l);
  };
  SetWindowSubclass(top, proc, 1, reinterpret_cast<DWORD_PTR>(&order));
  SetWindowSubclass(top, proc, 2, reinterpret_cast<DWORD_PTR>(&order));
  SetWindowSubclass(top, proc, 3, reinterpret_cast<DWORD_PTR>(&order));
  SendMessageW(top, WM_USER + 7, 0, 0);
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  order.clear();
  // Removing the middle one leaves 3 passing straight on to 1.
  RemoveWindowSubclass(top, proc, 2);
  SendMessageW(top, WM_USER + 7, 0, 0);
  EXPECT_EQ(order, (std::vector<int>{3, 1}));
}

TEST_F(WindowTest, WindowProcReplacementReturnsThePrevious) {
  HWND top = MakeTopWindow();
  // Static because the captureless lambda can reach it only this way.
  static WNDPROC previous = nullptr;
  auto mine = +[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) return 42;
    return CallWindowProcW(previous, h, m, w, l);
  };
  previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(top, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(mine)));
  // A WC_PLAINWINDOW starts with DefWindowProcW as its procedure.
  EXPECT_EQ(previous, &DefWindowProcW);
  EXPECT_EQ(SendMessageW(top, WM_USER, 0, 0), 42);
  // Messages other than WM_USER reach the previous procedure, so setting the text still works.
  SetWindowTextW(top, L"through");
  EXPECT_EQ(win::WindowText(top), L"through");
}

TEST_F(WindowTest, HelpAndContextMenuClimbToTheParent) {
  HWND top = MakeTopWindow();
  HWND edit = MakeChild(top, WC_EDIT, L"", 0, 77);
  struct Seen {
    int helpId = 0;
    HWND menuWindow = nullptr;
  } seen;
  // Records what reaches top: WM_HELP's control id and WM_CONTEXTMENU's source window.
  auto proc = +[](HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) -> LRESULT {
    auto* s = reinterpret_cast<Seen*>(ref);
    if (m == WM_HELP) s->helpId = reinterpret_cast<HELPINFO*>(l)->iCtrlId;
    if (m == WM_CONTEXTMENU) s->menuWindow = reinterpret_cast<HWND>(w);
    return DefSubclassProc(h, m, w, l);
  };
  SetWindowSubclass(top, proc, 1, reinterpret_cast<DWORD_PTR>(&seen));
  SetFocus(edit);
  // F1 on the edit raises WM_HELP and the right button release raises WM_CONTEXTMENU. Both reach
  // top with the edit named.
  SendMessageW(edit, WM_KEYDOWN, VK_F1, 0);
  SendMessageW(edit, WM_RBUTTONUP, 0, MAKELPARAM(3, 4));
  // Removed while seen is still alive, so top no longer writes to it once the test body returns.
  RemoveWindowSubclass(top, proc, 1);
  EXPECT_EQ(seen.helpId, 77);
  EXPECT_EQ(seen.menuWindow, edit);
}

TEST_F(WindowTest, ScreenAndClientCoordinates) {
  HWND top = CreateWindowExW(0, WC_PLAINWINDOW, L"", WS_POPUP, 100, 50, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
  // The child's rectangle is left, top, right and bottom in top's client coordinates, so the child
  // is 50 by 20.
  HWND child = MakeChild(top, WC_STATIC, L"", 0, 1, {10, 20, 60, 40});
  RECT r{};
  GetWindowRect(child, &r);
  // 100 + 10 and 50 + 20 give the corner at 110, 70. This shows that top's client area starts at
  // its window corner.
  EXPECT_EQ(r, (RECT{110, 70, 160, 90}));
  POINT p{115, 75};
  ScreenToClient(child, &p);
  // 115 − 110 = 5 and 75 − 70 = 5.
  EXPECT_EQ(p, (POINT{5, 5}));
  GetClientRect(child, &r);
  // The client rectangle starts at 0, 0 and has the child's own size.
  EXPECT_EQ(r, (RECT{0, 0, 50, 20}));
}

}  // namespace
}  // namespace velk::test

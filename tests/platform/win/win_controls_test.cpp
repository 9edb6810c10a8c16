/*
 * Tests the platform's common controls through raw messages, WTL wrappers and simulated user
 * input. ControlsTest gives every test a top window whose messages a MessageLog records.
 * Commands(id) then yields, in order, the notification codes sent by the child with that id.
 * ListViewTest adds a three-row report list view with check boxes. Several tests run a table of
 * cases against fresh controls or a shared one. Tests that install a subclass on the top window
 * remove it before returning, so the next test sees the plain window.
 */
#include <algorithm>
#include <cwchar>

#include "platform/win/common_controls.h"
#include "platform/win/control_wrappers.h"
#include "platform/win/gdi.h"
#include "platform/win/user_input.h"
#include "tests/platform/win/win_fixture.h"

namespace velk::test {
namespace {

class ControlsTest : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    top = MakeTopWindow();
    // Watching starts before any child exists, so notifications from every control created later
    // are logged.
    log.Watch(top);
  }
  HWND top = nullptr;
  MessageLog log;
};

TEST_F(ControlsTest, EditStylesShapeWhatIsTyped) {
  struct Case {
    DWORD style;
    int limit;
    std::wstring typed;
    std::wstring expect;
  };
  // A limit of 0 skips EM_LIMITTEXT. The backspace in "ab\bc" deletes 'b', giving "ac". ES_NUMBER
  // drops 'a' and '-'. A read-only edit takes nothing.
  const Case cases[] = {
      {ES_UPPERCASE, 0, L"18tWl", L"18TWL"}, {ES_LOWERCASE, 0, L"AbC", L"abc"},
      {ES_NUMBER, 0, L"1a2-3", L"123"},      {0, 4, L"abcdef", L"abcd"},
      {ES_READONLY, 0, L"abc", L""},         {0, 0, L"ab\bc", L"ac"},
  };
  // Pre-increment gives the first case id 101, and each case gets a new edit.
  int id = 100;
  for (const Case& c : cases) {
    HWND e = MakeChild(top, WC_EDIT, L"", c.style, ++id);
    if (c.limit) SendMessageW(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
    SetFocus(e);
    win::user::PostText(c.typed);
    win::PumpMessages();
    EXPECT_EQ(win::WindowText(e), c.expect) << "style " << c.style;
  }
}

TEST_F(ControlsTest, EditNotifiesChangesAndFocus) {
  HWND e = MakeChild(top, WC_EDIT, L"", ES_UPPERCASE, 7);
  HWND other = MakeChild(top, WC_BUTTON, L"b", BS_PUSHBUTTON, 8);
  SetWindowTextW(e, L"abc");
  EXPECT_EQ(win::WindowText(e), L"ABC") << "set texts follow the case style too";
  // The input helpers return an empty string on success and a reason otherwise, such as "hidden"
  // or "disabled".
  EXPECT_EQ(win::user::SetEditText(e, L"x"), L"");
  win::user::ClickButton(other);
  // The first update and change pair comes from SetWindowTextW. The focus gain and the second pair
  // come from the simulated typing, and the focus loss comes from clicking the other button.
  std::vector<WORD> want = {EN_UPDATE, EN_CHANGE, EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_KILLFOCUS};
  EXPECT_EQ(log.Commands(7), want);
  EXPECT_EQ(win::WindowText(e), L"X");
  // The user-style edit leaves the modify flag set.
  EXPECT_TRUE(SendMessageW(e, EM_GETMODIFY, 0, 0));
}

TEST_F(ControlsTest, EditSelectionAndReplace) {
  HWND e = MakeChild(top, WC_EDIT, L"hello world", 0, 7);
  // An end of -1 selects to the end of the text, which is 11 for "hello world".
  SendMessageW(e, EM_SETSEL, 6, -1);
  DWORD a = 0, b = 0;
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 6u);
  EXPECT_EQ(b, 11u);
  // Replaces the selected "world" at 6..11.
  SendMessageW(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L"there"));
  EXPECT_EQ(win::WindowText(e), L"hello there");
}

TEST_F(ControlsTest, ButtonsCheckThemselvesAndNotify) {
  HWND check = MakeChild(top, WC_BUTTON, L"c", BS_AUTOCHECKBOX, 1);
  HWND r1 = MakeChild(top, WC_BUTTON, L"r1", BS_AUTORADIOBUTTON | WS_GROUP, 2);
  HWND r2 = MakeChild(top, WC_BUTTON, L"r2", BS_AUTORADIOBUTTON, 3);
  HWND r3 = MakeChild(top, WC_BUTTON, L"r3", BS_AUTORADIOBUTTON, 4);
  // WS_GROUP on r4 starts a new group, so clicking r3 leaves r4 checked.
  HWND next = MakeChild(top, WC_BUTTON, L"r4", BS_AUTORADIOBUTTON | WS_GROUP, 5);
  // BM_SETCHECK sends no BN_CLICKED, so only the clicks on ids 1 and 4 appear below. For r1 (id 2)
  // the test checks the state and not the log.
  SendMessageW(next, BM_SETCHECK, BST_CHECKED, 0);
  win::user::ClickButton(check);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  win::user::ClickButton(r1);
  win::user::ClickButton(r3);
  // Clicking r3 unchecked r1, the earlier choice in the same group.
  EXPECT_EQ(SendMessageW(r1, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_EQ(SendMessageW(next, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED))
      << "another group";
  EXPECT_EQ(log.Commands(1), (std::vector<WORD>{BN_CLICKED}));
  EXPECT_EQ(log.Commands(4), (std::vector<WORD>{BN_CLICKED}));
}

TEST_F(ControlsTest, DisabledButtonIgnoresClicks) {
  HWND b = MakeChild(top, WC_BUTTON, L"b", BS_PUSHBUTTON | WS_DISABLED, 1);
  // A disabled button sends nothing even for BM_CLICK, and the input helper refuses with
  // "disabled".
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_TRUE(log.Commands(1).empty());
  EXPECT_EQ(win::user::ClickButton(b), L"disabled");
}

TEST_F(ControlsTest, ComboKeepsItemsDataAndSelectionInStep) {
  WTL::CComboBox combo(MakeChild(top, WC_COMBOBOX, L"", CBS_DROPDOWNLIST, 9));
  EXPECT_EQ(combo.AddString(L"Beta"), 0);
  EXPECT_EQ(combo.AddString(L"alpha"), 1) << "unsorted: appended";
  // The list is now Zulu, Beta, alpha, so index 2 below is "alpha".
  EXPECT_EQ(combo.InsertString(0, L"Zulu"), 0);
  combo.SetItemData(2, 0xABCD);
  EXPECT_EQ(combo.SetCurSel(2), 2);
  EXPECT_EQ(win::WindowText(combo), L"alpha");
  // Returns the remaining count, 2. alpha moves from index 2 to index 1, and the selection and
  // item data move with it.
  EXPECT_EQ(combo.DeleteString(0), 2);
  EXPECT_EQ(combo.GetCurSel(), 1) << "the selection follows its item";
  EXPECT_EQ(combo.GetItemData(1), 0xABCDu);
  // An out-of-range index fails and also clears the selection to -1.
  EXPECT_EQ(combo.SetCurSel(5), CB_ERR);
  EXPECT_EQ(combo.GetCurSel(), -1);
  EXPECT_EQ(combo.GetItemData(9), static_cast<DWORD_PTR>(CB_ERR));
  std::wstring text;
  EXPECT_FALSE(combo.GetLBText(9, text));
}

TEST_F(ControlsTest, ComboSearchesIgnoreCase) {
  WTL::CComboBox combo(MakeChild(top, WC_COMBOBOX, L"", CBS_DROPDOWNLIST, 9));
  // Indexes 0 to 3 are "Selected datasets", "All datasets", "selected datasets" and "Sel".
  for (const wchar_t* s : {L"Selected datasets", L"All datasets", L"selected datasets", L"Sel"})
    combo.AddString(s);
  struct Case {
    bool exact;
    int start;
    const wchar_t* text;
    int expect;
  };
  // The search starts after start and wraps round, and -1 searches from the top. Exact "selected
  // datasets" after 0 gives 2, and after 2 it wraps to 0. Prefix "sel" after 0 gives 2. "all"
  // after 3 wraps to 1. Exact "Selected" fails because no whole item matches, while exact "sel"
  // finds "Sel" at 3.
  const Case cases[] = {
      {true, -1, L"SELECTED DATASETS", 0},
      {true, 0, L"selected datasets", 2},
      {true, 2, L"Selected datasets", 0},
      {true, -1, L"Selected", CB_ERR},
      {false, -1, L"sel", 0},
      {false, 0, L"sel", 2},
      {false, 3, L"all", 1},
      {true, -1, L"sel", 3},
      {false, -1, L"x", CB_ERR},
  };
  for (const Case& c : cases) {
    int got = c.exact ? combo.FindStringExact(c.start, c.text) : combo.FindString(c.start, c.text);
    EXPECT_EQ(got, c.expect) << (c.exact ? "exact " : "prefix ") << c.start;
  }
}

TEST_F(ControlsTest, SortedComboInsertsInOrder) {
  // Sorting ignores case, giving Alpha, charlie, delta.
  WTL::CComboBox combo(MakeChild(top, WC_COMBOBOX, L"", CBS_DROPDOWNLIST | CBS_SORT, 9));
  combo.AddString(L"delta");
  combo.AddString(L"Alpha");
  combo.AddString(L"charlie");
  std::wstring t;
  combo.GetLBText(0, t);
  EXPECT_EQ(t, L"Alpha");
  combo.GetLBText(2, t);
  EXPECT_EQ(t, L"delta");
}

TEST_F(ControlsTest, UserChoiceOfComboItemNotifiesTheParent) {
  WTL::CComboBox combo(MakeChild(top, WC_COMBOBOX, L"", CBS_DROPDOWNLIST, 9));
  combo.AddString(L"a");
  combo.AddString(L"b");
  // "B" matches the item "b" regardless of case. The helper drops the list, chooses and closes it,
  // and sends the codes listed below.
  EXPECT_EQ(win::user::SelectComboText(combo, L"B"), L"");
  EXPECT_EQ(combo.GetCurSel(), 1);
  std::vector<WORD> codes = log.Commands(9);
  std::vector<WORD> want = {CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP};
  EXPECT_EQ(codes, want);
  // Only two items exist, so the helper returns a reason instead of "".
  EXPECT_NE(win::user::SelectComboItem(combo, 2), L"") << "no third item";
}

TEST_F(ControlsTest, ListBoxMultipleSelection) {
  WTL::CListBox list(MakeChild(top, WC_LISTBOX, L"", LBS_MULTIPLESEL | LBS_NOTIFY, 3));
  for (const wchar_t* s : {L"a", L"b", L"c"}) list.AddString(s);
  win::user::SelectListBoxItem(list, 0);
  win::user::SelectListBoxItem(list, 2);
  EXPECT_EQ(list.GetSelCount(), 2);
  int items[3] = {};
  // Fills up to 3 indexes and returns the count. With rows 0 and 2 selected, the second slot holds
  // 2.
  EXPECT_EQ(SendMessageW(list, LB_GETSELITEMS, 3, reinterpret_cast<LPARAM>(items)), 2);
  EXPECT_EQ(items[1], 2);
  // A multiple-selection list refuses single-selection calls with LB_ERR.
  EXPECT_EQ(list.SetCurSel(1), LB_ERR) << "not for multiple selection";
  EXPECT_EQ(log.Commands(3).back(), LBN_SELCHANGE);
}

class ListViewTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The list is 215 pixels wide, and its one column is 200 wide. The hit test below relies on
    // these numbers.
    lv.Attach(MakeChild(top, WC_LISTVIEW, L"", LVS_REPORT, 20, {0, 0, 215, 200}));
    // The check-box style gives every row a state image, which the checks and hit tests use.
    lv.SetExtendedListViewStyle(LVS_EX_CHECKBOXES | LVS_EX_ONECLICKACTIVATE | LVS_EX_BORDERSELECT);
    lv.InsertColumn(0, L"Layers", LVCFMT_LEFT, 200);
    for (const wchar_t* s : {L"one", L"two", L"three"}) lv.InsertItem(lv.GetItemCount(), s);
  }
  std::vector<int> CheckedRows() const {
    std::vector<int> out;
    for (int i = 0; i < lv.GetItemCount(); ++i)
      if (lv.GetCheckState(i)) out.push_back(i);
    return out;
  }
  WTL::CListViewCtrl lv;
};

TEST_F(ListViewTest, NewRowsGetUncheckedBoxes) {
  // New rows get state image 1, the unchecked box. Checked is image 2, as the notification test
  // shows.
  EXPECT_EQ(lv.GetItemState(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
  lv.SetCheckState(1, TRUE);
  EXPECT_EQ(CheckedRows(), (std::vector<int>{1}));
  EXPECT_EQ(lv.GetItemText(2, 0), L"three");
}

TEST_F(ListViewTest, HitTestFollowsTheRowLayout) {
  struct Case {
    POINT p;
    int item;
    UINT flags;
  };
  // At x=5 the first row's point falls on its check box, and at x=30 on the label. A point below
  // the third row, in the header (y=5), or right of the 200-pixel column (x=205) hits nothing.
  const Case cases[] = {
      {{5, kListViewHeaderHeight + 2}, 0, LVHT_ONITEMSTATEICON},
      {{30, kListViewHeaderHeight + kListViewRowHeight + 2}, 1, LVHT_ONITEMLABEL},
      {{30, kListViewHeaderHeight + 3 * kListViewRowHeight + 2}, -1, LVHT_NOWHERE},
      {{30, 5}, -1, LVHT_NOWHERE},
      {{205, kListViewHeaderHeight + 2}, -1, LVHT_NOWHERE},
  };
  for (const Case& c : cases) {
    LVHITTESTINFO info;
    info.pt = c.p;
    EXPECT_EQ(lv.HitTest(&info), c.item) << c.p.x << "," << c.p.y;
    EXPECT_EQ(info.flags, c.flags) << c.p.x << "," << c.p.y;
  }
}

TEST_F(ListViewTest, ClickOnCheckBoxTogglesWithoutChangingSelection) {
  // The plain click selects row 0. The box click on row 2 checks it and leaves the selection on
  // row 0.
  win::user::ClickListViewItem(lv, 0, false);
  win::user::ClickListViewItem(lv, 2, true);
  EXPECT_EQ(CheckedRows(), (std::vector<int>{2}));
  EXPECT_EQ(lv.GetSelectedCount(), 1u);
  EXPECT_EQ(lv.GetNextItem(-1, LVNI_SELECTED), 0);
  win::user::ClickListViewItem(lv, 2, true);
  EXPECT_TRUE(CheckedRows().empty());
}

TEST_F(ListViewTest, CtrlClickAddsToTheSelectionAndSpaceTogglesTheFocusedRow) {
  win::user::ClickListViewItem(lv, 0, false);
  // The last argument appears to hold Ctrl down: row 2 is added to the selection and takes the
  // focus.
  win::user::ClickListViewItem(lv, 2, false, true);
  EXPECT_EQ(lv.GetSelectedCount(), 2u);
  EXPECT_EQ(lv.GetNextItem(-1, LVNI_FOCUSED), 2);
  win::user::ClickListViewItem(lv, 1, false);
  EXPECT_EQ(lv.GetSelectedCount(), 1u) << "a plain click selects only its row";
  // Space toggles the check box of the focused row, which is row 1 after the plain click.
  SendMessageW(lv, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(CheckedRows(), (std::vector<int>{1}));
}

TEST_F(ListViewTest, StateChangesAreAnnouncedAndCanBeRefused) {
  std::vector<std::pair<int, UINT>> changed;
  // Static so that the captureless lambda, converted with + to the function pointer
  // SetWindowSubclass needs, can read it.
  static bool refuse = false;
  auto proc = +[](HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR ref) -> LRESULT {
    if (m == WM_NOTIFY) {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(l);
      // Returning TRUE from LVN_ITEMCHANGING refuses the change, so no LVN_ITEMCHANGED follows and
      // row 2 stays unchecked.
      if (nm->hdr.code == static_cast<UINT>(LVN_ITEMCHANGING) && refuse) return TRUE;
      if (nm->hdr.code == static_cast<UINT>(LVN_ITEMCHANGED))
        reinterpret_cast<std::vector<std::pair<int, UINT>>*>(ref)->push_back(
            {nm->iItem, nm->uNewState});
    }
    return DefSubclassProc(h, m, w, l);
  };
  // The address of changed travels as the subclass reference data, which is the ref argument
  // above.
  SetWindowSubclass(top, proc, 5, reinterpret_cast<DWORD_PTR>(&changed));
  lv.SetCheckState(1, TRUE);
  refuse = true;
  lv.SetCheckState(2, TRUE);
  refuse = false;
  RemoveWindowSubclass(top, proc, 5);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].first, 1);
  EXPECT_EQ(changed[0].second & LVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
  EXPECT_EQ(CheckedRows(), (std::vector<int>{1}));
}

TEST_F(ListViewTest, ColumnsWidthsAndDeletion) {
  // "Layers" measures 36, six characters at 6 pixels each.
  EXPECT_EQ(lv.GetStringWidth(L"Layers"), 36);
  lv.SetColumnWidth(0, LVSCW_AUTOSIZE);
  // The widest row text is "three": 5 characters × 6 = 30 pixels. The label's left offset and a
  // margin of 12 are added to that.
  EXPECT_EQ(lv.GetColumnWidth(0), 6 * 5 + kListViewLabelLeft + 12)
      << "widest row text plus box and margin";
  EXPECT_TRUE(lv.DeleteItem(0));
  EXPECT_EQ(lv.GetItemText(0, 0), L"two");
  // Index 5 does not exist, so nothing is deleted.
  EXPECT_FALSE(lv.DeleteItem(5));
  lv.DeleteAllItems();
  EXPECT_EQ(lv.GetItemCount(), 0);
}

TEST_F(ControlsTest, TreeViewStructureAndSelection) {
  WTL::CTreeViewCtrl tree(MakeChild(top, WC_TREEVIEW, L"", TVS_CHECKBOXES, 30));
  HTREEITEM root = tree.InsertItem(L"root", TVI_ROOT, TVI_LAST);
  HTREEITEM b = tree.InsertItem(L"b", root, TVI_LAST);
  // TVI_FIRST puts "a" before the earlier "b".
  HTREEITEM a = tree.InsertItem(L"a", root, TVI_FIRST);
  EXPECT_EQ(tree.GetChildItem(root), a);
  EXPECT_EQ(tree.GetNextSiblingItem(a), b);
  EXPECT_EQ(tree.GetParentItem(b), root);
  // The count includes the root as well as its two children.
  EXPECT_EQ(tree.GetCount(), 3u);
  EXPECT_EQ(win::user::SelectTreeItem(tree, b), L"");
  EXPECT_EQ(tree.GetSelectedItem(), b);
  tree.SetCheckState(a, TRUE);
  EXPECT_TRUE(tree.GetCheckState(a));
  EXPECT_FALSE(tree.GetCheckState(b));
  // Deleting the root removes its children too, and the selected "b" with them, so no item is
  // selected.
  tree.DeleteItem(root);
  EXPECT_EQ(tree.GetCount(), 0u);
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
}

TEST_F(ControlsTest, TabChangeCanBeRefused) {
  WTL::CTabCtrl tab(MakeChild(top, WC_TABCONTROL, L"", 0, 40));
  tab.InsertItem(0, L"General");
  tab.InsertItem(1, L"Output");
  EXPECT_EQ(tab.GetCurSel(), 0);
  static bool refuse = true;
  // A nonzero answer to TCN_SELCHANGING keeps the current tab.
  auto proc = +[](HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) -> LRESULT {
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == static_cast<UINT>(TCN_SELCHANGING))
      return refuse;
    return DefSubclassProc(h, m, w, l);
  };
  SetWindowSubclass(top, proc, 6, 0);
  win::user::SelectTab(tab, 1);
  EXPECT_EQ(tab.GetCurSel(), 0);
  refuse = false;
  win::user::SelectTab(tab, 1);
  EXPECT_EQ(tab.GetCurSel(), 1);
  RemoveWindowSubclass(top, proc, 6);
}

// Tabs that do not fit wrap into rows within the control's width, the chosen tab's row next to
// the page; a click on a tab (where the control shows it) chooses it.
TEST_F(ControlsTest, TabsWrapIntoRowsAndAClickChoosesOne) {
  // The control is 220 × 200 and the seven captions cannot fit on one line, so they must wrap.
  HWND tab = MakeChild(top, WC_TABCONTROL, L"", TCS_MULTILINE, 41, RECT{0, 0, 220, 200});
  const wchar_t* titles[] = {
      L"General",         L"Coordinate Tool",  L"Conversion", L"Geodesy Tools",
      L"Data Management", L"Terrain Analysis", L"3D"};
  for (int i = 0; i < 7; ++i) {
    TCITEMW item;
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(titles[i]);
    SendMessageW(tab, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  const int rows = static_cast<int>(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0));
  EXPECT_GE(rows, 2);
  auto rectOf = [&](int i) {
    RECT r{};
    EXPECT_TRUE(
        SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)));
    return r;
  };
  for (int i = 0; i < 7; ++i) {
    const RECT r = rectOf(i);
    SIZE text{};
    // Measures the caption; each tab must be at least this wide.
    GetTextExtentPoint32W(nullptr, titles[i], static_cast<int>(std::wcslen(titles[i])), &text);
    EXPECT_GE(r.right - r.left, text.cx) << "tab " << i << " holds its whole caption";
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 220) << "tab " << i;
    // At least 20 pixels at the bottom stay free of tabs.
    EXPECT_LT(r.bottom, 200 - 20) << "tab " << i;
    for (int j = 0; j < i; ++j) {
      const RECT o = rectOf(j);
      // Two rectangles overlap only when they intersect on both axes.
      EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom)
          << "tabs " << j << " and " << i << " overlap";
    }
  }
  RECT page{0, 0, 220, 200};
  // FALSE turns the control's rectangle into the page rectangle below the tabs.
  SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
  // Assumes every row is as tall as tab 0.
  EXPECT_GE(page.top, rows * (rectOf(0).bottom - rectOf(0).top)) << "the page lies below the rows";
  // A click in the middle of the last tab chooses it and brings its row next to the page.
  const RECT last = rectOf(6);
  // MAKELPARAM packs x in the low word and y in the high word, as the mouse messages expect.
  const LPARAM at = MAKELPARAM(static_cast<WORD>((last.left + last.right) / 2),
                               static_cast<WORD>((last.top + last.bottom) / 2));
  SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(tab, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 6);
  int lowest = 0;
  for (int i = 0; i < 7; ++i) lowest = std::max<int>(lowest, rectOf(i).bottom);
  // The chosen tab's row moved to the bottom, next to the page.
  EXPECT_EQ(rectOf(6).bottom, lowest);
  EXPECT_EQ(win::user::SelectTab(tab, 0), L"");
  EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 0);
}

TEST_F(ControlsTest, ProgressBarClampsAndStepsRoundTheRange) {
  WTL::CProgressBarCtrl p(MakeChild(top, PROGRESS_CLASS, L"", 0, 50));
  p.SetRange32(0, 50);
  // SetPos returns the old position, 0, and clamps 80 to the maximum, 50.
  EXPECT_EQ(p.SetPos(80), 0);
  EXPECT_EQ(p.GetPos(), 50);
  p.SetPos(45);
  p.SetStep(10);
  // StepIt returns the old position, 45. 45 + 10 = 55 passes 50, and the test expects 5.
  EXPECT_EQ(p.StepIt(), 45);
  EXPECT_EQ(p.GetPos(), 5) << "a step past the maximum starts again";
  // 5 − 20 = −15 clamps to the minimum, 0.
  p.OffsetPos(-20);
  EXPECT_EQ(p.GetPos(), 0);
}

TEST_F(ControlsTest, TrackBarReportsUserMovesToItsParent) {
  WTL::CTrackBarCtrl t(MakeChild(top, TRACKBAR_CLASS, L"", 0, 60));
  t.SetRange(0, 20);
  // 35 clamps to 20. The move ends with WM_HSCROLL TB_ENDTRACK to the parent, carrying the
  // trackbar's handle in lParam.
  win::user::MoveTrackBar(t, 35);
  EXPECT_EQ(t.GetPos(), 20);
  bool sawEnd = false;
  for (auto& e : log.entries)
    if (e.msg == WM_HSCROLL && LOWORD(e.wp) == TB_ENDTRACK &&
        reinterpret_cast<HWND>(e.lp) == t.m_hWnd)
      sawEnd = true;
  EXPECT_TRUE(sawEnd);
  // Negative positions clamp to the range minimum.
  t.SetPos(-5);
  EXPECT_EQ(t.GetPos(), 0);
}

TEST_F(ControlsTest, ToolTipTextsFromTextsAndResourceIds) {
  // The module's string table holds string 3001, which the button's tool loads below.
  auto module = MakeModule({}, "3001\tShows the observers\n");
  HWND button = MakeChild(top, WC_BUTTON, L"b", 0, 70);
  HWND edit = MakeChild(top, WC_EDIT, L"", 0, 71);
  WTL::CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(top));
  // A MAKEINTRESOURCEW id with a module makes the tool's text the string loaded from that module.
  tip.AddTool(button, MAKEINTRESOURCEW(3001), module.get());
  tip.AddTool(edit, L"Type here");
  EXPECT_EQ(tip.GetToolCount(), 2);
  EXPECT_EQ(tip.GetText(button), L"Shows the observers");
  tip.UpdateTipText(L"Type a number", edit);
  EXPECT_EQ(tip.GetText(edit), L"Type a number");
  tip.DelTool(button);
  EXPECT_EQ(tip.GetToolCount(), 1);
}

TEST_F(ControlsTest, EditColoursComeFromTheParentByState) {
  HWND e = MakeChild(top, WC_EDIT, L"", 0, 80);
  win::PaintColors normal = win::QueryControlColors(e);
  EXPECT_EQ(normal.brushColor, GetSysColor(COLOR_WINDOW));
  SendMessageW(e, EM_SETREADONLY, TRUE, 0);
  win::PaintColors ro = win::QueryControlColors(e);
  // A read-only edit asks its parent with WM_CTLCOLORSTATIC instead of WM_CTLCOLOREDIT, and gets
  // the button-face brush.
  EXPECT_EQ(ro.brushColor, GetSysColor(COLOR_BTNFACE)) << "a read-only edit paints as a static";
  // Only keeps the logged messages of the listed kinds in order, one query per state.
  EXPECT_EQ(log.Only({WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}),
            (std::vector<UINT>{WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}));
}

}  // namespace
}  // namespace velk::test

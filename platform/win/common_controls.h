// Messages, styles and records of the common controls: list view, tree view, tab control,
// progress bar, track bar and tooltips.
#pragma once

#include "platform/win/window.h"

// ---- List view ----
constexpr UINT LVM_FIRST = 0x1000;
// Message numbers are offsets from LVM_FIRST, so this is 0x1001 and LVM_SETITEMTEXTW below is
// 0x1000 + 116 = 0x1074; the W forms carry wide-character records.
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
// The LVIR_ codes below choose which part of the item's rectangle this returns.
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_GETHEADER = LVM_FIRST + 31;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 54;
constexpr UINT LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55;
constexpr UINT LVM_SUBITEMHITTEST = LVM_FIRST + 57;
constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
constexpr UINT LVM_FINDITEMW = LVM_FIRST + 83;
constexpr UINT LVM_GETSTRINGWIDTHW = LVM_FIRST + 87;
constexpr UINT LVM_GETCOLUMNW = LVM_FIRST + 95;
constexpr UINT LVM_SETCOLUMNW = LVM_FIRST + 96;
constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;
constexpr UINT LVM_GETITEMTEXTW = LVM_FIRST + 115;
constexpr UINT LVM_SETITEMTEXTW = LVM_FIRST + 116;

// The view is a two-bit field, not separate flags: compare style & LVS_TYPEMASK with these values,
// since LVS_ICON is 0 and LVS_LIST sets both bits.
constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_SORTASCENDING = 0x0010;
constexpr DWORD LVS_SORTDESCENDING = 0x0020;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;
// Extended styles are set with LVM_SETEXTENDEDLISTVIEWSTYLE, not in the window style, so their
// bits may reuse values of LVS_ styles; LVS_EX_GRIDLINES and LVS_REPORT are both 1.
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_CHECKBOXES = 0x0004;
constexpr DWORD LVS_EX_TRACKSELECT = 0x0008;
constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x0010;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
constexpr DWORD LVS_EX_ONECLICKACTIVATE = 0x0040;
constexpr DWORD LVS_EX_BORDERSELECT = 0x8000;

// LVIF_ bits in LVITEMW::mask tell which fields of the record are read or filled; the other fields
// are left alone.
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
// State bits 0 to 3 are flags; bits 8 to 11 hold an overlay index and bits 12 to 15 a state image
// index, picked out with the two masks.
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_CUT = 0x0004;
constexpr UINT LVIS_DROPHILITED = 0x0008;
constexpr UINT LVIS_OVERLAYMASK = 0x0F00;
constexpr UINT LVIS_STATEIMAGEMASK = 0xF000;
// Shifts an image index into the state image field: index 1 gives 0x1000 and 2 gives 0x2000, both
// inside LVIS_STATEIMAGEMASK; 16 and above fall outside it.
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }
// LVNI_ flags select which item LVM_GETNEXTITEM returns; LVNI_ALL is 0, so it means no filter
// rather than a bit to test.
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
// 0x2 | 0x4 | 0x8 = 0xE: a point on any of the three parts of an item counts as on it.
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
constexpr UINT LVHT_ABOVE = 0x0008;
constexpr UINT LVHT_BELOW = 0x0010;
constexpr UINT LVHT_TORIGHT = 0x0020;
constexpr UINT LVHT_TOLEFT = 0x0040;
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr int LVIR_SELECTBOUNDS = 3;
// LVCF_ bits in LVCOLUMNW::mask, used the way LVIF_ bits are for items.
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
// LVCFMT_LEFT is 0, the format when no other bit is given.
constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;
// Passed to LVM_SETCOLUMNWIDTH in place of a pixel count: -1 fits the column's contents, -2 fits
// the header text as well.
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
// LVFI_ bits in LVFINDINFOW::flags: PARAM matches lParam, STRING matches psz, PARTIAL matches a
// prefix of it, and WRAP goes on from the top after the last item.
constexpr UINT LVFI_PARAM = 0x0001;
constexpr UINT LVFI_STRING = 0x0002;
constexpr UINT LVFI_PARTIAL = 0x0008;
constexpr UINT LVFI_WRAP = 0x0020;

// Notification codes count down from LVN_FIRST, so LVN_ITEMCHANGED is -101 and LVN_KEYDOWN is
// -155.
constexpr int LVN_FIRST = -100;
constexpr int LVN_ITEMCHANGING = LVN_FIRST - 0;
constexpr int LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr int LVN_INSERTITEM = LVN_FIRST - 2;
constexpr int LVN_DELETEITEM = LVN_FIRST - 3;
constexpr int LVN_DELETEALLITEMS = LVN_FIRST - 4;
constexpr int LVN_COLUMNCLICK = LVN_FIRST - 8;
constexpr int LVN_ITEMACTIVATE = LVN_FIRST - 14;
constexpr int LVN_KEYDOWN = LVN_FIRST - 55;

// Layout of a report-view list (this platform's fixed rule): a header of 21 pixels (none with
// LVS_NOCOLUMNHEADER), rows of 17 pixels, each row's check box (state image) in x 2 to 18 and
// its label from x 20 to the first column's right edge.
constexpr int kListViewHeaderHeight = 21;
// Example: with a header, y = 60 falls in row (60 - 21) / 17 = 2; without one, in row 60 / 17 = 3.
constexpr int kListViewRowHeight = 17;
constexpr int kListViewStateIconLeft = 2;
// x = 10 hits the check box; x = 19 lies between the check box and the label, on neither.
constexpr int kListViewStateIconRight = 18;
constexpr int kListViewLabelLeft = 20;

// Item record for LVM_GETITEMW, LVM_SETITEMW and LVM_INSERTITEMW; iSubItem 0 is the item itself
// and higher values its columns, and fields count only where mask says so.
struct LVITEMW {
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  // On a get, pszText points to the caller's buffer of cchTextMax characters.
  LPWSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
  int iIndent = 0;
};
using LVITEM = LVITEMW;

// Column record; cx is the width in pixels and iSubItem the subitem the column shows.
struct LVCOLUMNW {
  UINT mask = 0;
  int fmt = 0;
  int cx = 0;
  LPWSTR pszText = nullptr;
  int cchTextMax = 0;
  int iSubItem = 0;
};
using LVCOLUMN = LVCOLUMNW;

// Filled from pt by LVM_HITTEST and LVM_SUBITEMHITTEST; iItem starts at -1, the value for no item.
struct LVHITTESTINFO {
  POINT pt{};
  UINT flags = 0;
  int iItem = -1;
  int iSubItem = 0;
  int iGroup = 0;
};

// Search record of LVM_FINDITEMW; which fields count depends on flags.
struct LVFINDINFOW {
  UINT flags = 0;
  LPCWSTR psz = nullptr;
  LPARAM lParam = 0;
  POINT pt{};
  UINT vkDirection = 0;
};

// Each notification record starts with NMHDR, so a WM_NOTIFY handler reads hdr.code first and then
// treats the same pointer as the record for that code.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  // uChanged holds LVIF_ bits telling what changed; uOldState and uNewState give the item's state
  // before and after.
  UINT uChanged = 0;
  POINT ptAction{};
  LPARAM lParam = 0;
};

// Same leading fields as NMLISTVIEW with uKeyFlags after them, so code reading only the shared
// fields can take either.
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0;
  UINT uOldState = 0;
  UINT uChanged = 0;
  POINT ptAction{};
  LPARAM lParam = 0;
  UINT uKeyFlags = 0;
};

// Record of LVN_KEYDOWN; wVKey is the virtual key code.
struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey = 0;
  UINT flags = 0;
};

// ---- Tree view ----
constexpr UINT TV_FIRST = 0x1100;
// TV_FIRST + 1 = 0x1101; tree messages have their own range above the list view's.
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
constexpr UINT TVM_EXPAND = TV_FIRST + 2;
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
// The TVGN_ codes below, passed in wParam, choose which related item this returns.
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
constexpr UINT TVM_HITTEST = TV_FIRST + 17;
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
constexpr UINT TVM_GETITEMSTATE = TV_FIRST + 39;
constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;
constexpr UINT TVM_GETITEMW = TV_FIRST + 62;
constexpr UINT TVM_SETITEMW = TV_FIRST + 63;

// TVS_LINESATROOT also draws lines to top-level items; TVS_CHECKBOXES puts a state-image check box
// before each item, which the hit test below reports.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_CHECKBOXES = 0x0100;

// TVIF_HANDLE says that hItem names the item to get or set.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
// TVE_TOGGLE is TVE_COLLAPSE | TVE_EXPAND = 3.
constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;
constexpr UINT TVGN_ROOT = 0x0000;
constexpr UINT TVGN_NEXT = 0x0001;
constexpr UINT TVGN_PREVIOUS = 0x0002;
constexpr UINT TVGN_PARENT = 0x0003;
constexpr UINT TVGN_CHILD = 0x0004;
constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
// TVGN_CARET names the selected item.
constexpr UINT TVGN_CARET = 0x0009;
// TVC_ values go in NMTREEVIEWW::action for a selection change and tell how it was caused.
constexpr UINT TVC_UNKNOWN = 0x0000;
constexpr UINT TVC_BYMOUSE = 0x0001;
constexpr UINT TVC_BYKEYBOARD = 0x0002;
// Reserved handle values that name positions, not items: four consecutive negative numbers from
// -0x10000, all distinct from nullptr; TVI_ROOT goes in hParent, the others in hInsertAfter.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST =
    reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));

// TVN_ codes count down from -400, so TVN_SELCHANGEDW is -451 and TVN_DELETEITEMW is -458.
constexpr int TVN_FIRST = -400;
constexpr int TVN_KEYDOWN = TVN_FIRST - 12;
constexpr int TVN_SELCHANGINGW = TVN_FIRST - 50;
constexpr int TVN_SELCHANGEDW = TVN_FIRST - 51;
constexpr int TVN_ITEMEXPANDINGW = TVN_FIRST - 54;
constexpr int TVN_ITEMEXPANDEDW = TVN_FIRST - 55;
constexpr int TVN_DELETEITEMW = TVN_FIRST - 58;

// Where a point of a tree view falls: rows of kTreeRowHeight pixels, one per shown item, each
// indented kTreeIndent pixels per level, its state image (check box) first.
constexpr int kTreeRowHeight = 16;
// Example: counting shown items from 0 at the top, y = 40 falls on item 40 / 16 = 2; an item two
// levels down starts 2 * 19 = 38 pixels in.
constexpr int kTreeIndent = 19;
constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
// Filled from pt by TVM_HITTEST; hItem stays nullptr where flags say TVHT_NOWHERE.
struct TVHITTESTINFO {
  POINT pt{};
  UINT flags = 0;
  HTREEITEM hItem = nullptr;
};

// Item record; hItem names the item when TVIF_HANDLE is set, and cChildren says whether the item
// has children to expand.
struct TVITEMW {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0;
  UINT stateMask = 0;
  LPWSTR pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int cChildren = 0;
  LPARAM lParam = 0;
};
using TVITEM = TVITEMW;

// hInsertAfter takes an item handle or one of TVI_FIRST, TVI_LAST and TVI_SORT.
struct TVINSERTSTRUCTW {
  HTREEITEM hParent = nullptr;
  HTREEITEM hInsertAfter = nullptr;
  TVITEMW item;
};

// For a selection change itemOld and itemNew are the old and new selection; for a deletion itemOld
// is the item being removed.
struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action = 0;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag{};
};

struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey = 0;
  UINT flags = 0;
};

// ---- Tab control ----
constexpr UINT TCM_FIRST = 0x1300;
// TCM_FIRST + 4 = 0x1304; tab messages have their own range.
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
// With TCS_MULTILINE, the number of rows the tabs wrapped into.
constexpr UINT TCM_GETROWCOUNT = TCM_FIRST + 44;
constexpr UINT TCM_GETCURFOCUS = TCM_FIRST + 47;
constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;
constexpr UINT TCM_GETITEMW = TCM_FIRST + 60;
constexpr UINT TCM_SETITEMW = TCM_FIRST + 61;
constexpr UINT TCM_INSERTITEMW = TCM_FIRST + 62;
// Tabs that do not fit one row wrap into rows, each row filled out to the control's width; the
// selected tab's row lies next to the page.
constexpr DWORD TCS_MULTILINE = 0x0200;
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_PARAM = 0x0008;
// TCN_SELCHANGING (-552) comes before a switch of tab and TCN_SELCHANGE (-551) after it.
constexpr int TCN_FIRST = -550;
constexpr int TCN_KEYDOWN = TCN_FIRST - 0;
constexpr int TCN_SELCHANGE = TCN_FIRST - 1;
constexpr int TCN_SELCHANGING = TCN_FIRST - 2;

struct TCITEMW {
  UINT mask = 0;
  DWORD dwState = 0;
  DWORD dwStateMask = 0;
  LPWSTR pszText = nullptr;
  int cchTextMax = 0;
  // iImage of -1 means the tab shows no image.
  int iImage = -1;
  LPARAM lParam = 0;
};
using TCITEM = TCITEMW;

// ---- Progress bar ----
constexpr UINT PBM_SETRANGE = WM_USER + 1;
// Numbers from WM_USER up belong to each class: WM_USER + 1 is PBM_SETRANGE here, TBM_GETRANGEMIN
// for a track bar and TTM_ACTIVATE for a tooltip, so the receiving window decides what it means.
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
// PBM_SETRANGE packs low and high into the two 16-bit halves of lParam; PBM_SETRANGE32 takes them
// whole in wParam and lParam.
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
// Fills a PBRANGE when lParam points to one.
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
constexpr UINT PBM_SETMARQUEE = WM_USER + 10;
constexpr UINT PBM_GETSTEP = WM_USER + 13;
constexpr DWORD PBS_SMOOTH = 0x01;
constexpr DWORD PBS_VERTICAL = 0x04;
// PBS_MARQUEE shows motion with no position; PBM_SETMARQUEE turns that motion on and off.
constexpr DWORD PBS_MARQUEE = 0x08;

struct PBRANGE {
  int iLow = 0;
  int iHigh = 0;
};

// ---- Track bar ----
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_GETTIC = WM_USER + 3;
constexpr UINT TBM_SETTIC = WM_USER + 4;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_CLEARTICS = WM_USER + 9;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
// TBS_HORZ is 0: a track bar is horizontal whenever TBS_VERT is absent.
constexpr DWORD TBS_AUTOTICKS = 0x0001;
constexpr DWORD TBS_VERT = 0x0002;
constexpr DWORD TBS_HORZ = 0x0000;
constexpr DWORD TBS_NOTICKS = 0x0010;
// Scroll codes that a track bar sends its parent in the low word of wParam of WM_HSCROLL or
// WM_VSCROLL; TB_ENDTRACK follows the others when the key or mouse is released.
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

// ---- Tooltips ----
constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
constexpr UINT TTM_POP = WM_USER + 28;
constexpr UINT TTM_ADDTOOLW = WM_USER + 50;
constexpr UINT TTM_DELTOOLW = WM_USER + 51;
constexpr UINT TTM_NEWTOOLRECTW = WM_USER + 52;
constexpr UINT TTM_GETTOOLINFOW = WM_USER + 53;
constexpr UINT TTM_SETTOOLINFOW = WM_USER + 54;
constexpr UINT TTM_GETTEXTW = WM_USER + 56;
constexpr UINT TTM_UPDATETIPTEXTW = WM_USER + 57;
// TTS_ALWAYSTIP shows tips even while the owner window is inactive; TTS_NOPREFIX keeps '&' in the
// text as it is.
constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;
constexpr DWORD TTS_BALLOON = 0x40;
// TTF_IDISHWND makes uId a window handle, the tool being that window; TTF_SUBCLASS lets the
// tooltip watch the tool window's mouse messages itself.
constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_CENTERTIP = 0x0002;
constexpr UINT TTF_SUBCLASS = 0x0010;
// -1 as a pointer: set as lpszText to ask for text by callback; compare it by value and never read
// through it.
inline const LPWSTR LPSTR_TEXTCALLBACKW = reinterpret_cast<LPWSTR>(static_cast<std::intptr_t>(-1));

// A tool whose text comes by callback: the tooltip asks the tool's window with WM_NOTIFY
// TTN_GETDISPINFOW each time it needs the text (TTM_GETTEXTW answers it so).
constexpr UINT TTN_GETDISPINFOW = static_cast<UINT>(-530);
// The handler either fills szText, up to 80 wide characters with the terminator, or points
// lpszText at its own text.
struct NMTTDISPINFOW {
  NMHDR hdr;
  LPWSTR lpszText = nullptr;
  wchar_t szText[80] = {};
  HINSTANCE hinst = nullptr;
  UINT uFlags = 0;
  LPARAM lParam = 0;
};

// cbSize defaults to this record's own size; hwnd and uId together name a tool.
struct TOOLINFOW {
  UINT cbSize = sizeof(TOOLINFOW);
  UINT uFlags = 0;
  HWND hwnd = nullptr;
  UINT_PTR uId = 0;
  // The tool's area in hwnd's client coordinates, which TTM_NEWTOOLRECTW updates.
  RECT rect{};
  HINSTANCE hinst = nullptr;
  LPWSTR lpszText = nullptr;
  LPARAM lParam = 0;
  void* lpReserved = nullptr;
};

/*
 * Shows property sheets as a modal dialog built in memory: a multiline tab control with one tab
 * per page, plus OK, Cancel and optionally Apply buttons. PropertySheetW copies the header and
 * page handles into a SheetData on its own stack and sizes the dialog for the largest page
 * template. It passes that data to SheetProc through WM_INITDIALOG, which stores it as a window
 * property for later messages. Page dialogs are created when first shown and laid over the page
 * area, and receive PSN notifications on activation, apply and cancel. A page handle is a heap
 * copy of the caller's PROPSHEETPAGEW that lives until DestroyPropertySheetPage.
 */
#include "platform/win/property_sheet.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win/common_controls.h"
#include "platform/win/message_queue.h"
#include "platform/win/window_internal.h"

// The object behind each HPROPSHEETPAGE: a copy of the caller's page description, so the caller's
// struct need not outlive the handle.
struct PSP {
  PROPSHEETPAGEW page;
};

namespace {

constexpr const wchar_t* kSheetProp = L"velk.PropertySheet";

// State for one sheet. pages, titles and windows are parallel vectors indexed by page, and a
// window stays null until its page is first shown. current is -1 before any page is shown, and
// pageArea is the page rectangle in the sheet's client pixels.
struct SheetData {
  PROPSHEETHEADERW header;
  std::vector<HPROPSHEETPAGE> pages;
  std::vector<std::wstring> titles;
  std::vector<HWND> windows;
  int current = -1;
  RECT pageArea{};
};

// Null before WM_INITDIALOG stores the property and after WM_DESTROY removes it.
SheetData* DataOf(HWND sheet) { return static_cast<SheetData*>(GetPropW(sheet, kSheetProp)); }

std::wstring PageTitle(const PROPSHEETPAGEW& p) {
  // A string title is used directly when PSP_USETITLE is set. Otherwise, including for an integer
  // title id, the caption of the page's dialog template is used, or an empty title when no
  // template is found.
  if ((p.dwFlags & PSP_USETITLE) && p.pszTitle && !IS_INTRESOURCE(p.pszTitle)) return p.pszTitle;
  std::string error;
  auto t = velk::win::FindDialogTemplate(p.hInstance, p.pszTemplate, &error);
  return t ? t->caption : std::wstring();
}

LRESULT Notify(HWND sheet, HWND page, int code) {
  PSHNOTIFY n;
  n.hdr.hwndFrom = sheet;
  n.hdr.idFrom = 0;
  n.hdr.code = static_cast<UINT>(code);
  n.lParam = code == PSN_APPLY ? TRUE : 0;
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Makes the page's window the first time it is shown, then shows it in place of the current one.
bool ShowPage(HWND sheet, SheetData* d, int index) {
  // An out-of-range index is refused. Asking for the page already shown succeeds and does nothing.
  if (index < 0 || index >= static_cast<int>(d->pages.size())) return false;
  if (index == d->current) return true;
  PROPSHEETPAGEW& p = d->pages[index]->page;
  if (!d->windows[index]) {
    // The create callback runs once, just before the page window is made. The dialog receives a
    // pointer to the PROPSHEETPAGEW stored in the page handle, which stays valid as long as that
    // handle does.
    if ((p.dwFlags & PSP_USECALLBACK) && p.pfnCallback) p.pfnCallback(nullptr, PSPCB_CREATE, &p);
    HWND w = CreateDialogParamW(p.hInstance, p.pszTemplate, sheet, p.pfnDlgProc,
                                reinterpret_cast<LPARAM>(&p));
    // On failure the current page stays shown and the window slot stays null, so the next request
    // tries again.
    if (!w) return false;
    d->windows[index] = w;
    MoveWindow(w, d->pageArea.left, d->pageArea.top, d->pageArea.right - d->pageArea.left,
               d->pageArea.bottom - d->pageArea.top, FALSE);
  }
  if (d->current >= 0 && d->windows[d->current]) ShowWindow(d->windows[d->current], SW_HIDE);
  d->current = index;
  // Keeps the tab selection in step when the switch did not come from the tab control itself, as
  // with PSM_SETCURSEL or a refused apply.
  SendDlgItemMessageW(sheet, IDC_SHEET_TAB, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  // PSN_SETACTIVE is sent before the page becomes visible; its result is ignored.
  Notify(sheet, d->windows[index], PSN_SETACTIVE);
  ShowWindow(d->windows[index], SW_SHOW);
  return true;
}

// A child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  POINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
  MapWindowPoints(nullptr, GetParent(child), pts, 2);
  return {pts[0].x, pts[0].y, pts[1].x, pts[1].y};
}

// Tabs that wrap into more than one row push the page and the buttons down by the rows added,
// so every page keeps its whole height.
void MakeRoomForTabRows(HWND sheet, SheetData* d) {
  HWND tab = GetDlgItem(sheet, IDC_SHEET_TAB);
  const int rows = static_cast<int>(SendMessageW(tab, TCM_GETROWCOUNT, 0, 0));
  RECT first{};
  if (rows <= 1 || !SendMessageW(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first))) return;
  // The extra height is (rows - 1) times the first tab's height, so three rows of 20-pixel tabs
  // add 40.
  const int extra = (rows - 1) * (first.bottom - first.top);
  RECT w{};
  GetWindowRect(sheet, &w);
  SetWindowPos(sheet, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + extra,
               SWP_NOMOVE | SWP_NOZORDER);
  RECT t = ChildRect(tab);
  MoveWindow(tab, t.left, t.top, t.right - t.left, t.bottom - t.top + extra, FALSE);
  // The buttons move down by the same amount. The page area moves too, so pages created afterwards
  // land below the tabs; this runs before any page window exists.
  for (int id : {IDOK, IDCANCEL, IDAPPLY})
    if (HWND b = GetDlgItem(sheet, id)) {
      RECT r = ChildRect(b);
      MoveWindow(b, r.left, r.top + extra, r.right - r.left, r.bottom - r.top, FALSE);
    }
  d->pageArea.top += extra;
  d->pageArea.bottom += extra;
}

// PSN_APPLY to every page that has a window, in order; false when one refuses.
bool ApplyPages(HWND sheet, SheetData* d) {
  // Pages that were never shown have no window and get no PSN_APPLY.
  for (std::size_t i = 0; i < d->windows.size(); ++i) {
    if (!d->windows[i]) continue;
    LRESULT r = Notify(sheet, d->windows[i], PSN_APPLY);
    // On refusal the refusing page is brought to the front and the later pages are not notified.
    if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
      ShowPage(sheet, d, static_cast<int>(i));
      return false;
    }
  }
  return true;
}

INT_PTR SheetProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  SheetData* d = DataOf(h);
  switch (msg) {
    case WM_INITDIALOG: {
      // DataOf returned null here because the property is not set yet; the pointer comes from
      // PropertySheetW through lp.
      d = reinterpret_cast<SheetData*>(lp);
      SetPropW(h, kSheetProp, d);
      HWND tab = GetDlgItem(h, IDC_SHEET_TAB);
      for (std::size_t i = 0; i < d->pages.size(); ++i) {
        TCITEMW item;
        item.mask = TCIF_TEXT;
        // The tab items point into d->titles, which lives for the whole dialog.
        item.pszText = d->titles[i].data();
        SendMessageW(tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
      }
      // Runs after the tabs are inserted, so the row count is known, and before the first page is
      // created.
      MakeRoomForTabRows(h, d);
      if ((d->header.dwFlags & PSH_USECALLBACK) && d->header.pfnCallback)
        d->header.pfnCallback(h, PSCB_INITIALIZED, 0);
      // An out-of-range start page leaves no page shown.
      ShowPage(h, d, static_cast<int>(d->header.nStartPage));
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      // Only selection changes from the sheet's own tab control are handled here; other
      // notifications fall to default handling.
      if (d && hdr && hdr->idFrom == static_cast<UINT_PTR>(IDC_SHEET_TAB) &&
          static_cast<int>(hdr->code) == TCN_SELCHANGE) {
        ShowPage(h, d,
                 static_cast<int>(SendDlgItemMessageW(h, IDC_SHEET_TAB, TCM_GETCURSEL, 0, 0)));
        return TRUE;
      }
      return FALSE;
    }
    case PSM_SETCURSEL:
      if (!d) return FALSE;
      // A dialog procedure's return only says whether the message was handled, so ShowPage's
      // success goes back through DWLP_MSGRESULT.
      SetWindowLongPtrW(h, DWLP_MSGRESULT, ShowPage(h, d, static_cast<int>(wp)));
      return TRUE;
    case PSM_GETCURRENTPAGEHWND:
      SetWindowLongPtrW(
          h, DWLP_MSGRESULT,
          reinterpret_cast<LONG_PTR>(d && d->current >= 0 ? d->windows[d->current] : nullptr));
      return TRUE;
    case PSM_INDEXTOHWND:
      SetWindowLongPtrW(
          h, DWLP_MSGRESULT,
          reinterpret_cast<LONG_PTR>(d && wp < d->windows.size() ? d->windows[wp] : nullptr));
      return TRUE;
    case PSM_GETTABCONTROL:
      SetWindowLongPtrW(h, DWLP_MSGRESULT,
                        reinterpret_cast<LONG_PTR>(GetDlgItem(h, IDC_SHEET_TAB)));
      return TRUE;
    case PSM_PRESSBUTTON: {
      int id = wp == PSBTN_OK         ? IDOK
               : wp == PSBTN_CANCEL   ? IDCANCEL
               : wp == PSBTN_APPLYNOW ? IDAPPLY
                                      : 0;
      // The click is posted, so it is handled after the current message, through the WM_COMMAND
      // case below. Unknown button codes are ignored.
      if (id) PostMessageW(h, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (!d) return FALSE;
      switch (LOWORD(wp)) {
        case IDOK:
          // OK closes only when every created page accepts the apply. Apply keeps the sheet open
          // either way.
          if (ApplyPages(h, d)) EndDialog(h, IDOK);
          return TRUE;
        case IDAPPLY: ApplyPages(h, d); return TRUE;
        case IDCANCEL:
          // Every created page gets PSN_RESET before the sheet closes with IDCANCEL.
          for (HWND w : d->windows)
            if (w) Notify(h, w, PSN_RESET);
          EndDialog(h, IDCANCEL);
          return TRUE;
        default: return FALSE;
      }
    case WM_DESTROY:
      if (d) {
        // Page windows are destroyed in reverse order. The property is removed so later messages
        // find no data, since d lives on PropertySheetW's stack.
        for (auto it = d->windows.rbegin(); it != d->windows.rend(); ++it)
          if (*it && IsWindow(*it)) DestroyWindow(*it);
        RemovePropW(h, kSheetProp);
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page) {
  if (!page) return nullptr;
  auto* p = new PSP{*page};
  return p;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!page) return FALSE;
  // The release callback runs before the copy is freed.
  if ((page->page.dwFlags & PSP_USECALLBACK) && page->page.pfnCallback)
    page->page.pfnCallback(nullptr, PSPCB_RELEASE, &page->page);
  delete page;
  return TRUE;
}

INT_PTR PropertySheetW(const PROPSHEETHEADERW* header) {
  // Returns -1 for a null header, or for a page count with no page array.
  if (!header || (header->nPages && !header->phpage)) return -1;
  SheetData d;
  d.header = *header;
  // The page handles are only borrowed; the sheet never destroys them.
  d.pages.assign(header->phpage, header->phpage + header->nPages);
  d.windows.assign(d.pages.size(), nullptr);
  // The sheet is sized for its largest page.
  int cx = 100, cy = 60;
  for (HPROPSHEETPAGE p : d.pages) {
    std::string error;
    auto t = velk::win::FindDialogTemplate(p->page.hInstance, p->page.pszTemplate, &error);
    // One page without a template fails the whole sheet with -1. Sizes here are in dialog units.
    if (!t) return -1;
    cx = std::max(cx, t->cx);
    cy = std::max(cy, t->cy);
    d.titles.push_back(PageTitle(p->page));
  }
  velk::win::DialogTemplate t;
  t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // The dialog adds 16 units of width for the tab control's inset, and 44 of height for the tab
  // row and the button row.
  t.cx = cx + 16;
  t.cy = cy + 44;
  std::wstring caption = header->pszCaption ? header->pszCaption : L"";
  t.caption = (header->dwFlags & PSH_PROPTITLE) ? L"Properties for " + caption : caption;
  velk::win::DialogItemTemplate tab;
  tab.className = WC_TABCONTROL;
  tab.id = IDC_SHEET_TAB;
  tab.style = WS_VISIBLE | WS_TABSTOP | TCS_MULTILINE;
  tab.x = 4;
  tab.y = 4;
  tab.cx = cx + 8;
  tab.cy = cy + 18;
  t.items.push_back(tab);
  struct Button {
    int id;
    const wchar_t* text;
  };
  std::vector<Button> buttons = {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
  if (!(header->dwFlags & PSH_NOAPPLYNOW)) buttons.push_back({IDAPPLY, L"&Apply"});
  // Buttons are right-aligned at 54 units each (50 wide plus a 4-unit gap). On a 216-unit dialog
  // with three buttons, the first starts at 216 - 4 - 162 = 50.
  int x = t.cx - 4 - 54 * static_cast<int>(buttons.size());
  for (const Button& b : buttons) {
    velk::win::DialogItemTemplate item;
    item.className = WC_BUTTON;
    item.id = b.id;
    item.text = b.text;
    item.style = WS_VISIBLE | WS_TABSTOP | (b.id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    item.x = x;
    item.y = t.cy - 18;
    item.cx = 50;
    item.cy = 14;
    t.items.push_back(item);
    x += 54;
  }
  // The page area in pixels starts 8 units from the left and 24 pixels below the tab control's
  // 4-unit top, which leaves one row of tabs, and it is as tall as the largest page.
  d.pageArea = {velk::win::DialogUnitsToPixelsX(8), velk::win::DialogUnitsToPixelsY(4) + 24,
                velk::win::DialogUnitsToPixelsX(8 + cx),
                velk::win::DialogUnitsToPixelsY(4) + 24 + velk::win::DialogUnitsToPixelsY(cy)};
  // Modal; returns the value the sheet passes to EndDialog, which is IDOK or IDCANCEL.
  return DialogBoxIndirectParamW(header->hInstance, &t, header->hwndParent, SheetProc,
                                 reinterpret_cast<LPARAM>(&d));
}

namespace velk::win {

// Returns a copy of the page windows, with null for pages never shown, or an empty vector when the
// window carries no sheet data.
std::vector<HWND> PropertySheetPageWindows(HWND sheet) {
  SheetData* d = DataOf(sheet);
  return d ? d->windows : std::vector<HWND>{};
}

}  // namespace velk::win

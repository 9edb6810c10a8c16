// The tab control: tabs with text and item data; a user's choice of tab (a click on it, or the
// arrow keys) is announced with TCN_SELCHANGING (a TRUE answer refuses) and TCN_SELCHANGE.
// Each tab is as wide as its text in the dialog font and a margin; with TCS_MULTILINE the tabs
// that do not fit wrap into rows (the selected tab's row next to the page), else they run on
// past the right edge.
#include <algorithm>

#include "platform/win/common_controls.h"
#include "platform/win/gdi.h"
#include "platform/win/window_internal.h"

namespace velk::win::detail {
namespace {

struct Tab {
  std::wstring text;
  LPARAM param = 0;
  int image = -1;
};

struct TabData : WindowData {
  std::vector<Tab> tabs;
  int cur = -1;
};

constexpr int kRowHeight = 20;  // a tab's height; the page's frame starts below the last row
constexpr int kTabMargin = 12;  // text to the tab's sides, both together
constexpr int kInset = 2;       // the first tab's distance from the control's left edge

int TextWidth(const std::wstring& text) {
  SIZE e{};
  GetTextExtentPoint32W(nullptr, text.c_str(), static_cast<int>(text.size()), &e);
  return e.cx;
}

struct Layout {
  std::vector<RECT> tabs;  // client coordinates
  int rows = 1;
};

Layout LayOut(HWND h, const TabData& d) {
  Layout out;
  RECT client{};
  GetClientRect(h, &client);
  const int width = std::max<int>(1, client.right - client.left - 2 * kInset);
  const bool multi = (GetWindowLongPtrW(h, GWL_STYLE) & TCS_MULTILINE) != 0;
  // Rows of (index, width), filled left to right.
  std::vector<std::vector<std::pair<int, int>>> rows(1);
  int used = 0;
  for (std::size_t i = 0; i < d.tabs.size(); ++i) {
    const int w = TextWidth(d.tabs[i].text) + kTabMargin;
    if (multi && used > 0 && used + w > width) {
      rows.emplace_back();
      used = 0;
    }
    rows.back().emplace_back(static_cast<int>(i), w);
    used += w;
  }
  out.rows = static_cast<int>(rows.size());
  out.tabs.assign(d.tabs.size(), RECT{});
  int selRow = out.rows - 1;
  for (int r = 0; r < out.rows; ++r)
    for (auto [i, w] : rows[static_cast<std::size_t>(r)])
      if (i == d.cur) selRow = r;
  for (int r = 0; r < out.rows; ++r) {
    const auto& row = rows[static_cast<std::size_t>(r)];
    int total = 0;
    for (auto [i, w] : row) total += w;
    // Rows of several are stretched to the full width, as a desktop's are.
    const int extra = out.rows > 1 ? std::max(0, width - total) : 0;
    const int position = (r - selRow - 1 + out.rows) % out.rows;  // 0 at the top
    int x = kInset, k = 0;
    for (auto [i, w] : row) {
      const int share = row.empty() ? 0
                                    : extra * (k + 1) / static_cast<int>(row.size()) -
                                          extra * k / static_cast<int>(row.size());
      const int top = position * kRowHeight;
      out.tabs[static_cast<std::size_t>(i)] = {x, top, x + w + share, top + kRowHeight};
      x += w + share;
      ++k;
    }
  }
  return out;
}

void Choose(HWND h, TabData* d, int index) {
  if (index < 0 || index >= static_cast<int>(d->tabs.size()) || index == d->cur) return;
  NMHDR nm;
  if (NotifyParent(h, &nm, static_cast<UINT>(TCN_SELCHANGING))) return;
  d->cur = index;
  NotifyParent(h, &nm, static_cast<UINT>(TCN_SELCHANGE));
}

LRESULT TabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    if (WindowPtr w = Find(h)) w->data = std::make_unique<TabData>();
    return DefWindowProcW(h, msg, wp, lp);
  }
  auto* d = DataOf<TabData>(h);
  if (!d) return DefWindowProcW(h, msg, wp, lp);
  int n = static_cast<int>(d->tabs.size());
  int iw = static_cast<int>(static_cast<std::intptr_t>(wp));
  bool valid = iw >= 0 && iw < n;
  switch (msg) {
    case TCM_INSERTITEMW: {
      auto* it = reinterpret_cast<const TCITEMW*>(lp);
      if (!it || iw < 0) return -1;
      Tab t;
      if ((it->mask & TCIF_TEXT) && it->pszText) t.text = it->pszText;
      if (it->mask & TCIF_PARAM) t.param = it->lParam;
      if (it->mask & TCIF_IMAGE) t.image = it->iImage;
      int at = std::min(iw, n);
      d->tabs.insert(d->tabs.begin() + at, t);
      if (d->cur < 0)
        d->cur = 0;
      else if (d->cur >= at && n > 0)
        ++d->cur;
      return at;
    }
    case TCM_DELETEITEM:
      if (!valid) return FALSE;
      d->tabs.erase(d->tabs.begin() + iw);
      if (d->cur == iw)
        d->cur = -1;
      else if (d->cur > iw)
        --d->cur;
      return TRUE;
    case TCM_DELETEALLITEMS:
      d->tabs.clear();
      d->cur = -1;
      return TRUE;
    case TCM_GETITEMCOUNT: return n;
    case TCM_GETCURSEL:
    case TCM_GETCURFOCUS: return d->cur;
    case TCM_SETCURSEL: {
      if (!valid) return -1;
      int old = d->cur;
      d->cur = iw;
      return old;
    }
    case TCM_SETCURFOCUS:
      if (valid) Choose(h, d, iw);
      return 0;
    case TCM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r || !valid) return FALSE;
      *r = LayOut(h, *d).tabs[static_cast<std::size_t>(iw)];
      return TRUE;
    }
    case TCM_GETROWCOUNT: return LayOut(h, *d).rows;
    case WM_LBUTTONDOWN: {
      SetFocus(h);
      const POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      const Layout layout = LayOut(h, *d);
      for (int i = 0; i < n; ++i) {
        const RECT& r = layout.tabs[static_cast<std::size_t>(i)];
        if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) {
          Choose(h, d, i);
          break;
        }
      }
      return 0;
    }
    case TCM_GETITEMW: {
      auto* it = reinterpret_cast<TCITEMW*>(lp);
      if (!it || !valid) return FALSE;
      const Tab& t = d->tabs[static_cast<std::size_t>(iw)];
      if (it->mask & TCIF_TEXT) CopyToBuffer(t.text, it->pszText, it->cchTextMax);
      if (it->mask & TCIF_PARAM) it->lParam = t.param;
      if (it->mask & TCIF_IMAGE) it->iImage = t.image;
      return TRUE;
    }
    case TCM_SETITEMW: {
      auto* it = reinterpret_cast<const TCITEMW*>(lp);
      if (!it || !valid) return FALSE;
      Tab& t = d->tabs[static_cast<std::size_t>(iw)];
      if ((it->mask & TCIF_TEXT) && it->pszText) t.text = it->pszText;
      if (it->mask & TCIF_PARAM) t.param = it->lParam;
      if (it->mask & TCIF_IMAGE) t.image = it->iImage;
      return TRUE;
    }
    case TCM_ADJUSTRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      // The first tab row takes 24 pixels, each further one a tab's height; the page has a
      // 4-pixel margin.
      const int top = 28 + (LayOut(h, *d).rows - 1) * kRowHeight;
      if (wp) {
        r->left -= 4;
        r->right += 4;
        r->top -= top;
        r->bottom += 4;
      } else {
        r->left += 4;
        r->right -= 4;
        r->top += top;
        r->bottom -= 4;
      }
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN:
      if (wp == VK_RIGHT)
        SendMessageW(h, TCM_SETCURFOCUS, static_cast<WPARAM>(d->cur) + 1, 0);
      else if (wp == VK_LEFT && d->cur > 0)
        SendMessageW(h, TCM_SETCURFOCUS, static_cast<WPARAM>(d->cur - 1), 0);
      else
        return DefWindowProcW(h, msg, wp, lp);
      return 0;
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

void RegisterTabClass() {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = TabProc;
  wc.lpszClassName = WC_TABCONTROL;
  RegisterClassExW(&wc);
}

}  // namespace velk::win::detail

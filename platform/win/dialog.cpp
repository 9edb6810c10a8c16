/*
 * Builds dialogs from parsed templates and runs them: Create makes a hidden dialog window and its
 * controls, sends WM_INITDIALOG and shows the result, and RunModal wraps that in its own message
 * loop that disables the owner until EndDialog sets the ended flag. Every dialog message goes
 * through DefDlgProcW, which gives it to the application's procedure first and falls back to
 * DefDlgDefault. IsDialogMessageW turns Tab, arrow keys, Enter, Escape and mnemonics into focus
 * moves and button commands. Per-window state lives in DialogData, which is installed at
 * WM_NCCREATE; the focus walks all use Flatten's order of controls.
 */
#include "platform/win/dialog.h"

#include <cwctype>
#include <new>

#include "platform/com/failure_reason.h"
#include "platform/com/text.h"
#include "platform/com/unknown.h"
#include "platform/win/gdi.h"
#include "platform/win/message_queue.h"
#include "platform/win/responder.h"
#include "platform/win/thread.h"
#include "platform/win/window_internal.h"

namespace velk::win::detail {
namespace {

// Per-dialog state, reached through DataOf; it exists only when the window's WM_NCCREATE went
// through DefDlgDefault.
struct DialogData : WindowData {
  // Set by EndDialog, and by RunModal when it gives up; the modal loop stops on it and Create
  // skips showing the window.
  bool ended = false;
  INT_PTR result = 0;
  // Default button id set by DM_SETDEFID; 0 means none was set, so DM_GETDEFID searches the
  // controls instead.
  int defId = 0;
  // Control that gets focus back when the dialog is activated or focused again; WM_INITDIALOG and
  // deactivation update it.
  HWND savedFocus = nullptr;
  int templateId = 0;
  bool modal = false;
};

// Text of the last failure from Create or a template lookup; each Create clears it first.
std::string g_lastError;

// Every message of the dialog class goes through DefDlgProcW, so the application's procedure sees
// it first.
LRESULT DialogWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return DefDlgProcW(h, msg, wp, lp);
}

// Messages whose answer is the dialog procedure's return value itself, rather than the value
// stored at DWLP_MSGRESULT.
bool IsSpecialResult(UINT msg) {
  return (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_COMPAREITEM ||
         msg == WM_VKEYTOITEM || msg == WM_CHARTOITEM || msg == WM_QUERYDRAGICON ||
         msg == WM_INITDIALOG;
}

// A control counts for Tab only when it has WS_TABSTOP, is visible and is not disabled.
bool IsTabbable(HWND c) {
  DWORD st = static_cast<DWORD>(GetWindowLongPtrW(c, GWL_STYLE));
  return (st & WS_TABSTOP) && (st & WS_VISIBLE) && !(st & WS_DISABLED);
}

// The dialog's controls in order, entering children that hold controls of their own.
void Flatten(HWND parent, std::vector<HWND>* out) {
  WindowPtr w = Find(parent);
  if (!w) return;
  // Order follows each window record's children list; a visible, enabled WS_EX_CONTROLPARENT child
  // is replaced by its own controls, so a nested panel's controls sit in the sequence where the
  // panel would be.
  for (HWND c : w->children) {
    DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(c, GWL_EXSTYLE));
    DWORD st = static_cast<DWORD>(GetWindowLongPtrW(c, GWL_STYLE));
    if ((ex & WS_EX_CONTROLPARENT) && (st & WS_VISIBLE) && !(st & WS_DISABLED))
      Flatten(c, out);
    else
      out->push_back(c);
  }
}

// A control is a push button when it reports either the default or the plain push-button code.
bool IsPushButton(HWND c) {
  LRESULT code = SendMessageW(c, WM_GETDLGCODE, 0, 0);
  return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

void FocusControl(HWND c) {
  SetFocus(c);
  // Controls that report DLGC_HASSETSEL get all their text selected, so typing replaces it.
  if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(c, EM_SETSEL, 0, -1);
}

// The control whose text holds the mnemonic '&c' (letter case ignored), or null.
HWND FindMnemonic(HWND dialog, wchar_t c) {
  std::vector<HWND> all;
  Flatten(dialog, &all);
  wchar_t want = static_cast<wchar_t>(std::towlower(c));
  for (HWND h : all) {
    std::wstring t = WindowText(h);
    // Only the first single '&' of a text counts and "&&" is a literal ampersand; for example
    // "Save && &Quit" skips the pair and finds 'Q'. The loop breaks after that first mnemonic
    // whether or not it matched.
    for (std::size_t i = 0; i + 1 < t.size(); ++i) {
      if (t[i] != L'&') continue;
      if (t[i + 1] == L'&') {
        ++i;
        continue;
      }
      if (static_cast<wchar_t>(std::towlower(t[i + 1])) == want && IsWindowVisible(h) &&
          IsWindowEnabled(h))
        return h;
      break;
    }
  }
  return nullptr;
}

// Acts as a click on the button with this id: a disabled button only beeps, and when no control
// has the id the WM_COMMAND is still sent, with a null control handle.
void PressCommand(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

// The window is created hidden, its controls are added and WM_INITDIALOG is sent, all before it is
// shown. It returns null when the window or a required control cannot be made, or when the
// procedure destroys the dialog during WM_INITDIALOG.
HWND Create(HINSTANCE inst, const velk::win::DialogTemplate& t, HWND parent, DLGPROC proc,
            LPARAM initParam, int templateId, bool modal) {
  RegisterStandardClasses();
  g_lastError.clear();
  bool child = (t.style & WS_CHILD) != 0;
  int px = velk::win::DialogUnitsToPixelsX(t.x), py = velk::win::DialogUnitsToPixelsY(t.y);
  int pw = velk::win::DialogUnitsToPixelsX(t.cx), ph = velk::win::DialogUnitsToPixelsY(t.cy);
  // A child dialog keeps its coordinates relative to its parent; a popup is centred on the screen
  // with DS_CENTER, otherwise it is offset by the parent's client origin.
  if (!child) {
    if (t.style & DS_CENTER) {
      px = (GetSystemMetrics(SM_CXSCREEN) - pw) / 2;
      py = (GetSystemMetrics(SM_CYSCREEN) - ph) / 2;
    } else if (parent) {
      POINT o{0, 0};
      ClientToScreen(parent, &o);
      px += o.x;
      py += o.y;
    }
  }
  HWND h = CreateWindowExW(t.exStyle, WC_DIALOG, t.caption.c_str(), t.style & ~WS_VISIBLE, px, py,
                           pw, ph, parent, nullptr, inst, nullptr);
  if (!h) {
    g_lastError = "the dialog window could not be created";
    return nullptr;
  }
  auto* d = DataOf<DialogData>(h);
  d->templateId = templateId;
  d->modal = modal;
  SetWindowLongPtrW(h, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  for (const auto& item : t.items) {
    int x = velk::win::DialogUnitsToPixelsX(item.x), y = velk::win::DialogUnitsToPixelsY(item.y);
    int w = velk::win::DialogUnitsToPixelsX(item.cx), ht = velk::win::DialogUnitsToPixelsY(item.cy);
    HWND c = CreateWindowExW(
        item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD, x, y, w, ht,
        h, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)), inst, nullptr);
    if (!c) {
      // With DS_NOFAILCREATE a control that cannot be created is left out and the rest of the
      // dialog is still built.
      if (t.style & DS_NOFAILCREATE) continue;
      g_lastError = "control " + std::to_string(item.id) + " of class '" + ToUtf8(item.className) +
                    "' could not be created";
      // The error code is saved and restored around DestroyWindow so the caller sees the control's
      // failure, not whatever the teardown set.
      DWORD err = GetLastError();
      DestroyWindow(h);
      SetLastError(err);
      return nullptr;
    }
    // A static showing a bitmap names the bitmap resource in its text.
    if (EqualsNoCase(item.className, WC_STATIC) && (item.style & SS_TYPEMASK) == SS_BITMAP &&
        inst && !item.text.empty()) {
      // Text made only of digits is an integer resource id, so "101" loads resource 101 rather
      // than one named "101".
      bool numeric = item.text.find_first_not_of(L"0123456789") == std::wstring::npos;
      HBITMAP bmp = numeric ? LoadBitmapW(inst, MAKEINTRESOURCEW(std::stoul(item.text)))
                            : LoadBitmapW(inst, item.text.c_str());
      if (bmp) SendMessageW(c, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp));
    }
  }
  HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
  d->savedFocus = first;
  // wParam offers the first tab stop; a zero answer means the procedure placed focus itself, so
  // the offered control is not remembered.
  LRESULT r = SendMessageW(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
  if (!IsWindow(h)) return nullptr;
  if (!r) d->savedFocus = nullptr;
  HWND f = GetFocus();
  // Whatever control holds focus after WM_INITDIALOG wins over the offered one.
  if (f && IsChild(h, f)) d->savedFocus = f;
  // A dialog ended during WM_INITDIALOG is never shown; a child dialog also gets its focus here,
  // because no activation follows for it.
  if ((t.style & WS_VISIBLE) && !d->ended) {
    ShowWindow(h, SW_SHOWNORMAL);
    if (child && d->savedFocus) FocusControl(d->savedFocus);
  }
  return h;
}

// Returns the value passed to EndDialog, IDCANCEL when the loop is left another way, or -1 when
// the dialog cannot be created.
INT_PTR RunModal(HINSTANCE inst, const velk::win::DialogTemplate& t, int templateId, HWND owner,
                 DLGPROC proc, LPARAM initParam) {
  // The owner is widened to its top-level window, so the whole frame is disabled while the dialog
  // runs, not just one child.
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  HWND dlg = Create(inst, t, root, proc, initParam, templateId, true);
  if (!dlg) return -1;
  // d is taken from the record held in keep and is read after the loop, including after the
  // dialog's window may already be gone.
  WindowPtr keep = Find(dlg);
  auto* d = dynamic_cast<DialogData*>(keep->data.get());
  // Only an owner that was enabled is disabled here, so only that owner is enabled again at the
  // end.
  bool ownerEnabled = root && IsWindowEnabled(root);
  if (!d->ended) {
    ShowWindow(dlg, SW_SHOWNORMAL);
    if (ownerEnabled) EnableWindow(root, FALSE);
  }
  bool cancelSent = false;
  while (IsWindow(dlg) && !d->ended) {
    MSG m;
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT is posted again so the outer loop also sees it, and this dialog ends with
      // IDCANCEL.
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      if (!IsDialogMessageW(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      continue;
    }
    // With the queue empty the responder decides whether to keep waiting; a true answer also
    // rearms the one-time cancel below.
    if (velk::win::CurrentResponder().OnModalIdle(dlg)) {
      cancelSent = false;
      continue;
    }
    // The first idle turn that the responder refuses presses Cancel once, giving the procedure a
    // chance to end the dialog itself; a second refused turn ends it with IDCANCEL.
    if (!cancelSent) {
      cancelSent = true;
      PressCommand(dlg, IDCANCEL);
      continue;
    }
    d->ended = true;
    d->result = IDCANCEL;
  }
  INT_PTR result = d->ended ? d->result : IDCANCEL;
  velk::win::CurrentResponder().OnModalEnd(dlg, result);
  // The owner is enabled again before the dialog is destroyed and before it is activated.
  if (ownerEnabled && IsWindow(root)) EnableWindow(root, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (root && IsWindow(root) && IsWindowVisible(root)) SetActiveWindow(root);
  return result;
}

// Default handling for dialog messages that the application's procedure left unanswered; d may be
// null, and then the focus and default-button messages answer 0 or FALSE.
LRESULT DefDlgDefault(HWND h, DialogData* d, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE:
      if (WindowPtr w = Find(h)) w->data = std::make_unique<DialogData>();
      return DefWindowProcW(h, msg, wp, lp);
    // Closing acts as Cancel unless a Cancel button exists and is disabled; in both cases the
    // window is not destroyed here.
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(h, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        SendMessageW(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_ACTIVATE:
      if (!d) return 0;
      // Deactivation remembers the focused control; activation restores it, or the first tab stop,
      // unless focus is already inside the dialog.
      if (LOWORD(wp) == WA_INACTIVE) {
        HWND f = GetFocus();
        if (f && IsChild(h, f)) d->savedFocus = f;
      } else {
        HWND f = GetFocus();
        if (f && IsChild(h, f)) return 0;
        HWND to = IsWindow(d->savedFocus) && IsChild(h, d->savedFocus)
                      ? d->savedFocus
                      : GetNextDlgTabItem(h, nullptr, FALSE);
        if (to)
          FocusControl(to);
        else
          SetFocus(h);
      }
      return 0;
    case WM_SETFOCUS: {
      if (!d) return 0;
      HWND to = IsWindow(d->savedFocus) && IsChild(h, d->savedFocus)
                    ? d->savedFocus
                    : GetNextDlgTabItem(h, nullptr, FALSE);
      if (to) SetFocus(to);
      return 0;
    }
    // An explicit default id wins; otherwise the first control in tab-walk order that reports
    // itself as the default push button is answered, and 0 means there is none.
    case DM_GETDEFID: {
      if (d && d->defId) return MAKELONG(static_cast<WORD>(d->defId), DC_HASDEFID);
      std::vector<HWND> all;
      Flatten(h, &all);
      for (HWND c : all)
        if (SendMessageW(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
          return MAKELONG(static_cast<WORD>(GetDlgCtrlID(c)), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID: {
      if (!d) return FALSE;
      // The old default button is set back to a plain push button before the new id is stored and
      // its button promoted, so at most one of them shows the default style.
      LRESULT old = SendMessageW(h, DM_GETDEFID, 0, 0);
      if (HIWORD(static_cast<std::uintptr_t>(old)) == DC_HASDEFID)
        if (HWND b = GetDlgItem(h, LOWORD(static_cast<std::uintptr_t>(old))))
          if (SendMessageW(b, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            SendMessageW(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      d->defId = static_cast<int>(wp);
      if (HWND b = GetDlgItem(h, static_cast<int>(wp)))
        if (SendMessageW(b, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)
          SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      // A nonzero low word of lParam means wParam is the control itself; otherwise a nonzero
      // wParam moves backwards from the focused control.
      HWND to = LOWORD(static_cast<std::uintptr_t>(lp)) ? reinterpret_cast<HWND>(wp)
                                                        : GetNextDlgTabItem(h, GetFocus(), wp != 0);
      if (to) FocusControl(to);
      return 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
  }
}

}  // namespace

void RegisterDialogClass() {
  WNDCLASSEXW wc;
  wc.lpfnWndProc = DialogWindowProc;
  wc.lpszClassName = WC_DIALOG;
  // DLGWINDOWEXTRA reserves the window bytes in which DWLP_DLGPROC and DWLP_MSGRESULT are stored.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  RegisterClassExW(&wc);
}

}  // namespace velk::win::detail

using namespace velk::win::detail;

namespace {

// Runs the dialog's procedure. An allocation failure in its handling (std::bad_alloc, or a
// component's E_OUTOFMEMORY) ends that one message with a box, and the dialog stays as it was
// between messages: it never unwinds through the modal loop, which would leave the dialog's
// windows behind without the state they point to. False when the message was given up.
bool CallDialogProc(DLGPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) {
  bool outOfMemory = false;
  try {
    result = proc(h, msg, wp, lp);
    return true;
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (const velk::ComError& e) {
    // Any other component error is not a memory failure and goes on to the caller.
    if (e.Error() != E_OUTOFMEMORY) throw;
    outOfMemory = true;
  }
  if (outOfMemory) {
    try {
      velk::SetFailureReason(E_OUTOFMEMORY,
                             L"out of memory while the dialog handled a message; nothing of it "
                             L"was finished");
      MessageBoxW(h,
                  L"There is not enough memory to finish this action. Close other work or use "
                  L"smaller data, and try again.",
                  L"Out of memory", MB_OK | MB_ICONHAND);
    } catch (const std::bad_alloc&) {
      // Not even the box fits: the message is given up all the same.
    }
  }
  return false;
}

}  // namespace

// The procedure's answer works in three ways: zero falls through to the default handling, nonzero
// returns the stored DWLP_MSGRESULT, and for IsSpecialResult messages it returns the answer
// itself. A message given up after an allocation failure returns 0 and gets no default handling.
LRESULT DefDlgProcW(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto* d = DataOf<DialogData>(h);
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(h, DWLP_DLGPROC));
  if (proc && msg != WM_NCCREATE) {
    // Cleared before each call so a handler that returns TRUE without storing a result answers 0,
    // not the previous message's value.
    SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
    INT_PTR r = 0;
    if (!CallDialogProc(proc, h, msg, wp, lp, r)) return 0;
    if (r) {
      if (IsSpecialResult(msg)) return r;
      return IsWindow(h) ? GetWindowLongPtrW(h, DWLP_MSGRESULT) : 0;
    }
    // When the procedure destroyed the dialog, the defaults are skipped, except for the destroy
    // messages, which still reach them.
    if (!IsWindow(h) && msg != WM_NCDESTROY && msg != WM_DESTROY) return 0;
  }
  return DefDlgDefault(h, d, msg, wp, lp);
}

HWND CreateDialogParamW(HINSTANCE inst, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM initParam) {
  std::string err;
  auto t = velk::win::FindDialogTemplate(inst, name, &err);
  if (!t) {
    g_lastError = err;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // An integer resource name is kept as the template id; a string name records 0.
  int id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(name)) : 0;
  return Create(inst, *t, parent, proc, initParam, id, false);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE inst, const velk::win::DialogTemplate* tmpl, HWND owner,
                                DLGPROC proc, LPARAM initParam) {
  if (!tmpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return RunModal(inst, *tmpl, 0, owner, proc, initParam);
}

INT_PTR DialogBoxParamW(HINSTANCE inst, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM initParam) {
  std::string err;
  auto t = velk::win::FindDialogTemplate(inst, name, &err);
  if (!t) {
    g_lastError = err;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  int id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<std::uintptr_t>(name)) : 0;
  return RunModal(inst, *t, id, owner, proc, initParam);
}

// Only marks the dialog finished: the modal loop notices the flag and destroys the window, while a
// modeless dialog is only hidden, not destroyed.
BOOL EndDialog(HWND h, INT_PTR result) {
  auto* d = DataOf<DialogData>(h);
  if (!d) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  d->ended = true;
  d->result = result;
  if (!d->modal) ShowWindow(h, SW_HIDE);
  return TRUE;
}

// Returns FALSE only for messages that belong to neither the dialog nor one of its child windows;
// every other message is either handled here or translated and dispatched here, so the caller must
// not dispatch it again.
BOOL IsDialogMessageW(HWND dlg, MSG* msg) {
  if (!msg || !IsWindow(dlg)) return FALSE;
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return FALSE;
  HWND target = msg->hwnd;
  switch (msg->message) {
    case WM_KEYDOWN: {
      // The message is passed along so the control can claim this particular key; DLGC_WANTALLKEYS
      // keeps every key for the control.
      LRESULT code =
          SendMessageW(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      if (code & DLGC_WANTALLKEYS) break;
      switch (msg->wParam) {
        case VK_TAB: {
          if (code & DLGC_WANTTAB) break;
          bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
          HWND next = GetNextDlgTabItem(dlg, GetFocus(), back ? TRUE : FALSE);
          if (next) FocusControl(next);
          return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          // Left and Up move backwards within the group; landing on an auto radio button also
          // checks it by clicking it.
          bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dlg, GetFocus(), back ? TRUE : FALSE);
          if (next && next != GetFocus()) {
            SetFocus(next);
            LRESULT nc = SendMessageW(next, WM_GETDLGCODE, 0, 0);
            if ((nc & DLGC_RADIOBUTTON) &&
                (GetWindowLongPtrW(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
              SendMessageW(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          HWND f = GetFocus();
          // Enter presses the focused push button if there is one, else the default button, and
          // IDOK when neither exists.
          int id = IDOK;
          if (f && IsChild(dlg, f) && IsPushButton(f)) {
            id = GetDlgCtrlID(f);
          } else {
            LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
            if (HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID)
              id = LOWORD(static_cast<std::uintptr_t>(def));
          }
          PressCommand(dlg, id);
          return TRUE;
        }
        case VK_ESCAPE: PressCommand(dlg, IDCANCEL); return TRUE;
        default: break;
      }
      break;
    }
    case WM_CHAR: {
      LRESULT code =
          SendMessageW(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) break;
      wchar_t c = static_cast<wchar_t>(msg->wParam);
      // Tab, Enter and Escape already acted on their key-down, so their characters are dropped;
      // any other character is tried as a mnemonic.
      if (c == L'\t' || c == L'\r' || c == 0x1B) return TRUE;
      [[fallthrough]];
    }
    case WM_SYSCHAR: {
      HWND hit = FindMnemonic(dlg, static_cast<wchar_t>(msg->wParam));
      if (!hit) {
        // Only Alt combinations beep when nothing matches; a plain character with no match is
        // swallowed silently.
        if (msg->message == WM_SYSCHAR) MessageBeep(0);
        return TRUE;
      }
      LRESULT hc = SendMessageW(hit, WM_GETDLGCODE, 0, 0);
      // A label's mnemonic moves focus to the next tab stop after it; a button's mnemonic focuses
      // and clicks it.
      if (hc & DLGC_STATIC) {
        HWND next = GetNextDlgTabItem(dlg, hit, FALSE);
        if (next) FocusControl(next);
      } else if (hc & DLGC_BUTTON) {
        SetFocus(hit);
        SendMessageW(hit, BM_CLICK, 0, 0);
      } else {
        FocusControl(hit);
      }
      return TRUE;
    }
    default: break;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

// With control not found (or null) the walk starts from the end of the list, so the first or the
// last tab stop is found. The walk wraps around, and it returns control itself when no control is
// tabbable.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all;
  Flatten(dialog, &all);
  int n = static_cast<int>(all.size());
  if (n == 0) return nullptr;
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (all[static_cast<std::size_t>(i)] == control) at = i;
  for (int k = 1; k <= n; ++k) {
    // For example with n = 4 and at = 0, moving back gives -1, which the next line wraps to 3.
    int i = previous ? ((at < 0 ? n : at) - k) : (at + k);
    i = ((i % n) + n) % n;
    if (IsTabbable(all[static_cast<std::size_t>(i)])) return all[static_cast<std::size_t>(i)];
  }
  return control;
}

// A group runs from the nearest WS_GROUP sibling at or before the control up to, but not
// including, the next WS_GROUP sibling after it.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  if (!control || !IsChild(dialog, control)) return GetNextDlgTabItem(dialog, nullptr, FALSE);
  WindowPtr parent = Find(GetParent(control));
  if (!parent) return control;
  const auto& sib = parent->children;
  std::size_t at = 0;
  for (std::size_t i = 0; i < sib.size(); ++i)
    if (sib[i] == control) at = i;
  std::size_t start = at;
  while (start > 0 && !(GetWindowLongPtrW(sib[start], GWL_STYLE) & WS_GROUP)) --start;
  std::size_t end = at + 1;
  while (end < sib.size() && !(GetWindowLongPtrW(sib[end], GWL_STYLE) & WS_GROUP)) ++end;
  std::size_t n = end - start;
  for (std::size_t k = 1; k < n; ++k) {
    // For example siblings A(WS_GROUP), B, C, D(WS_GROUP) with C focused: start 0, end 3, n 3, so
    // forward reaches A, wrapping inside the group. Hidden and disabled members are skipped, and
    // the control itself is returned when nothing else qualifies.
    std::size_t i = previous ? start + (at - start + n - k) % n : start + (at - start + k) % n;
    DWORD st = static_cast<DWORD>(GetWindowLongPtrW(sib[i], GWL_STYLE));
    if ((st & WS_VISIBLE) && !(st & WS_DISABLED)) return sib[i];
  }
  return control;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buf, int cch) {
  // The buffer is emptied first so a missing control still leaves a valid empty string.
  if (buf && cch > 0) buf[0] = L'\0';
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(GetWindowTextW(c, buf, cch)) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // A signed call reads the bits as an int, so 0xFFFFFFFF is written as "-1".
  std::wstring s = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dialog, id, s.c_str());
}

// Accepts only optional surrounding spaces or tabs, a '-' when signed, and digits. Anything else,
// or a value out of range, returns 0 and leaves translated FALSE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  std::wstring s = velk::win::WindowText(c);
  std::size_t a = s.find_first_not_of(L" \t");
  std::size_t b = s.find_last_not_of(L" \t");
  if (a == std::wstring::npos) return 0;
  s = s.substr(a, b - a + 1);
  bool neg = false;
  std::size_t i = 0;
  if (isSigned && i < s.size() && s[i] == L'-') {
    neg = true;
    ++i;
  }
  if (i >= s.size()) return 0;
  unsigned long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < L'0' || s[i] > L'9') return 0;
    v = v * 10 + static_cast<unsigned>(s[i] - L'0');
    // The magnitude check runs after each digit, so v stays far below overflow; signed values may
    // reach 2^31 here, which only "-2147483648" may keep.
    if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  // For example "2147483648" passes the loop but is rejected here because it is not negative.
  if (isSigned && !neg && v > 0x7FFFFFFFull) return 0;
  if (translated) *translated = TRUE;
  return neg ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

// Sets every existing control in the inclusive id range; missing ids are skipped and the call
// always reports success.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id)
    if (HWND c = GetDlgItem(dialog, id))
      SendMessageW(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, msg, wp, lp) : 0;
}

// The window is ignored: the fixed base units of DialogUnitsToPixelsX and Y are used for every
// dialog.
BOOL MapDialogRect(HWND, RECT* r) {
  if (!r) return FALSE;
  r->left = velk::win::DialogUnitsToPixelsX(r->left);
  r->right = velk::win::DialogUnitsToPixelsX(r->right);
  r->top = velk::win::DialogUnitsToPixelsY(r->top);
  r->bottom = velk::win::DialogUnitsToPixelsY(r->bottom);
  return TRUE;
}

namespace velk::win {

bool IsDialogWindow(HWND h) { return DataOf<DialogData>(h) != nullptr; }

int DialogTemplateId(HWND dialog) {
  auto* d = DataOf<DialogData>(dialog);
  return d ? d->templateId : 0;
}

// True only while a modal dialog's loop has not yet been told to end.
bool IsModalDialog(HWND dialog) {
  auto* d = DataOf<DialogData>(dialog);
  return d && d->modal && !d->ended;
}

const std::string& LastDialogError() { return g_lastError; }

namespace {
HINSTANCE g_defaultResources = nullptr;
// One pending object per thread; taking it clears the slot, so a second take returns null until it
// is set again.
thread_local void* t_pendingDialog = nullptr;
}  // namespace

void SetDefaultResourceInstance(HINSTANCE inst) { g_defaultResources = inst; }
HINSTANCE DefaultResourceInstance() { return g_defaultResources; }
void SetPendingDialogObject(void* object) { t_pendingDialog = object; }
void* TakePendingDialogObject() {
  void* o = t_pendingDialog;
  t_pendingDialog = nullptr;
  return o;
}

}  // namespace velk::win

/*
 * Gives registered modeless dialogs the keyboard messages of their thread so they get dialog
 * navigation. The first Register installs a WH_GETMESSAGE hook and the last Unregister removes it.
 * The hook procedure finds the set through g_hooked, falling back to the shared ModelessDialogs()
 * set.
 */
#include "corvane/framework/commands/modeless_dialog_set.h"

#include "common/library_module.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/thread.h"

namespace velk::corvane {

namespace {
// The set whose hook is installed: the hook procedure has no other way to find it.
ModelessDialogSet* g_hooked = nullptr;
}  // namespace

ModelessDialogSet::~ModelessDialogSet() {
  // Unhooking here stops the hook from calling into a destroyed set.
  if (hook_) UnhookWindowsHookEx(hook_);
  hook_ = nullptr;
  if (g_hooked == this) g_hooked = nullptr;
}

HRESULT ModelessDialogSet::Register(HWND window) {
  if (!hook_) {
    // The hook covers the calling thread only, so a dialog must be registered on the thread that
    // pumps its messages.
    hook_ = SetWindowsHookExW(WH_GETMESSAGE, ModelessDialogGetMsgProc, DeliverableInstance(),
                              GetCurrentThreadId());
    if (!hook_) return E_UNEXPECTED;
    g_hooked = this;
  }
  // Windows are kept as integers in a set, so registering one twice stores it once and a single
  // Unregister removes it.
  windows_.insert(reinterpret_cast<std::uintptr_t>(window));
  return S_OK;
}

HRESULT ModelessDialogSet::Unregister(HWND window) {
  // An unknown window gives E_INVALIDARG and leaves the hook in place.
  if (windows_.erase(reinterpret_cast<std::uintptr_t>(window)) == 0) return E_INVALIDARG;
  if (!windows_.empty() || !hook_) return S_OK;
  HRESULT hr = S_OK;
  if (!UnhookWindowsHookEx(hook_)) {
    DWORD err = GetLastError();
    // A failure with no last-error code counts as success, and hook_ is cleared either way.
    hr = err > 0 ? HRESULT_FROM_WIN32(err) : S_OK;
  }
  hook_ = nullptr;
  if (g_hooked == this) g_hooked = nullptr;
  return hr;
}

LRESULT ModelessDialogSet::GetMsgProc(int code, WPARAM removal, LPARAM message) {
  auto* msg = reinterpret_cast<MSG*>(message);
  // Only removed messages in the keyboard range 0x100 to 0x108 are offered, so a message that is
  // merely peeked is not handled twice.
  if (code >= 0 && removal == PM_REMOVE && msg && msg->message >= 0x100 && msg->message <= 0x108) {
    // Copy: a dialog handling the key may register or unregister windows.
    std::set<std::uintptr_t> windows = windows_;
    for (std::uintptr_t w : windows) {
      HWND h = reinterpret_cast<HWND>(w);
      if (!IsWindow(h)) continue;
      if (IsDialogMessageW(h, msg)) {
        // Turning the message into WM_NULL makes the thread's own dispatch ignore a key the dialog
        // has taken; only the first dialog that accepts it sees it.
        msg->hwnd = nullptr;
        msg->message = WM_NULL;
        msg->wParam = 0;
        msg->lParam = 0;
        break;
      }
    }
  }
  // This runs in every case, so later hooks in the chain still run.
  return CallNextHookEx(hook_, code, removal, message);
}

ModelessDialogSet& ModelessDialogs() {
  static ModelessDialogSet set;
  return set;
}

HRESULT RegisterModelessDialog(HWND window) { return ModelessDialogs().Register(window); }
HRESULT UnregisterModelessDialog(HWND window) { return ModelessDialogs().Unregister(window); }
LRESULT ModelessDialogGetMsgProc(int code, WPARAM removal, LPARAM message) {
  return (g_hooked ? *g_hooked : ModelessDialogs()).GetMsgProc(code, removal, message);
}

}  // namespace velk::corvane

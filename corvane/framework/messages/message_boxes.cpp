/*
 * Shows messages to the user: boxes built from resource strings, error boxes whose text comes from
 * a stored exception, and status-bar text through the hook's application. The exception helpers
 * rethrow the stored exception to recover its HRESULT or description. PumpWaitingMessages lets
 * queued window messages run during long work.
 */
#include "corvane/framework/messages/message_boxes.h"

#include "common/library_module.h"
#include "corvane/framework/messages/run_report.h"
#include "platform/com/hresult_text.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/responder.h"

namespace velk::corvane {

void ShowMessageBox(HWND owner, UINT textId, UINT captionId, UINT type) {
  AskMessageBox(owner, textId, captionId, type);
}

void ShowFormattedMessageBox(HWND owner, UINT textId, const std::wstring& insert) {
  // The text goes through the run-report formatter; the box always uses the error caption with an
  // exclamation icon and an OK button.
  const std::wstring text = FormattedRunMessage(textId, insert, kExclamationOk).text;
  std::wstring caption = LoadResString(kErrorCaptionId);
  MessageBoxW(owner, text.c_str(), caption.c_str(), kExclamationOk);
}

int AskMessageBox(HWND owner, UINT textId, UINT captionId, UINT type) {
  std::wstring text = LoadResString(textId);
  std::wstring caption = LoadResString(captionId);
  return MessageBoxW(owner, text.c_str(), caption.c_str(), type);
}

HRESULT ErrorCode(const std::exception_ptr& error) {
  try {
    // Rethrowing inside try lets HresultFromCurrentException see the stored exception as the
    // current one.
    std::rethrow_exception(error);
  } catch (...) {
    return HresultFromCurrentException();
  }
}

void ShowComErrorBox(HWND owner, const std::exception_ptr& error) {
  const std::wstring text = FailureReason(error);
  ::MessageBoxW(owner, text.c_str(), LoadResString(kErrorCaptionId).c_str(),
                MB_OK | MB_ICONEXCLAMATION);
}

std::wstring FailureReason(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ComError& e) {
    // A COM error's own description is preferred; without one, the text for its HRESULT is shown.
    // Any other exception is first turned into an HRESULT.
    if (!e.Description().empty()) return e.Description();
    return HresultText(e.Error());
  } catch (...) {
    return HresultText(HresultFromCurrentException());
  }
}

void ShowHostMessageBox(HookStruct& hook, UINT textId, UINT captionId, UINT type) {
  ShowMessageBox(hook.GetWindowHandle(), textId, captionId, type);
}

namespace {
void SetStatus(HookStruct& hook, LONG pane, const std::wstring* text, UINT textId) {
  ComPtr<IApplication> app;
  hook.GetApplication(app.put());
  if (!app) return;
  // A hook without an application sets nothing and raises no error. The resource text is loaded
  // only when no text is given, and a missing status bar is an E_POINTER error.
  std::wstring loaded = text ? *text : LoadResString(textId);
  ComPtr<IStatusBar> bar;
  app->get_StatusBar(bar.put());
  if (!bar) ThrowComError(E_POINTER);
  bar->put_Message(pane, Bstr(loaded));
}
}  // namespace

void ShowStatusText(HookStruct& hook, LONG pane, BSTR text) {
  // The BSTR is copied into a wstring so that SetStatus can take either a given text or a resource
  // ID.
  std::wstring t = BstrToWstring(text);
  SetStatus(hook, pane, &t, 0);
}

void ShowStatusTextById(HookStruct& hook, LONG pane, UINT textId) {
  SetStatus(hook, pane, nullptr, textId);
}

void PumpWaitingMessages() {
  MSG msg;
  // Removes and dispatches queued messages for every window of the thread until the queue is
  // empty; this runs their handlers, which may call back into the caller.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace velk::corvane

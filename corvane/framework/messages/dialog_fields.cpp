/*
 * Reads and writes numbers in dialog items and flags bad entries. FlashInputError gives the
 * visible and audible signal, and the read and check functions call it on the field at fault.
 */
#include "corvane/framework/messages/dialog_fields.h"

#include "common/library_module.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/numeric_fields.h"
#include "platform/win/clock.h"
#include "platform/win/dialog.h"
#include "platform/win/messages.h"
#include "platform/win/responder.h"

namespace velk::corvane {

void FlashInputError(HWND window, bool setFocus) {
  if (!IsWindow(window)) return;
  FlashWindow(window, TRUE);
  // The pause lets the first flash be seen before the second call flips the window back; it blocks
  // the calling thread for 500 ms.
  Sleep(500);
  FlashWindow(window, TRUE);
  MessageBeep(MB_ICONEXCLAMATION);
  if (setFocus) SetFocus(window);
}

void SetDlgItemDouble(HWND dialog, int itemId, double value, int decimals,
                      const std::wstring& fallback) {
  SetDlgItemTextW(dialog, itemId, FormatFieldDouble(value, decimals, fallback).c_str());
}

double ReadWindowDouble(HWND window) {
  double v = 0.0;
  ParseLocaleDouble(win::WindowText(window), &v);
  return v;
}

bool ReadDlgItemDouble(HWND dialog, int itemId, double* value, bool errorShown) {
  HWND item = GetDlgItem(dialog, itemId);
  std::wstring text = win::WindowText(item);
  if (!text.empty()) {
    // The parse result is not checked here; only an empty text counts as an error.
    ParseLocaleDouble(text, value);
    return errorShown;
  }
  // Example: three fields are read in turn, each call given the flag the previous one returned. If
  // the first field is empty, it flashes and returns true, and later empty fields then see true
  // and stay quiet.
  if (!errorShown) FlashInputError(item, true);
  return true;
}

bool CheckDlgItemNumbers(HWND dialog, std::initializer_list<NamedField> fields) {
  for (const NamedField& f : fields) {
    HWND item = GetDlgItem(dialog, f.id);
    const std::wstring text = win::WindowText(item);
    // Empty fields pass; only text that ParseFieldNumber rejects stops the check.
    if (text.empty() || ParseFieldNumber(text, nullptr)) continue;
    FlashInputError(item, true);
    // The loop ends at the first bad field, so a check shows at most one message.
    ShowFormattedMessageBox(dialog, kIdsFieldNotANumber, f.name);
    return false;
  }
  return true;
}

bool ComboShowsItem(HWND combo, UINT textId) {
  if (!combo) return false;
  std::wstring text = LoadResString(textId);
  // Passing -1 searches the whole list from its start; the index found is then compared with the
  // current selection's index.
  LRESULT item = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                              reinterpret_cast<LPARAM>(text.c_str()));
  LRESULT current = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return item == current;
}

}  // namespace velk::corvane

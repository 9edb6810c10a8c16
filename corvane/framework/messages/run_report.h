// What a tool's run tells the user, in one shape for every run: the message boxes its dialog
// shows in order (caption 3576 "Error"), a status text, and how the run ended. The run fills it
// without a window; the dialog hands it to PresentRunReport.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "corvane/framework/host_queries/hook_struct.h"
#include "platform/com/base_types.h"
#include "platform/win/responder.h"
#include "platform/win/window_handle.h"

namespace velk::corvane {

// One message box: the string-table text and the icon and button type. A text the run made (a
// string-table text with its inserts filled, or words of its own) is in text, shown as it is;
// textId still names the message (0 for the run's own words).
struct RunMessage {
  RunMessage() = default;
  RunMessage(UINT id, UINT boxType, std::wstring ownText = {})
      : textId(id), type(boxType), text(std::move(ownText)) {}

  UINT textId = 0;
  UINT type = 0;  // MB_ICONEXCLAMATION, MB_ICONWARNING, ...
  std::wstring text;
};

// textId's text with its one insert (%1) filled, as a message of the given type.
RunMessage FormattedRunMessage(UINT textId, const std::wstring& insert, UINT type);

struct RunReport {
  std::vector<RunMessage> messages;  // message boxes, in order
  UINT statusId = 0;                 // the status text (pane 0) after them; 0: none
  bool done = false;                 // the result is made (a dialog that closes after a run closes)
  bool cancelled = false;            // Esc: "Operation cancelled" shown, nothing of the run left
};

// Shows the report: each message box owned by owner, then the status text. A host without a
// status bar leaves the status text unshown. Returns whether the run is done.
bool PresentRunReport(HWND owner, HookStruct& hook, const RunReport& report);

}  // namespace velk::corvane

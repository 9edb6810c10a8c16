// What a tool's run tells the user, in one shape for every run: the message boxes its dialog
// shows in order (caption 3576 "Error"), a status text, and how the run ended. The run fills it
// without a window and throws nothing: a failure that ends its work part-way is caught at the
// run's boundary (RunAtBoundary) and reported like any other ending. The dialog hands the
// report to PresentRunReport.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "corvane/framework/host_queries/hook_struct.h"
#include "platform/com/base_types.h"
#include "platform/com/failure_reason.h"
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
  // A failure ended the run part-way (a host object that did not come back, memory running
  // out, a work folder that cannot be made): why, in words, as the process's failure record
  // holds it for the host to show beside the box or status text. Empty otherwise.
  std::wstring failure;
};

// The reason a run reports for the failure that ended it: the one the run left in the failure
// record since it began (reasons: FailureReasonCount() then), else the error's own words, which
// are left there.
std::wstring RecordRunFailure(const std::exception_ptr& error, unsigned long reasons);

// A run's boundary: the outcome work() returns, or, when a failure ends the work part-way, the
// outcome failed(error) makes (the run's own message for it) with its report's failure set.
// What the work had made is taken away by its own cleanup on the way out. Throws nothing.
template <class Outcome, class Work, class Failed>
Outcome RunAtBoundary(Work&& work, Failed&& failed) noexcept {
  const unsigned long reasons = FailureReasonCount();
  try {
    return work();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    try {
      Outcome out = failed(error);
      out.report.failure = RecordRunFailure(error, reasons);
      return out;
    } catch (...) {
      return Outcome{};  // not even the report fits in memory: a failed run without words
    }
  }
}

// Shows the report: each message box owned by owner, then the status text. A host without a
// status bar leaves the status text unshown. Returns whether the run is done.
bool PresentRunReport(HWND owner, HookStruct& hook, const RunReport& report);

}  // namespace velk::corvane

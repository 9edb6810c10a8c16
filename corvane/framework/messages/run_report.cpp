/*
 * Builds and shows a run's report: messages with their inserts filled, the failure reason recorded
 * once, and the boxes followed by the status text.
 */
#include "corvane/framework/messages/run_report.h"

#include "common/library_module.h"
#include "corvane/framework/messages/message_boxes.h"
#include "platform/win/format_message.h"

namespace velk::corvane {

RunMessage FormattedRunMessage(UINT textId, const std::wstring& insert, UINT type) {
  const std::wstring pattern = LoadResString(textId);
  std::wstring text;
  // A pattern whose insert does not fit is shown unfilled.
  if (!velk::win::FormatInserts(pattern, {insert}, &text)) text = pattern;
  return {textId, type, text};
}

std::wstring RecordRunFailure(const std::exception_ptr& error, unsigned long reasons) {
  // An unchanged count means the run recorded no reason of its own since it began, so the error's
  // own words go in.
  if (FailureReasonCount() == reasons) SetFailureReason(ErrorCode(error), FailureReason(error));
  return FailureMessage();
}

bool PresentRunReport(HWND owner, HookStruct& hook, const RunReport& report) {
  for (const RunMessage& m : report.messages) {
    // With no text of its own, ShowMessageBox loads textId.
    if (m.text.empty()) {
      ShowMessageBox(owner, m.textId, kErrorCaptionId, m.type);
    } else {
      const std::wstring caption = LoadResString(kErrorCaptionId);
      ::MessageBoxW(owner, m.text.c_str(), caption.c_str(), m.type);
    }
  }
  if (report.statusId) {
    try {
      ShowStatusTextById(hook, 0, report.statusId);
    } catch (...) {
      // No status bar: a hint has nowhere to go, and the run's result stands.
    }
  }
  return report.done;
}

}  // namespace velk::corvane

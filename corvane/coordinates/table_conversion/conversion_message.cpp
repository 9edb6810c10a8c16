/*
 * Gives each conversion message its string-table text and whether the step's detail goes into that
 * text, then turns a step result into a run report. ReportOf asks TextOf for the text; a result
 * whose text id is 0 adds no message box, so its report carries only whether the step was done.
 */
#include "corvane/coordinates/table_conversion/conversion_message.h"

#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/resources/resource_ids.h"

namespace velk::corvane {

ConversionMessageText TextOf(ConversionMessage message) {
  switch (message) {
    case ConversionMessage::kOutputExists: return {kIdsOverwriteQuestion, false};
    case ConversionMessage::kInvalidOutputWorkspace: return {kIdsInvalidOutputWorkspace, false};
    case ConversionMessage::kCannotOpenInput: return {3282, false};
    case ConversionMessage::kExportFailed: return {3283, false};
    case ConversionMessage::kCannotAddField: return {3886, false};
    case ConversionMessage::kSchemaLockRefused: return {3273, false};
    case ConversionMessage::kCannotPrepare: return {3897, true};
    case ConversionMessage::kNothingWritten: return {3890, false};
    case ConversionMessage::kInputUnreadable: return {3896, false};
    case ConversionMessage::kOutOfMemory: return {3899, false};
    case ConversionMessage::kOutputIncomplete: return {3894, true};
    case ConversionMessage::kNotSaved: return {3893, true};
    case ConversionMessage::kRunIncomplete: return {3891, false};
    case ConversionMessage::kRunStopped: return {3892, false};
    case ConversionMessage::kOldDataLeft: return {3895, true};
    case ConversionMessage::kNone:
    case ConversionMessage::kConverted: break;
  }
  // Reached for kNone, kConverted and any value the switch does not name; the default text id 0
  // makes ReportOf add no box.
  return {};
}

RunReport ReportOf(const ConversionStepResult& step) {
  RunReport report;
  report.done = step.ok;
  const ConversionMessageText text = TextOf(step.message);
  // A text marked withDetail (kCannotPrepare, kOutputIncomplete, kNotSaved, kOldDataLeft) is
  // formatted with step.detail as its insert; any other text is shown by its id alone.
  if (text.id != 0)
    report.messages.push_back(text.withDetail
                                  ? FormattedRunMessage(text.id, step.detail, kExclamationOk)
                                  : RunMessage(text.id, kExclamationOk));
  return report;
}

}  // namespace velk::corvane

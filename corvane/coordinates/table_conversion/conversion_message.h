// What the table conversion tells the user, as its steps hand it back: the run shows no box
// of its own; its dialog shows each message with the text named here.
#pragma once

#include <string>

#include "corvane/framework/messages/run_report.h"
#include "platform/com/base_types.h"

namespace velk::corvane {

enum class ConversionMessage {
  kNone,                    // nothing to say (stopped by the user: the status says so)
  kOutputExists,            // a dataset of the output's name and kind exists: the overwrite
                            // question is asked and the step begun again with its answer
  kInvalidOutputWorkspace,  // the output location is no workspace, or no name was given
  kCannotOpenInput,         // the input's folder or database cannot be opened
  kExportFailed,            // the output dataset cannot be made (or its name is held)
  kCannotAddField,          // an output field cannot be added
  kSchemaLockRefused,       // the input is being edited elsewhere
  kCannotPrepare,           // the input cannot be opened for editing (detail: the host's cause)
  kNothingWritten,
  kInputUnreadable,
  kOutOfMemory,  // memory ran out part-way; nothing was kept
  kOutputIncomplete,  // detail: the host's cause
  kNotSaved,          // detail: the host's cause
  kRunIncomplete,
  kRunStopped,
  kOldDataLeft,  // the output is complete, but the data it replaced is still there (detail)
  kConverted,    // the output is complete
};

struct ConversionStepResult {
  bool ok = false;
  ConversionMessage message = ConversionMessage::kNone;
  std::wstring detail;
};

// The string-table text a message is shown with (caption "Error", exclamation icon; the
// overwrite question with Yes and No, No the default), and whether the text takes the detail
// as its insert. Text 0: no box (the closing message counts the records itself).
struct ConversionMessageText {
  UINT id = 0;
  bool withDetail = false;
};
ConversionMessageText TextOf(ConversionMessage message);

// The step's message as a report (no box for a message without a text); done when the step is ok.
RunReport ReportOf(const ConversionStepResult& step);

}  // namespace velk::corvane

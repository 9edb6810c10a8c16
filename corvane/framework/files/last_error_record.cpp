#include "corvane/framework/files/last_error_record.h"

#include "platform/com/failure_reason.h"

namespace velk::corvane {

// The record is the process's one failure record, so the host shows the reason beside the box
// or status text that reports the failure.
void SetLastErrorInfo(LONG code, const Bstr& message) { SetFailureReason(code, message.str()); }

LONG TakeLastErrorCode() { return TakeFailureCode(); }

BSTR GetLastErrorMessage() { return Bstr(FailureMessage()).Detach(); }

}  // namespace velk::corvane

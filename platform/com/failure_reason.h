// The process's record of why something failed: a code and a message that a check or a run
// leaves for whoever shows the failure (a caller, or the host under a box or a status text).
// Every setting counts, so a host can tell whether a failure it shows left a reason of its own.
#pragma once

#include <string>

#include "platform/com/base_types.h"

namespace velk {

void SetFailureReason(LONG code, std::wstring message);
// The code, reset to 0 by taking it; the message stays until the next reason replaces it.
LONG TakeFailureCode();
std::wstring FailureMessage();
// How many reasons were set so far in the process.
unsigned long FailureReasonCount();

}  // namespace velk

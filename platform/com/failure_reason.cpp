/*
 * Keeps one process-wide failure record, a function-local static built on first use with a mutex
 * of its own, which every accessor locks. Each setting overwrites both the code and the message
 * and bumps the count.
 */
#include "platform/com/failure_reason.h"

#include <mutex>

namespace velk {

namespace {

struct FailureRecord {
  std::mutex lock;
  LONG code = 0;
  std::wstring message;
  unsigned long count = 0;
};

FailureRecord& Record() {
  static FailureRecord record;
  return record;
}

}  // namespace

void SetFailureReason(LONG code, std::wstring message) {
  FailureRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  r.code = code;
  r.message = std::move(message);
  ++r.count;
}

LONG TakeFailureCode() {
  FailureRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  LONG code = r.code;
  // Only the code is cleared by taking it; the message and the count stay, so a second take
  // returns 0.
  r.code = 0;
  return code;
}

std::wstring FailureMessage() {
  FailureRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.message;
}

unsigned long FailureReasonCount() {
  FailureRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.count;
}

}  // namespace velk

/*
 * Ties a run's status-bar texts to its Esc: KeepGoing asks the cancel tracker, and once cancelled_
 * is set it stays set and the status keeps "Operation cancelled". Progress callbacks and the
 * folder wait both go through KeepGoing.
 */
#include "corvane/framework/messages/run_progress.h"

#include <cmath>

#include "common/library_module.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/resource_text.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

RunProgress::RunProgress(HookStruct& hook)
    : hook_(hook),
      tracker_(CreateHostObject<ITrackCancel>(host::CLSID_CancelTracker)),
      folderWait_(hook, [this] { return KeepGoing(); }) {
  tracker_->put_CancelOnClick(VARIANT_FALSE);
  tracker_->put_CancelOnKeyPress(VARIANT_TRUE);
}

void RunProgress::ShowText(const std::wstring& text) {
  try {
    ShowStatusText(hook_, 0, Bstr(text));
  } catch (const ComError&) {
    // A host without a status bar shows no progress; the run goes on.
  }
}

void RunProgress::Show(UINT textId, const std::vector<win::FormatArgument>& inserts) {
  // A stopped run keeps its "Operation cancelled" (Esc may come before the run's first step).
  if (cancelled_) return;
  ShowText(FormatResourceText(textId, inserts));
}

bool RunProgress::KeepGoing() {
  if (cancelled_) return false;
  VARIANT_BOOL go = VARIANT_TRUE;
  tracker_->Continue(&go);
  if (go != VARIANT_FALSE) return true;
  // Latched: later calls return false without asking the tracker.
  cancelled_ = true;
  ShowText(LoadResString(kIdsOperationCancelled));
  return false;
}

std::function<bool(double)> RunProgress::Callback(UINT textId) {
  return [this, textId, shown = -1](double done) mutable {
    // done is clamped to 0..1 and floored, e.g. 0.257 gives 25, so only a new whole percent
    // rewrites the text.
    const int percent = static_cast<int>(std::floor(std::fmin(std::fmax(done, 0.0), 1.0) * 100));
    if (percent != shown && !cancelled_) {
      shown = percent;
      ShowText(FormatResourceText(textId, {static_cast<long long>(percent)}));
    }
    return KeepGoing();
  };
}

void RunProgress::Finish() {
  if (!cancelled_) ShowText(std::wstring());
}

}  // namespace velk::corvane

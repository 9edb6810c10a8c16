/*
 * Builds the folder wait that ShownFolderWait holds for its lifetime. Its waiting callback writes
 * the waiting message to status pane 0. Its keepWaiting callback answers from the caller's
 * function or, without one, from a cancel tracker the wait makes itself.
 */
#include "corvane/framework/messages/folder_wait_shown.h"

#include <memory>

#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/resource_text.h"
#include "platform/host/data/track_cancel.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

host::FolderWait Shown(HookStruct& hook, std::function<bool()> keepGoing) {
  host::FolderWait wait;
  // The tracker is shared so both callbacks see the same one: the waiting callback fills it and
  // keepWaiting reads it.
  auto tracker = std::make_shared<ComPtr<ITrackCancel>>();
  // hook is captured by reference, so it must outlive the wait. Each wait gets a new tracker,
  // which a key press can cancel but a click cannot.
  wait.waiting = [&hook, tracker, own = !keepGoing](const std::wstring& folder) {
    if (own) {
      *tracker = CreateHostObject<ITrackCancel>(host::CLSID_CancelTracker);
      (*tracker)->put_CancelOnClick(VARIANT_FALSE);
      (*tracker)->put_CancelOnKeyPress(VARIANT_TRUE);
    }
    try {
      ShowStatusText(hook, 0, Bstr(FormatResourceText(kIdsWaitingForFolder, {folder})));
    } catch (const ComError&) {
      // A host without a status bar shows nothing; the wait goes on.
    }
  };
  if (keepGoing) {
    wait.keepWaiting = std::move(keepGoing);
  } else {
    wait.keepWaiting = [tracker] {
      VARIANT_BOOL go = VARIANT_TRUE;
      // Before any wait has begun, the tracker is empty and the answer is to keep waiting.
      if (*tracker) (*tracker)->Continue(&go);
      return go != VARIANT_FALSE;
    };
  }
  return wait;
}

}  // namespace

ShownFolderWait::ShownFolderWait(HookStruct& hook, std::function<bool()> keepGoing)
    : wait_(Shown(hook, std::move(keepGoing))) {}

}  // namespace velk::corvane

// While it lives, a run's claim on an output name that meets a folder another program keeps
// locked (another user on a shared scratch folder) says what it waits for in the status bar and
// stops waiting at the user's Esc; the claim then holds by its markers alone.
#pragma once

#include <functional>

#include "corvane/framework/host_queries/hook_struct.h"
#include "platform/host/data/numbered_names.h"

namespace velk::corvane {

constexpr UINT kIdsWaitingForFolder = 3989;  // "Waiting for ... %1!s! ... Press Esc To Cancel"

class ShownFolderWait {
 public:
  // keepGoing answers whether to wait on (the run's own cancel tracker); without it a cancel
  // tracker of the wait's own is asked, made when a wait begins.
  explicit ShownFolderWait(HookStruct& hook, std::function<bool()> keepGoing = {});

 private:
  host::ScopedFolderWait wait_;
};

}  // namespace velk::corvane

// A dialog as the terrain tools' "Hillshade" and "Mosaic" subtypes see it: preset with the
// catalog layer and the dragged area, then shown modally. Each dialog registers its maker here,
// so the terrain tools do not depend on where the dialogs live.
#pragma once

#include <functional>
#include <memory>

#include "corvane/framework/host_queries/hook_struct.h"
#include "platform/host/geometry/geometry.h"
#include "platform/host/display/layer.h"

namespace velk::corvane {

class AreaDialogPort {
 public:
  virtual ~AreaDialogPort() = default;
  // Hands over the tool's hook when the tool is created.
  virtual void SetHook(IUnknown* hook) = 0;
  virtual void SetInputs(ILayer* layer, IEnvelope* area) = 0;
  // Runs the dialog modally, owned by the active window.
  virtual void RunModal() = 0;
};

enum class AreaDialogKind { kHillshade, kMosaic };

using AreaDialogMaker = std::function<std::unique_ptr<AreaDialogPort>()>;

// Sets the maker of that dialog for the tools made from now on and gives back the one it
// replaces; null: the tools have no such dialog, and their subtype does nothing (the "Mosaic"
// subtype says so on the status bar). The library sets its own dialogs when it loads.
AreaDialogMaker SetAreaDialogMaker(AreaDialogKind kind, AreaDialogMaker maker);
std::unique_ptr<AreaDialogPort> MakeAreaDialog(AreaDialogKind kind);

}  // namespace velk::corvane

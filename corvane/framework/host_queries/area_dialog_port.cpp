/*
 * Keeps one process-wide dialog maker per kind, which can be swapped out and is called to build a
 * dialog on demand.
 */
#include "corvane/framework/host_queries/area_dialog_port.h"

namespace velk::corvane {

namespace {
AreaDialogMaker& Maker(AreaDialogKind kind) {
  static AreaDialogMaker makers[2];
  // kHillshade takes slot 0, and any other kind takes slot 1.
  return makers[kind == AreaDialogKind::kHillshade ? 0 : 1];
}
}  // namespace

AreaDialogMaker SetAreaDialogMaker(AreaDialogKind kind, AreaDialogMaker maker) {
  AreaDialogMaker old = std::move(Maker(kind));
  Maker(kind) = std::move(maker);
  return old;
}

std::unique_ptr<AreaDialogPort> MakeAreaDialog(AreaDialogKind kind) {
  // An empty maker gives null instead of throwing.
  return Maker(kind) ? Maker(kind)() : nullptr;
}

}  // namespace velk::corvane

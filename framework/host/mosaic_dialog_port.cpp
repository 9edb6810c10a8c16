/*
 * Holds one process-wide dialog maker. Swapping it returns the old one, and MakeMosaicDialog gives
 * null while no maker is set.
 */
#include "framework/host/mosaic_dialog_port.h"

namespace velk::corvane {

namespace {
MosaicDialogMaker& Maker() {
  static MosaicDialogMaker maker;
  return maker;
}
}  // namespace

MosaicDialogMaker SetMosaicDialogMaker(MosaicDialogMaker maker) {
  MosaicDialogMaker old = std::move(Maker());
  Maker() = std::move(maker);
  return old;
}

std::unique_ptr<MosaicDialogPort> MakeMosaicDialog() {
  return Maker() ? Maker()() : nullptr;
}

}  // namespace velk::corvane

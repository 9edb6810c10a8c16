/*
 * Creates the mosaic command and gives the terrain tools a modal mosaic dialog.
 */
#include "corvane/catalog/mosaic/mosaic_command.h"

namespace velk::corvane {

HRESULT CreateMosaic(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<Mosaic>(outer, riid, ppv);
}

void RegisterMosaicDialogForTools() {
  // Each call of the maker returns a new dialog object.
  SetAreaDialogMaker(AreaDialogKind::kMosaic, [] { return std::make_unique<MosaicDialogForTools>(); });
}

}  // namespace velk::corvane

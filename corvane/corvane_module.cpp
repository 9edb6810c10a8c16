// Corvane's description for its module (common/library_module.h): the object map of every
// class, the resources, and the steps of its own at attach and detach.
#include "corvane/catalog/mosaic/mosaic_command.h"
#include "corvane/terrain/hillshade/hillshade_command.h"
#include "common/library_module.h"
#include "corvane/coordinates/datums/datum_table.h"
#include "corvane/coordinates/datums/shift_point.h"
#include "corvane/corvane_object_map.h"
#include "interfaces/corvane_ids.h"
#include "platform/win/window.h"

const velk::res::EmbeddedResource* corvane_resources();

namespace velk::corvane {

namespace {

// Corvane's dialogs hold list views, tree views, tabs, progress and track bars; the terrain
// tools reach the hillshade and mosaic dialogs through their port.
void OnAttach() {
  INITCOMMONCONTROLSEX icc;
  icc.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
  InitCommonControlsEx(&icc);
  RegisterMosaicDialogForTools();
  RegisterHillshadeDialogForTools();
}

// Cached coordinate objects go before the module ends.
void CleanUp() {
  ReleaseWgs84CoordinateSystem();
  ResetDatumLookup();
}

// The loader's attach and detach notifications.
__attribute__((constructor)) void OnLoad() {
  AttachLibrary({L"Corvane", corvane_resources(), ObjectMap(), ids::LIBID_Corvane, &OnAttach,
                 &CleanUp});
}
__attribute__((destructor)) void OnUnload() { ProcessDetach(); }

}  // namespace

}  // namespace velk::corvane

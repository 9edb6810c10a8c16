// Lumeris' description for its module (common/library_module.h): the object map of the
// catalog layers, the resources, and its clean-up at detach.
#include "common/library_module.h"
#include "interfaces/lumeris_ids.h"
#include "lumeris/lumeris_object_map.h"
#include "lumeris/shared_raster_helper.h"

const velk::res::EmbeddedResource* lumeris_resources();

namespace velk::lumeris {

namespace {

// The shared raster helper goes first: it holds a host object.
void CleanUp() { DeleteSharedRasterHelper(); }

// The loader's attach and detach notifications.
__attribute__((constructor)) void OnLoad() {
  AttachLibrary({L"Lumeris", lumeris_resources(), ObjectMap(), ids::LIBID_Lumeris, nullptr,
                 &CleanUp});
}
__attribute__((destructor)) void OnUnload() { ProcessDetach(); }

}  // namespace

}  // namespace velk::lumeris

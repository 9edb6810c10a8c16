/*
 * Lists the five creatable layer classes, each with its registry script and the function that
 * makes its instances, in the table that ObjectMap hands to the module at load.
 */
#include "lumeris/lumeris_object_map.h"

#include <string>

#include "common/object_map_entries.h"
#include "interfaces/lumeris_ids.h"
#include "lumeris/zel_dted_layer.h"
#include "lumeris/zel_managed_vpf_layer.h"
#include "lumeris/zel_raster_layer.h"
#include "lumeris/zel_referenced_rpf_layer.h"
#include "lumeris/zel_vector_layer.h"

namespace velk::lumeris {

namespace {

// The class identifier is formed by pasting CLSID_ onto cls, so cls must name an identifier in
// ids; script is passed to UpdateRegistryFromScript as its template argument.
#define VELK_CREATABLE(cls, script, create)                                                        \
  {                                                                                                \
    &ids::CLSID_##cls, &UpdateRegistryFromScript<script>, &CreateClassFactory, create, nullptr, 0, \
        &NoObjectDescription, &NoCategories, nullptr                                               \
  }

// The all-null last row ends the map, so new classes go before it.
ObjectMapEntry g_map[] = {
    VELK_CREATABLE(ZelRasterLayer, 1000, &CreateInstance<ZelRasterLayer>),
    VELK_CREATABLE(ZelVectorLayer, 1001, &CreateZelVectorLayerObject),
    VELK_CREATABLE(ZelDtedLayer, 1002, &CreateInstance<ZelDtedLayer>),
    VELK_CREATABLE(ZelManagedVpfLayer, 1004, &CreateZelManagedVpfLayerObject),
    VELK_CREATABLE(ZelReferencedRpfLayer, 1103, &CreateInstance<ZelReferencedRpfLayer>),
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};

#undef VELK_CREATABLE

}  // namespace

ObjectMapEntry* ObjectMap() { return g_map; }

}  // namespace velk::lumeris

/*
 * Builds the module's object map from the class table: each VELK_CLASS row becomes one entry
 * holding its class id, a registry updater bound to its script, the shared class-factory maker,
 * its own creator and its implemented categories, with the other slots left null or zero.
 * ObjectMap returns the array itself, whose last row is all null.
 */
#include "corvane/corvane_object_map.h"

#include "common/library_module.h"
#include "common/object_map_entries.h"
#include "corvane/class_creators.h"
#include "interfaces/corvane_ids.h"

namespace velk::corvane {

namespace {

// Implemented categories that a class lists in the map besides its registry script.
const CategoryMapEntry* ConversionMenuCategories() {
  // The category list ends with a zero kind and a null id.
  static const CategoryMapEntry map[] = {{kCategoryImplemented, &ids::CATID_QmCommandBars},
                                         {0, nullptr}};
  return map;
}
// Rows keep the class table's order, which the catalogue's ClassId positions also follow.
ObjectMapEntry g_map[] = {
#define VELK_CLASS(name, progId, script, creator, implCategories, ...) \
  {&ids::CLSID_##name,                                                 \
   &UpdateRegistryFromScript<script>,                                  \
   &CreateClassFactory,                                                \
   &creator,                                                           \
   nullptr,                                                            \
   0,                                                                  \
   &NoObjectDescription,                                               \
   implCategories,                                                     \
   nullptr},
#include "corvane/framework/commands/class_table.inc"
#undef VELK_CLASS
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};

}  // namespace

ObjectMapEntry* ObjectMap() { return g_map; }

}  // namespace velk::corvane

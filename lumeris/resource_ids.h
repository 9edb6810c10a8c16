// Lumeris's string ids, named once. Ids 3 to 5 have no text in the library's own table: they come
// only from a localized resource module, and load empty without one.
#pragma once

#include "platform/com/base_types.h"

namespace velk::lumeris {

inline constexpr UINT kIdsNewVectorLayer = 1;          // "New Zel Vector Layer"
inline constexpr UINT kIdsFootprint = 2;               // "Footprint"
inline constexpr UINT kIdsCatalogFootprintLabel = 3;   // the raster, RPF and DTED footprints' label
inline constexpr UINT kIdsDefaultFootprintLabel = 4;   // the default footprint renderer's label
inline constexpr UINT kIdsNoDatasetWhereTail = 5;      // the where clause's tail, no dataset in use

}  // namespace velk::lumeris

// Clipping a region out of a catalog layer's rasters for the terrain tools: the worker behind
// IInternalZelHelper::ClipRegion of the raster chart and DTED layers.
#pragma once

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"

struct IEnvelope;
struct IGeoDataset;

namespace velk::lumeris {

// How the clipped cells are taken from the catalog's rasters.
constexpr LONG kClipChartRasters = 0;      // nearest neighbour: chart colours stay colours
// Elevations: interpolated (bilinear) where they are warped into another system; on the cells'
// own grid every clipped cell holds a post's own height, a coarser level's post spread over the
// finer cells it covers, so that no cell carries a height that no post has.
constexpr LONG kClipElevationRasters = 1;

// Gathers the rasters of the catalog rows that the layer shows (`shown`, a where clause: its
// levels or chosen scale) whose footprints meet the envelope and saves them as the "GRID" raster
// `name` in `folder`: with reproject, warped onto a grid over the envelope in an azimuthal
// equidistant system centred on the envelope's centre (taken in geographic degrees, whatever
// the envelope's system); else in the catalog's own system on the rasters' own grid, a window of
// their cells.
// catalogObject is held for the call only; catalogLayer is the host raster-catalog layer whose
// rows are searched. E_POINTER for a null out pointer; E_INVALIDARG when the folder cannot be
// opened or no envelope is given; else the save's failure (E_DATA_NOT_FOUND when no raster of
// the catalog lies in the region), or S_OK with the saved dataset.
HRESULT ClipCatalogRegion(IEnvelope* envelope, BSTR folder, BSTR name, VARIANT_BOOL reproject,
                          IUnknown* catalogObject, IUnknown* catalogLayer, IGeoDataset** geoDataset,
                          LONG rasterMode, const std::wstring& shown);

}  // namespace velk::lumeris

// The host's raster dataset, raster, band, statistics and raster surface classes over GDAL.
#pragma once

#include <string>

#include "platform/com/object.h"
#include "platform/host/data/gdal_dataset_handle.h"
#include "platform/host/data/raster.h"
#include "platform/host/data/workspace.h"

namespace velk::host {

// Opens a raster file; E_DATA_NOT_FOUND when there is no such file, E_DATA_UNREADABLE when
// GDAL cannot read it. workspace: the folder workspace the dataset belongs to (may be null);
// temporary: an analysis result not yet saved (ITemporaryDataset).
HRESULT OpenRasterFile(const std::string& path, IWorkspace* workspace, IRasterDataset** dataset,
                       bool temporary = false);

// The open GDAL dataset behind a raster or band of this host, shared; null for another object
// or a closed dataset.
DatasetPtr OpenRasterHandle(IUnknown* raster);

HRESULT CreateRasterSurfaceObject(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace velk::host

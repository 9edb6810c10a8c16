// The files and folders behind the host's dataset objects.
#pragma once

#include <string>

#include "platform/com/object.h"

struct IWorkspace;

namespace velk::host {

// The file behind a raster dataset, raster or band; empty when the object is none of them.
std::string RasterPath(IUnknown* input);
// The folder of a workspace; empty for none.
std::string WorkspaceFolder(IWorkspace* workspace);
// The shapefile behind a feature class of a folder workspace; empty when there is none.
std::string ShapefilePath(IUnknown* featureClass);

}  // namespace velk::host

// New shapefiles for the terrain tools' results: the folder opened as a shapefile workspace, and
// a feature class made in it with the fields asked for.
#pragma once

#include <string>
#include <vector>

#include "platform/host/data/feature_class.h"
#include "platform/host/data/field.h"
#include "platform/host/data/workspace.h"
#include "platform/host/geometry/spatial_reference.h"

namespace velk::corvane {

// An attribute field of a new shapefile (host field type, width, precision and scale when
// above 0).
struct ShapefileField {
  const wchar_t* name;
  LONG type;
  LONG length;
  LONG precision = 0;
  LONG scale = 0;
};

// One field definition put into the field set (flags: nullable, required).
void PutFieldDefinition(IFieldsEdit* fields, const wchar_t* name, LONG type, LONG length,
                        LONG precision, LONG scale, bool nullable, bool required);

// A new shapefile named after fileName's base name in folder: the shape field "shape" of the
// geometry type in sr (with heights and measures when asked) and the fields. Null when the
// workspace makes no class.
ComPtr<IFeatureClass> CreateShapefileClass(const std::wstring& folder,
                                           const std::wstring& fileName, LONG geometryType,
                                           ISpatialReference* sr, bool z, bool m,
                                           const std::vector<ShapefileField>& fields);

// The folder as a shapefile workspace; throws the workspace factory's error when it cannot open.
ComPtr<IFeatureWorkspace> OpenShapefileWorkspace(const std::wstring& folder);
// The same, null when the folder cannot be opened.
ComPtr<IFeatureWorkspace> OpenShapefileWorkspaceOrNull(const std::wstring& folder);

}  // namespace velk::corvane

// A point shapefile opened without GDAL's shapefile reader, which reads the whole record index
// (.shx) into memory whenever it opens a shapefile: GDAL opens the attribute file (.dbf) alone,
// which it reads a record at a time, and a copy of the .shp header without records with the
// .prj (the layer's shape type, reference and extent, as GDAL gives them for the shapefile);
// the host reads each shape from its record. A table over such a shapefile opens it whole
// through GDAL for anything else (writes, spatial filters, schema changes). Platform-internal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gdal_priv.h>

#include "platform/host/formats/shapefile_records.h"

class OGRGeometry;
class OGRLayer;

namespace velk::host {

class LightShapefile {
 public:
  // Null when the file is not one opened so (not a point shapefile, an index that disagrees
  // with its files or with the attribute file's record count, files that cannot be read).
  static std::unique_ptr<LightShapefile> Open(const std::string& shp);
  ~LightShapefile();
  LightShapefile(const LightShapefile&) = delete;
  LightShapefile& operator=(const LightShapefile&) = delete;

  // The attribute file's layer (no geometry; its rows are the shapefile's).
  OGRLayer* Attributes() const;
  // The layer that describes the shapes (no rows).
  OGRLayer* Shapes() const;
  const std::string& DbfPath() const { return dbf_; }
  // The dataset's files as GDAL lists them for the shapefile.
  std::vector<std::string> Files() const;

  enum class Shape { kRead, kNotHere };
  // Row fid's shape (null for a null shape) when the host reads it; kNotHere for a record it
  // does not read itself (damaged, or of another kind): GDAL reads that one.
  Shape ReadShape(std::int64_t fid, std::unique_ptr<OGRGeometry>& out);

 private:
  LightShapefile() = default;

  std::string shp_, shx_, dbf_;
  GDALDatasetUniquePtr attributes_, shapes_;
  std::unique_ptr<ShapefileRecords> records_;
  std::vector<unsigned char> content_;
};

}  // namespace velk::host

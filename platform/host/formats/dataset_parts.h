// Which files of a folder make up a file-based dataset: its main file and the companions the
// drivers and other GIS tools keep beside it (index, encoding, projection and metadata files,
// a database's journals, a raster's overviews). A writer that replaces a dataset moves and
// removes these and nothing else: out.csv, out.pdf or a folder out.d beside out.shp are the
// user's own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velk::host {

enum class DatasetFileKind {
  kShapefile,   // named by its base name: "out" is out.shp, out.shx, out.dbf, ...
  kDbaseTable,  // named by its base name: "out" is out.dbf, out.cpg, ...
  kDatabase,    // a GeoPackage, named by its file name: "out.gpkg", out.gpkg-wal, ...
  kRaster,      // a raster file, named by its file name: "out.tif", out.tif.aux.xml, ...
};

// What follows the dataset's name in the names of its parts (the main file's own first: "" for
// the kinds named by their file name). Letter case of a suffix does not matter.
const std::vector<std::string>& DatasetPartSuffixes(DatasetFileKind kind);

// Whether the entry fileName of the dataset's folder is a part of the dataset called name.
bool IsDatasetPart(const std::string& fileName, const std::string& name, DatasetFileKind kind);

// The entries of folder that are parts of the dataset, of any type (a folder standing where a
// part goes is listed too, so that nothing is written past it).
std::vector<std::filesystem::path> DatasetPartsIn(const std::filesystem::path& folder,
                                                  const std::string& name, DatasetFileKind kind);

}  // namespace velk::host

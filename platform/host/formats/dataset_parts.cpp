/*
 * Recognises the files that belong to one dataset in a folder: a file is a part when its name
 * starts with the dataset name exactly and the rest is one of the kind's suffixes, compared
 * without regard to case. DatasetPartSuffixes lists those suffixes per kind, IsDatasetPart tests
 * one file name, and DatasetPartsIn applies that test to every entry of a folder.
 */
#include "platform/host/formats/dataset_parts.h"

#include <cctype>

namespace velk::host {

namespace fs = std::filesystem;

namespace {

// Bytes are compared through tolower as unsigned char, so only single-byte letters fold.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
  if (end.size() > text.size()) return false;
  const std::size_t at = text.size() - end.size();
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
        std::tolower(static_cast<unsigned char>(end[i])))
      return false;
  return true;
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && EndsWithNoCase(a, b);
}

}  // namespace

const std::vector<std::string>& DatasetPartSuffixes(DatasetFileKind kind) {
  // Spatial indexes (.qix, .sbn/.sbx, .fbn/.fbx), attribute indexes (.ain/.aih, .idm/.ind,
  // .atx), geocoding indexes (.ixs/.mxs), the projection (.prj, .qpj), the encoding (.cpg) and
  // the metadata a GIS writes beside a dataset (.shp.xml, .aux.xml).
  static const std::vector<std::string> shapefile = {
      ".shp", ".shx",     ".dbf",     ".prj",         ".cpg",        ".qpj",
      ".qix", ".sbn",     ".sbx",     ".fbn",         ".fbx",        ".ain",
      ".aih", ".idm",     ".ind",     ".atx",         ".ixs",        ".mxs",
      ".shp.xml", ".shp.aux.xml", ".dbf.aux.xml"};
  static const std::vector<std::string> dbase = {".dbf", ".cpg", ".ain",     ".aih",
                                                 ".idm", ".ind", ".atx",     ".dbf.xml",
                                                 ".dbf.aux.xml"};
  // The empty suffix matches the file named exactly as the dataset, as a database or raster file
  // is.
  static const std::vector<std::string> database = {"", "-wal", "-shm", "-journal", ".aux.xml"};
  static const std::vector<std::string> raster = {"", ".aux.xml", ".ovr"};
  switch (kind) {
    case DatasetFileKind::kShapefile: return shapefile;
    case DatasetFileKind::kDbaseTable: return dbase;
    case DatasetFileKind::kDatabase: return database;
    case DatasetFileKind::kRaster: return raster;
  }
  // Reached only for a value outside the enumeration.
  return raster;
}

bool IsDatasetPart(const std::string& fileName, const std::string& name, DatasetFileKind kind) {
  // The name must match case exactly, and only the suffix after it is compared without case, so
  // roads.SHP is a part of roads but Roads.shp is not.
  if (name.empty() || fileName.compare(0, name.size(), name) != 0) return false;
  const std::string rest = fileName.substr(name.size());
  for (const std::string& suffix : DatasetPartSuffixes(kind)) {
    if (SameNoCase(rest, suffix)) return true;
    // An attribute index of one field: "out.NAME.atx".
    if (suffix == ".atx" && rest.size() > 5 && rest[0] == '.' && EndsWithNoCase(rest, suffix))
      return true;
  }
  return false;
}

std::vector<fs::path> DatasetPartsIn(const fs::path& folder, const std::string& name,
                                     DatasetFileKind kind) {
  std::vector<fs::path> parts;
  std::error_code ec;
  // A folder that cannot be opened, or an entry that fails, ends the walk quietly with the parts
  // found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (IsDatasetPart(it->path().filename().string(), name, kind)) parts.push_back(it->path());
  return parts;
}

}  // namespace velk::host

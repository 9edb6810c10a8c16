// Writes what a scan found into a catalog table of a database workspace (a GeoPackage layer),
// in one transaction: one row per file, none for a file the catalog already holds (by its full
// path), and the indexes the catalog layers' queries use. Platform-internal.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "platform/productline/catalog_scan.h"
#include "platform/productline/compact_sets.h"

class GDALDataset;
class OGRLayer;

namespace velk::productline {

// The files a catalog holds (its FULL_NAME values), by path and by the file itself (device and
// inode), so that a tree loaded again, or through a linked alias of its folder, adds nothing
// twice. Held compactly (a path by what differs from the one before it, a file's identity by 16
// bytes), so a catalog of many files costs little memory.
class CatalogFiles {
 public:
  explicit CatalogFiles(OGRLayer* layer);
  // Whether the catalog holds the file.
  bool Holds(const std::string& path) const;
  // True when the file is new, and from then on held.
  bool Insert(const std::string& path);

 private:
  PathSet paths_;
  CompactSet<std::pair<dev_t, ino_t>> ids_;
};

struct CatalogWriteResult {
  std::size_t added = 0;
  std::size_t alreadyThere = 0;
};

// ds holds layer; uidsLayer, when given, is the referenced catalog's companion table of
// product series (PRODUCT, SERIES, SCALE), kept to one row per series the catalog holds.
// False with the reason when the rows cannot be written (nothing is then added).
bool WriteDtedRows(GDALDataset* ds, OGRLayer* layer, const std::vector<DtedCellRow>& rows,
                   CatalogWriteResult& result, std::string& reason);
bool WriteRpfRows(GDALDataset* ds, OGRLayer* layer, OGRLayer* uidsLayer,
                  const std::vector<RpfFrameRow>& rows, CatalogWriteResult& result,
                  std::string& reason);

// Writes RPF rows as WriteRpfRows does, a batch at a time, all under one transaction that Finish
// commits: a writer dropped unfinished, or one whose Add failed, leaves nothing of what it added.
class RpfRowWriter {
 public:
  RpfRowWriter(GDALDataset* ds, OGRLayer* layer, OGRLayer* uidsLayer);
  ~RpfRowWriter();
  RpfRowWriter(const RpfRowWriter&) = delete;
  RpfRowWriter& operator=(const RpfRowWriter&) = delete;
  // Whether the catalog holds the file, or this writer added it.
  bool Holds(const std::string& path) const { return known_.Holds(path); }
  // Adds the rows of files not held yet; false with the reason when they cannot be written, and
  // from then on every call fails (Finish then leaves the table as it was).
  bool Add(const std::vector<RpfFrameRow>& rows, std::string& reason);
  // Commits what was added; false with the reason when it cannot (nothing is then added).
  bool Finish(CatalogWriteResult& result, std::string& reason);

 private:
  GDALDataset* ds_;
  OGRLayer* layer_;
  OGRLayer* uidsLayer_;
  CatalogFiles known_;
  std::set<std::tuple<std::string, std::string, std::uint32_t>> uids_;
  int product_, scale_, series_, name_, fullName_;
  int uidProduct_ = -1, uidSeries_ = -1, uidScale_ = -1;
  bool started_ = false;
  bool transaction_ = false;
  bool open_ = true;
  CatalogWriteResult counts_;
};

// A VPF catalog: one footprint row per library (PRODUCT, LIBRARY), none for a library the catalog
// holds already (same PRODUCT and LIBRARY). featuresLayer, the catalog's "_features" table, gains
// one row per feature class of the new libraries. With copyFeatures (a geodatabase VPF catalog)
// the features of each new library are copied, through GDAL's OGDI driver, into the feature
// class named prefix "_" coverage "_" feature class of ds (made when missing, with the source's
// fields and a LIBRARY field). All of it in one transaction.
bool WriteVpfRows(GDALDataset* ds, OGRLayer* layer, OGRLayer* featuresLayer,
                  const std::vector<VpfLibraryRow>& rows, bool copyFeatures,
                  CatalogWriteResult& result, std::string& reason);

// Creates the indexes of the fields that the layers query, when the table has the fields and
// lacks the index: SCALE, PRODUCT, and PRODUCT + COVERAGE + FEAT_CLS.
void EnsureCatalogIndexes(GDALDataset* ds, OGRLayer* layer);

}  // namespace velk::productline

/*
 * Writes scanned catalog rows (DTED cells, RPF frames, VPF libraries) into OGR layers of a catalog
 * dataset, each row with its footprint rectangle as its shape. Each writer first learns what the
 * table already holds: file paths through CatalogFiles, or product and library pairs for VPF. It
 * then skips rows already there, counting them apart from those added. Writes run inside a dataset
 * transaction, so a failure keeps none of the batch. RpfRowWriter holds one transaction across
 * many Add calls and commits only in Finish. EnsureCatalogIndexes adds indexes on the lookup
 * columns a table has.
 */
#include "platform/productline/catalog_table_writer.h"

#include <filesystem>
#include <memory>
#include <set>
#include <tuple>

#include <sys/stat.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "platform/com/plain_text.h"
#include "platform/host/geometry/spatial_reference_data.h"
#include "platform/productline/gdal_error_capture.h"

namespace velk::productline {
namespace {

// The ring runs west-south, west-north, east-north, east-south and back. For west 10, south 20,
// east 11, north 21 that is (10,20) (10,21) (11,21) (11,20) (10,20).
std::unique_ptr<OGRPolygon> Polygon(const Footprint& f) {
  auto ring = std::make_unique<OGRLinearRing>();
  ring->addPoint(f.west, f.south);
  ring->addPoint(f.west, f.north);
  ring->addPoint(f.east, f.north);
  ring->addPoint(f.east, f.south);
  ring->addPoint(f.west, f.south);
  auto polygon = std::make_unique<OGRPolygon>();
  // The polygon takes ownership of the released ring.
  polygon->addRingDirectly(ring.release());
  return polygon;
}

// The footprint as the table declares its shapes: a table the host made in a GeoPackage holds
// multipolygons, and its records must be of that type too.
OGRGeometry* FootprintShape(OGRLayer* layer, const Footprint& f) {
  OGRGeometry* polygon = Polygon(f).release();
  // wkbFlatten drops Z/M flags, so a multipolygon table with Z also gets multipolygons. Any other
  // declared type gets the plain polygon.
  if (wkbFlatten(layer->GetGeomType()) != wkbMultiPolygon) return polygon;
  // forceToMultiPolygon consumes the polygon and returns a multipolygon holding it.
  return OGRGeometryFactory::forceToMultiPolygon(polygon);
}

// Returns -1 when the layer lacks the field. SetText and SetNumber skip such indexes, so a table
// missing a column still takes rows.
int Field(OGRLayer* layer, const char* name) { return layer->GetLayerDefn()->GetFieldIndex(name); }

// Runs write() inside one transaction; on failure nothing it did stays.
template <typename Write>
bool InTransaction(GDALDataset* ds, std::string& reason, Write write) {
  // GDAL errors raised while writing are gathered here and turned into reason on failure.
  GdalErrorCapture errors;
  // A dataset that cannot start a transaction is still written, only without rollback. Commit and
  // rollback are called only when a transaction started.
  const bool transaction = ds->StartTransaction() == OGRERR_NONE;
  if (!write()) {
    if (transaction) ds->RollbackTransaction();
    reason = errors.Reason("the catalog table cannot be written");
    return false;
  }
  // A failed commit fails the whole call even though write() succeeded.
  if (transaction && ds->CommitTransaction() != OGRERR_NONE) {
    reason = errors.Reason("the catalog table cannot be written");
    return false;
  }
  return true;
}

// A negative index means the table has no such column, and the value is dropped.
void SetText(OGRFeature& f, int index, const std::string& value) {
  if (index >= 0) f.SetField(index, value.c_str());
}
void SetNumber(OGRFeature& f, int index, double value) {
  if (index >= 0) f.SetField(index, value);
}

// Adds a row with the footprint as its shape and the fields fill sets.
template <typename Fill>
bool AddFootprintRow(OGRLayer* layer, const Footprint& footprint, Fill fill) {
  OGRFeature feature(layer->GetLayerDefn());
  feature.SetGeometryDirectly(FootprintShape(layer, footprint));
  fill(feature);
  return layer->CreateFeature(&feature) == OGRERR_NONE;
}

}  // namespace

// Loads every FULL_NAME already in the layer. A layer without that field leaves the set empty, so
// every path counts as new.
CatalogFiles::CatalogFiles(OGRLayer* layer) {
  const int index = Field(layer, "FULL_NAME");
  if (index < 0) return;
  // Only the paths are read: no shapes, no other fields.
  OGRFeatureDefn* defn = layer->GetLayerDefn();
  // OGR_GEOMETRY names the geometry for SetIgnoredFields. With it and every other field ignored,
  // each feature read carries only FULL_NAME.
  std::vector<std::string> others = {"OGR_GEOMETRY"};
  for (int i = 0; i < defn->GetFieldCount(); ++i)
    if (i != index) others.push_back(defn->GetFieldDefn(i)->GetNameRef());
  CPLStringList ignored;
  for (const std::string& name : others) ignored.AddString(name.c_str());
  layer->SetIgnoredFields(const_cast<const char**>(ignored.List()));
  // Filters left on the layer would hide rows, so they are cleared to let every existing path be
  // seen.
  layer->SetAttributeFilter(nullptr);
  layer->SetSpatialFilter(nullptr);
  layer->ResetReading();
  for (auto& feature : *layer)
    if (feature->IsFieldSetAndNotNull(index)) Insert(feature->GetFieldAsString(index));
  // Restores full reading, so later reads and writes of the layer see all fields again.
  layer->SetIgnoredFields(nullptr);
  layer->ResetReading();
}

// A path not held as written can still match a known file reached another way, such as a link or
// bind mount, when its device and inode equal an inserted one. A path that cannot be stat'ed
// matches only by its text.
bool CatalogFiles::Holds(const std::string& path) const {
  if (paths_.Contains(path)) return true;
  // No identities were recorded, so the stat call is skipped.
  if (ids_.Size() == 0) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && ids_.Contains({st.st_dev, st.st_ino});
}

// True only when the path text is new and, if the file can be stat'ed, its disk identity is new
// too. A repeated path, or a second path to the same file, gives false.
bool CatalogFiles::Insert(const std::string& path) {
  bool fresh = paths_.Insert(path);
  struct stat st {};
  // ids_.Insert runs before the && test, so the identity is recorded even for a path already
  // known.
  if (::stat(path.c_str(), &st) == 0) fresh = ids_.Insert({st.st_dev, st.st_ino}) && fresh;
  return fresh;
}

bool WriteDtedRows(GDALDataset* ds, OGRLayer* layer, const std::vector<DtedCellRow>& rows,
                   CatalogWriteResult& result, std::string& reason) {
  // The result is reset first, so an early return or a failure reports zero counts.
  result = CatalogWriteResult{};
  if (rows.empty()) return true;
  // Holds the table's paths and those added in this call, so a duplicate within rows is counted as
  // already there.
  CatalogFiles known(layer);
  const int type = Field(layer, "DTED_TYPE");
  const int name = Field(layer, "NAME");
  const int fullName = Field(layer, "FULL_NAME");
  const int minimum = Field(layer, "ELEV_MIN");
  const int maximum = Field(layer, "ELEV_MAX");
  const int mean = Field(layer, "ELEV_MEAN");
  const int stdDev = Field(layer, "ELEV_STD");
  // Counts are kept aside and copied to result only after the commit, so a rolled-back write
  // reports none.
  CatalogWriteResult counts;
  const bool ok = InTransaction(ds, reason, [&] {
    for (const DtedCellRow& row : rows) {
      if (!known.Insert(row.path)) {
        ++counts.alreadyThere;
        continue;
      }
      const bool added = AddFootprintRow(layer, row.footprint, [&](OGRFeature& feature) {
        // Level 2, for example, gives "DTED Level 2".
        SetText(feature, type, "DTED Level " + std::to_string(row.level));
        SetText(feature, name, row.name);
        SetText(feature, fullName, row.path);
        SetNumber(feature, minimum, row.minimum);
        SetNumber(feature, maximum, row.maximum);
        SetNumber(feature, mean, row.mean);
        SetNumber(feature, stdDev, row.stdDev);
      });
      // Returning false makes InTransaction roll back every row added before this one.
      if (!added) return false;
      ++counts.added;
    }
    return true;
  });
  if (ok) result = counts;
  return ok;
}

// Reads the table's known paths and, given a uids layer, every product/series/scale triple in it.
// That way Add writes each triple there once across all batches. Missing fields read as empty text
// or scale 0.
RpfRowWriter::RpfRowWriter(GDALDataset* ds, OGRLayer* layer, OGRLayer* uidsLayer)
    : ds_(ds),
      layer_(layer),
      uidsLayer_(uidsLayer),
      known_(layer),
      product_(Field(layer, "PRODUCT")),
      scale_(Field(layer, "SCALE")),
      series_(Field(layer, "SERIES")),
      name_(Field(layer, "NAME")),
      fullName_(Field(layer, "FULL_NAME")) {
  if (uidsLayer_) {
    uidProduct_ = Field(uidsLayer_, "PRODUCT");
    uidSeries_ = Field(uidsLayer_, "SERIES");
    uidScale_ = Field(uidsLayer_, "SCALE");
    uidsLayer_->ResetReading();
    for (auto& f : *uidsLayer_)
      uids_.insert(
          {uidProduct_ >= 0 ? f->GetFieldAsString(uidProduct_) : "",
           uidSeries_ >= 0 ? f->GetFieldAsString(uidSeries_) : "",
           uidScale_ >= 0 ? static_cast<std::uint32_t>(f->GetFieldAsInteger64(uidScale_)) : 0});
    uidsLayer_->ResetReading();
  }
}

RpfRowWriter::~RpfRowWriter() {
  // A writer destroyed without Finish drops everything its Add calls wrote.
  if (transaction_) ds_->RollbackTransaction();
}

bool RpfRowWriter::Add(const std::vector<RpfFrameRow>& rows, std::string& reason) {
  // After a failed Add, or after Finish, the writer refuses further rows.
  if (!open_) {
    reason = "the catalog table cannot be written";
    return false;
  }
  if (rows.empty()) return true;
  GdalErrorCapture errors;
  // The transaction starts with the first non-empty batch and spans every later Add until Finish
  // or destruction.
  if (!started_) {
    started_ = true;
    transaction_ = ds_->StartTransaction() == OGRERR_NONE;
  }
  auto write = [&] {
    for (const RpfFrameRow& row : rows) {
      if (!known_.Insert(row.path)) {
        ++counts_.alreadyThere;
        continue;
      }
      const bool added = AddFootprintRow(layer_, row.footprint, [&](OGRFeature& feature) {
        SetText(feature, product_, row.product);
        SetNumber(feature, scale_, row.scale);
        SetText(feature, series_, row.series);
        SetText(feature, name_, row.name);
        SetText(feature, fullName_, row.path);
      });
      if (!added) return false;
      ++counts_.added;
      // The second member is true only for an unseen triple. A second frame with the same product,
      // series and scale adds no uid row.
      if (uidsLayer_ && uids_.insert({row.product, row.series, row.scale}).second) {
        OGRFeature uid(uidsLayer_->GetLayerDefn());
        SetText(uid, uidProduct_, row.product);
        SetText(uid, uidSeries_, row.series);
        SetNumber(uid, uidScale_, row.scale);
        if (uidsLayer_->CreateFeature(&uid) != OGRERR_NONE) return false;
      }
    }
    return true;
  };
  if (write()) return true;
  reason = errors.Reason("the catalog table cannot be written");
  // A failed batch rolls back every earlier batch too, and the closed writer makes Finish fail.
  open_ = false;
  if (transaction_) ds_->RollbackTransaction();
  transaction_ = false;
  return false;
}

bool RpfRowWriter::Finish(CatalogWriteResult& result, std::string& reason) {
  result = CatalogWriteResult{};
  if (!open_) {
    reason = "the catalog table cannot be written";
    return false;
  }
  // The writer is closed and transaction_ cleared before committing. A failed commit therefore
  // leaves it shut, and the destructor does not roll back afterwards.
  open_ = false;
  GdalErrorCapture errors;
  if (transaction_) {
    transaction_ = false;
    if (ds_->CommitTransaction() != OGRERR_NONE) {
      reason = errors.Reason("the catalog table cannot be written");
      return false;
    }
  }
  result = counts_;
  return true;
}

// One-shot use of RpfRowWriter. Empty rows return true without reading the tables.
bool WriteRpfRows(GDALDataset* ds, OGRLayer* layer, OGRLayer* uidsLayer,
                  const std::vector<RpfFrameRow>& rows, CatalogWriteResult& result,
                  std::string& reason) {
  result = CatalogWriteResult{};
  if (rows.empty()) return true;
  RpfRowWriter writer(ds, layer, uidsLayer);
  return writer.Add(rows, reason) && writer.Finish(result, reason);
}

namespace {

std::string FeatureClassName(const VpfLibraryRow& row, const VpfFeatureClassRow& c) {
  return VpfProductPrefix(row.product) + "_" + c.coverage + "_" + c.featureClass;
}

// Copies the features of one feature class of a library into the geodatabase's feature class,
// making it when missing.
bool CopyVpfFeatures(GDALDataset* ds, const VpfLibraryRow& row, const VpfFeatureClassRow& c,
                     std::string& reason) {
  // For a library at /data/vmap/lib this gives gltp:/vrf/data/vmap/lib.
  const std::string url = "gltp:/vrf" + row.path;
  // Only the OGDI driver may open it.
  const char* drivers[] = {"OGR_OGDI", nullptr};
  GDALDatasetUniquePtr source(
      GDALDataset::Open(url.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
  OGRLayer* from = source ? source->GetLayerByName(c.ogdiLayer.c_str()) : nullptr;
  if (!from) {
    reason = "the feature class " + c.featureClass + " of " + row.path + " cannot be read";
    return false;
  }
  // For prefix vmaplv0, coverage trans and class roadl this is vmaplv0_trans_roadl. It is shared
  // by every library of the product, and LIBRARY tells their features apart.
  const std::string name = FeatureClassName(row, c);
  OGRLayer* to = ds->GetLayerByName(name.c_str());
  if (!to) {
    OGRSpatialReference wgs84 = host::Wgs84Srs();
    OGRwkbGeometryType type = wkbUnknown;
    // Text features are stored as points. Any other type leaves the shape type unknown.
    if (c.type == "Point" || c.type == "Text") type = wkbPoint;
    if (c.type == "Line") type = wkbLineString;
    if (c.type == "Area") type = wkbPolygon;
    to = ds->CreateLayer(name.c_str(), &wgs84, type, nullptr);
    // reason is left unset here, so the caller falls back to the captured GDAL error.
    if (!to) return false;
    OGRFeatureDefn* defn = from->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
      OGRFieldDefn field(defn->GetFieldDefn(i));
      if (to->CreateField(&field) != OGRERR_NONE) return false;
    }
    OGRFieldDefn library("LIBRARY", OFTString);
    library.SetWidth(20);
    // LIBRARY is added only when the source layer did not bring a field of that name.
    if (to->GetLayerDefn()->GetFieldIndex("LIBRARY") < 0 &&
        to->CreateField(&library) != OGRERR_NONE)
      return false;
  }
  const int libraryField = to->GetLayerDefn()->GetFieldIndex("LIBRARY");
  from->ResetReading();
  for (auto& f : *from) {
    OGRFeature copy(to->GetLayerDefn());
    // Forgiving mode copies fields by name and tolerates ones that do not fit.
    copy.SetFrom(f.get(), TRUE);
    for (int i = 0; i < copy.GetFieldCount(); ++i)
      if (copy.GetFieldDefnRef(i)->GetType() == OFTString && copy.IsFieldSetAndNotNull(i)) {
        std::string text = copy.GetFieldAsString(i);
        // Trailing spaces go: "Main St   " becomes "Main St". An all-space text becomes empty,
        // since npos + 1 wraps to 0.
        text.erase(text.find_last_not_of(' ') + 1);
        copy.SetField(i, text.c_str());
      }
    copy.SetField(libraryField, row.library.c_str());
    if (to->CreateFeature(&copy) != OGRERR_NONE) return false;
  }
  return true;
}

}  // namespace

// A library whose product and library pair is already in the table is counted as already there.
// Each new one adds its footprint row, a row per feature class to featuresLayer when given, and
// optionally copies the class's features. All of this runs in one transaction.
bool WriteVpfRows(GDALDataset* ds, OGRLayer* layer, OGRLayer* featuresLayer,
                  const std::vector<VpfLibraryRow>& rows, bool copyFeatures,
                  CatalogWriteResult& result, std::string& reason) {
  result = CatalogWriteResult{};
  const int product = Field(layer, "PRODUCT");
  const int library = Field(layer, "LIBRARY");
  std::set<std::pair<std::string, std::string>> existing;
  layer->SetAttributeFilter(nullptr);
  layer->SetSpatialFilter(nullptr);
  layer->ResetReading();
  for (auto& f : *layer)
    existing.insert({product >= 0 ? f->GetFieldAsString(product) : "",
                     library >= 0 ? f->GetFieldAsString(library) : ""});
  layer->ResetReading();
  CatalogWriteResult counts;
  std::string copyProblem;
  const bool ok = InTransaction(ds, reason, [&] {
    for (const VpfLibraryRow& row : rows) {
      // insert also records the pair, so a pair repeated within rows is skipped too.
      if (!existing.insert({row.product, row.library}).second) {
        ++counts.alreadyThere;
        continue;
      }
      OGRFeature feature(layer->GetLayerDefn());
      feature.SetGeometryDirectly(FootprintShape(layer, row.footprint));
      SetText(feature, product, row.product);
      SetText(feature, library, row.library);
      if (layer->CreateFeature(&feature) != OGRERR_NONE) return false;
      ++counts.added;
      for (const VpfFeatureClassRow& c : row.classes) {
        if (featuresLayer) {
          OGRFeature f(featuresLayer->GetLayerDefn());
          SetText(f, Field(featuresLayer, "PRODUCT"), row.product);
          SetText(f, Field(featuresLayer, "COVERAGE"), c.coverage);
          SetText(f, Field(featuresLayer, "FEAT_CLS"), c.featureClass);
          SetText(f, Field(featuresLayer, "COV_DESC"), c.coverageDescription);
          SetText(f, Field(featuresLayer, "FC_DESC"), c.classDescription);
          SetText(f, Field(featuresLayer, "FC_TYPE"), c.type);
          SetText(f, Field(featuresLayer, "PATH"), row.database);
          SetText(f, Field(featuresLayer, "LIBRARY"), row.library);
          SetNumber(f, Field(featuresLayer, "GEOSYM_PID"), row.geosymProduct);
          if (featuresLayer->CreateFeature(&f) != OGRERR_NONE) return false;
        }
        if (copyFeatures && !CopyVpfFeatures(ds, row, c, copyProblem)) return false;
      }
    }
    return true;
  });
  // When CopyVpfFeatures gave its own explanation, it replaces the generic reason.
  if (!ok && !copyProblem.empty()) reason = copyProblem;
  if (ok) result = counts;
  return ok;
}

// Each index is made only when all its columns exist. IF NOT EXISTS lets this run again
// harmlessly, and failures are ignored.
void EnsureCatalogIndexes(GDALDataset* ds, OGRLayer* layer) {
  const std::string table = layer->GetName();
  auto index = [&](const std::string& suffix, const std::vector<const char*>& fields) {
    for (const char* f : fields)
      if (Field(layer, f) < 0) return;
    std::string columns;
    // For table RPF and suffix scale the statement indexes RPF_scale_idx on RPF (SCALE), each name
    // passed through SqlQuotedName.
    for (const char* f : fields) columns += (columns.empty() ? "" : ", ") + SqlQuotedName(f);
    const std::string sql = "CREATE INDEX IF NOT EXISTS " +
                            SqlQuotedName(table + "_" + suffix + "_idx") + " ON " +
                            SqlQuotedName(table) + " (" + columns + ")";
    // The capture swallows any error from the statement, so a failed index shows nothing.
    GdalErrorCapture quiet;
    if (OGRLayer* r = ds->ExecuteSQL(sql.c_str(), nullptr, nullptr)) ds->ReleaseResultSet(r);
  };
  index("scale", {"SCALE"});
  index("product", {"PRODUCT"});
  index("product_coverage_fc", {"PRODUCT", "COVERAGE", "FEAT_CLS"});
  index("full_name", {"FULL_NAME"});
}

}  // namespace velk::productline

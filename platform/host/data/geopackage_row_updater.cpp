/*
 * Decides whether a GeoPackage layer's rows can be written by one prepared SQL UPDATE on GDAL's
 * own SQLite connection, and then writes them that way. Open checks the driver, the fields and the
 * triggers; for a point layer it also reads the SRS id and the stored extent. It then builds one
 * UPDATE whose placeholders are the fields in OGR order, then the FID, then the stored shape.
 * Update binds one feature into that statement, runs it and resets it for the next call.
 * EncodePoint builds the shape bytes that the UPDATE compares with the stored blob.
 */
#include "platform/host/data/geopackage_row_updater.h"

#include <cmath>
#include <cstring>

#include <ogrsf_frmts.h>

#include "platform/com/plain_text.h"
#include "platform/host/formats/sqlite_database.h"

namespace velk::host {

bool GeoPackageRowUpdater::EncodePoint(const OGRGeometry& point, std::int32_t srsId,
                                       std::vector<unsigned char>& blob) {
  // The SRS id is copied in the machine's byte order while flag byte 3 declares little-endian, so
  // only a little-endian host encodes. A 2D point's ISO WKB is 21 bytes, which gives a 29-byte
  // blob.
  if (!CPL_IS_LSB || wkbFlatten(point.getGeometryType()) != wkbPoint || point.IsEmpty())
    return false;
  constexpr std::size_t kHeader = 8;
  blob.resize(kHeader + point.WkbSize());
  blob[0] = 'G';
  blob[1] = 'P';
  blob[2] = 0;     // version
  blob[3] = 0x01;  // little-endian; no envelope (GDAL writes none for points); not empty
  std::memcpy(blob.data() + 4, &srsId, sizeof srsId);
  return point.exportToWkb(wkbNDR, blob.data() + kHeader, wkbVariantIso) == OGRERR_NONE;
}

std::unique_ptr<GeoPackageRowUpdater> GeoPackageRowUpdater::Open(GDALDataset* ds, OGRLayer* layer) {
  if (!ds || !layer || !CPL_IS_LSB) return nullptr;
  const GDALDriver* driver = ds->GetDriver();
  if (!driver || !EQUAL(driver->GetDescription(), "GPKG")) return nullptr;
  auto* db = static_cast<sqlite3*>(ds->GetInternalHandle("SQLITE_HANDLE"));
  const char* fidColumn = layer->GetFIDColumn();
  // The FID column names the row in the WHERE clause, so a layer without one has nothing to match
  // rows by.
  if (!db || !fidColumn || !*fidColumn) return nullptr;
  const std::string table = layer->GetName();
  OGRFeatureDefn* defn = layer->GetLayerDefn();
  // With no fields the SET list would be empty, and more than one geometry field would not fit the
  // single shape placeholder.
  if (defn->GetFieldCount() == 0 || defn->GetGeomFieldCount() > 1) return nullptr;

  std::unique_ptr<GeoPackageRowUpdater> u(new GeoPackageRowUpdater());
  std::string geomColumn;
  if (defn->GetGeomFieldCount() == 1) {
    u->shape_ = true;
    geomColumn = defn->GetGeomFieldDefn(0)->GetNameRef();
    u->geometryType_ = layer->GetGeomType();
    // Only points, the one shape EncodePoint writes.
    if (wkbFlatten(u->geometryType_) != wkbPoint) return nullptr;
    SqliteStatement srs(db,
                        "SELECT srs_id FROM gpkg_geometry_columns WHERE lower(table_name) = lower(?) AND "
              "lower(column_name) = lower(?)");
    // Table and column names compare case-insensitively; a missing row or a null srs_id rejects
    // the layer.
    if (!srs.Bind(1, table.c_str()).Bind(2, geomColumn.c_str()).Row() || srs.IsNull(0))
      return nullptr;
    u->srsId_ = static_cast<std::int32_t>(srs.Integer(0));
    // GDAL grows the layer's extent with each shape it writes; shapes inside the stored extent
    // leave it as it is.
    SqliteStatement extent(db,
                           "SELECT min_x, min_y, max_x, max_y FROM gpkg_contents WHERE "
                 "lower(table_name) = lower(?)");
    // Example: with a stored extent of 0..10 in x and y, Update writes a point at (5, 5) itself
    // and leaves one at (12, 5) to GDAL, which would grow the extent. A null corner rejects the
    // layer.
    if (!extent.Bind(1, table.c_str()).Row()) return nullptr;
    for (int i = 0; i < 4; ++i)
      if (extent.IsNull(i)) return nullptr;
    u->extent_.MinX = extent.Real(0);
    u->extent_.MinY = extent.Real(1);
    u->extent_.MaxX = extent.Real(2);
    u->extent_.MaxY = extent.Real(3);
  }

  // Triggers other than the spatial index's (which an unchanged shape leaves as they are) and
  // the feature count's (inserts and deletes) might see the shape GDAL writes again.
  if (!OnlyKnownTriggers(db, table, u->shape_ ? geomColumn : std::string())) return nullptr;

  // Every field a plain column of the table (GDAL leaves generated columns and the OID alone).
  std::vector<std::pair<std::string, std::int64_t>> columns;
  {
    // hidden is 0 for an ordinary column and nonzero for hidden and generated ones. A field that
    // matches no column, or whose matching column has a nonzero hidden value, rejects the layer.
    SqliteStatement info(db, "SELECT name, hidden FROM pragma_table_xinfo(?)");
    info.Bind(1, table.c_str());
    while (info.Row()) columns.emplace_back(info.Text(0), info.Integer(1));
  }
  std::string sql = "UPDATE " + SqlQuotedName(table) + " SET ";
  for (int i = 0; i < defn->GetFieldCount(); ++i) {
    const OGRFieldDefn* fd = defn->GetFieldDefn(i);
    const char* name = fd->GetNameRef();
    if (EQUAL(name, fidColumn)) return nullptr;
    bool plain = false;
    for (const auto& [column, hidden] : columns)
      if (EQUAL(column.c_str(), name)) plain = hidden == 0;
    if (!plain) return nullptr;
    Kind kind = Kind::kOther;
    // A field with any subtype, or of another type such as dates or 64-bit integers, becomes
    // kOther; a feature with a non-null value there is left to GDAL.
    if (fd->GetSubType() == OFSTNone) {
      if (fd->GetType() == OFTInteger) kind = Kind::kInteger;
      if (fd->GetType() == OFTReal) kind = Kind::kReal;
      if (fd->GetType() == OFTString) kind = Kind::kText;
    }
    u->kinds_.push_back(kind);
    // Placeholders are numbered in field order, so field i binds to parameter i + 1 in Update.
    sql += (i ? ", " : "") + SqlQuotedName(name) + " = ?";
  }
  sql += " WHERE " + SqlQuotedName(fidColumn) + " = ?";
  // IS rather than = lets a feature without a shape match a row whose shape is NULL, since NULL =
  // NULL is never true in SQL. A row whose stored bytes differ from the encoded point matches
  // nothing.
  if (u->shape_) sql += " AND " + SqlQuotedName(geomColumn) + " IS ?";
  u->statement_ = std::make_unique<SqliteStatement>(db, sql);
  // A statement that failed to prepare tests false.
  if (!*u->statement_) return nullptr;
  return u;
}

bool GeoPackageRowUpdater::OnlyKnownTriggers(sqlite3* db, const std::string& table,
                                             const std::string& geomColumn) {
  // Example: table roads with column geom gives the prefix rtree_roads_geom_ and the names
  // trigger_insert_feature_count_roads and trigger_delete_feature_count_roads.
  const std::string rtree = "rtree_" + table + "_" + geomColumn + "_";
  const std::string count = "_feature_count_" + table;
  SqliteStatement triggers(db,
                           "SELECT name FROM sqlite_master WHERE type = 'trigger' AND "
                           "lower(tbl_name) = lower(?)");
  triggers.Bind(1, table.c_str());
  while (triggers.Row()) {
    const std::string name = triggers.Text(0);
    // With no geometry column the prefix test is skipped, so any rtree trigger makes the table's
    // triggers unknown.
    const bool known = (!geomColumn.empty() && STARTS_WITH_CI(name.c_str(), rtree.c_str())) ||
                       EQUAL(name.c_str(), ("trigger_insert" + count).c_str()) ||
                       EQUAL(name.c_str(), ("trigger_delete" + count).c_str());
    if (!known) return false;
  }
  return true;
}

GeoPackageRowUpdater::~GeoPackageRowUpdater() = default;

GeoPackageRowUpdater::Result GeoPackageRowUpdater::Update(const OGRFeature& feature) {
  const int count = static_cast<int>(kinds_.size());
  // A feature with a different field count from the layer at Open cannot map onto the
  // placeholders.
  if (feature.GetFieldCount() != count) return Result::kNotHere;
  SqliteStatement& s = *statement_;
  int column = 1;
  // column runs one ahead of i and is the parameter number of field i.
  for (int i = 0; i < count; ++i, ++column) {
    if (!feature.IsFieldSet(i)) return Result::kNotHere;  // GDAL's own rule for unset fields
    if (feature.IsFieldNull(i)) {
      s.BindNull(column);
      continue;
    }
    switch (kinds_[static_cast<std::size_t>(i)]) {
      case Kind::kInteger: s.BindInteger(column, feature.GetFieldAsInteger(i)); break;
      case Kind::kReal: {
        const double value = feature.GetFieldAsDouble(i);
        if (!std::isfinite(value)) return Result::kNotHere;
        s.BindReal(column, value);
        break;
      }
      case Kind::kText:
        s.Bind(column, feature.GetFieldAsString(i));
        break;
      case Kind::kOther: return Result::kNotHere;  // dates, blobs, subtypes: GDAL's own
    }
  }
  // The FID takes the parameter after the last field, and the shape takes the one after that.
  s.BindInteger(column++, feature.GetFID());
  if (shape_) {
    const OGRGeometry* g = feature.GetGeometryRef();
    if (!g) {
      s.BindNull(column);
    } else {
      // The exact type must match the layer's, not just its flattened form; for example, a 2D
      // point on a Z layer goes to GDAL.
      if (g->getGeometryType() != geometryType_) return Result::kNotHere;
      const auto* p = g->toPoint();
      if (p->IsEmpty() || p->getX() < extent_.MinX || p->getX() > extent_.MaxX ||
          p->getY() < extent_.MinY || p->getY() > extent_.MaxY || !EncodePoint(*g, srsId_, blob_))
        return Result::kNotHere;
      s.BindBlob(column, blob_.data(), blob_.size());
    }
  }
  // Row steps the statement once. Done tells whether that step finished, and Changes, read before
  // Reset, gives the number of rows it updated.
  s.Row();
  const bool done = s.Done();
  const int changed = done ? s.Changes() : 0;
  // The statement is reset before any return here, so the next Update can bind into it again.
  s.Reset();
  if (!done) return Result::kFailed;
  // No row changed: no row of that OID, or its shape is not the feature's.
  return changed == 1 ? Result::kWritten : Result::kNotHere;
}

}  // namespace velk::host

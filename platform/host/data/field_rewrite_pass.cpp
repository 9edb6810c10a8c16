/*
 * Runs a pass over a table's rows that reads one or two fields and writes others, going around the
 * table's per-row path where the storage allows it. For a GeoPackage it prepares an ordered SELECT
 * and a per-row UPDATE on GDAL's SQLite connection. For a dBASE table it reads and patches
 * fixed-width records directly in the .dbf file through a few held windows of records. Open
 * decides whether a pass is possible and returns null when it is not. Callers then loop Next,
 * Values, Prepare and Write, and end with Finish. Any value the direct path cannot reproduce
 * exactly is read or written through TableCore instead.
 */
#include "platform/host/data/field_rewrite_pass.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <ogrsf_frmts.h>
#include <sqlite3.h>

#include "platform/com/plain_text.h"
#include "platform/com/text.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/field.h"
#include "platform/host/data/geopackage_row_updater.h"
#include "platform/host/data/table_core.h"
#include "platform/host/data/table_objects.h"
#include "platform/host/data/table_writers.h"
#include "platform/host/formats/dataset_files.h"
#include "platform/host/formats/shapefile_records.h"
#include "platform/host/formats/sqlite_database.h"
#include "platform/host/geometry/geometry.h"

namespace velk::host {

namespace {

// The coordinates of a GeoPackage blob holding one plain two-dimensional point (any envelope,
// its point in little-endian ISO WKB); false for anything else.
bool PlainPoint(std::string_view blob, double& x, double& y) {
  // The header checked here is 8 bytes: the magic, version 0, and a flags byte at index 3; the
  // four bytes after the flags are not checked.
  if (blob.size() < 8 || blob[0] != 'G' || blob[1] != 'P' || blob[2] != 0) return false;
  const auto flags = static_cast<unsigned char>(blob[3]);
  if (flags & 0x30) return false;  // empty, or an extended geometry type
  static constexpr std::size_t kEnvelope[] = {0, 32, 48, 48, 64};
  // Bits 1 to 3 of the flags give the envelope code, and kEnvelope holds that envelope's length in
  // bytes. For example, code 1 puts the WKB at byte 40, so the blob must be exactly 61 bytes long.
  const unsigned envelope = (flags >> 1) & 0x07;
  if (envelope >= std::size(kEnvelope)) return false;
  const std::size_t wkb = 8 + kEnvelope[envelope];
  // The point's WKB is 21 bytes: a byte-order byte, a 32-bit type and two doubles. Any byte too
  // many or too few refuses the blob.
  if (blob.size() != wkb + 21 || blob[wkb] != 1) return false;
  std::uint32_t type = 0;
  std::memcpy(&type, blob.data() + wkb + 1, sizeof type);
  // Only WKB type 1, a two-dimensional point, is taken.
  if (type != 1) return false;
  std::memcpy(&x, blob.data() + wkb + 5, sizeof x);
  std::memcpy(&y, blob.data() + wkb + 13, sizeof y);
  // NaN or infinite coordinates are refused, so Values never builds a shape from them.
  return std::isfinite(x) && std::isfinite(y);
}

// Records of a dBASE file read or written at once.
constexpr std::size_t kWindowBytes = std::size_t{4} << 20;
// Windows held at most: more when the rows written are further behind would cost memory; the
// earliest then goes to the file, and is read again if a row written later lies in it.
constexpr std::size_t kHeldWindows = 4;

// The field's bytes without the blanks around them.
std::string_view Trimmed(std::string_view bytes) {
  // For example, a field holding two blanks, 42 and a blank gives 42, and an all-blank field gives
  // an empty view, which callers treat as null.
  const std::size_t first = bytes.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return bytes.substr(first, bytes.find_last_not_of(' ') - first + 1);
}

// Digits with an optional minus sign and, when fraction, an optional point and more digits:
// the numbers every reader turns into the same value.
bool PlainNumber(std::string_view t, bool fraction) {
  // Accepts -12 and, with fraction, 3.5. Refuses +1, 1e3, 1., .5 and a lone minus sign.
  std::size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  const std::size_t digits = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  if (i == digits) return false;
  if (fraction && i < t.size() && t[i] == '.') {
    const std::size_t after = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == after) return false;
  }
  return i == t.size();
}

}  // namespace

bool FieldRewritePass::AttributeKind(const TableField& field, const OGRFieldDefn& defn,
                                     Kind& kind) {
  // Any GDAL subtype, or any mismatch between the host type and GDAL's type, makes the field
  // unusable by this pass.
  if (defn.GetSubType() != OFSTNone) return false;
  if (field.spec.type == kFieldInteger && defn.GetType() == OFTInteger)
    kind = Kind::kInteger;
  else if (field.spec.type == kFieldDouble && defn.GetType() == OFTReal)
    kind = Kind::kReal;
  else if (field.spec.type == kFieldString && defn.GetType() == OFTString)
    kind = Kind::kText;
  else
    return false;
  return true;
}

std::unique_ptr<FieldRewritePass> FieldRewritePass::Open(ITable* table,
                                                         const std::vector<LONG>& read,
                                                         const std::vector<LONG>& written) {
  // Resolves the host table to its core; the interface is then stored on the pass.
  TableCore* core = TableCoreOf(table);
  if (!core) return nullptr;
  std::unique_ptr<FieldRewritePass> pass = Open(*core, read, written);
  if (pass) pass->table_ = table;
  return pass;
}

std::unique_ptr<FieldRewritePass> FieldRewritePass::Open(TableCore& table,
                                                         const std::vector<LONG>& read,
                                                         const std::vector<LONG>& written) {
  // Refuses big-endian hosts, because blobs are read with memcpy as little-endian. Also refuses
  // passes that read no field, read more than two, or write none.
  if (!CPL_IS_LSB || read.empty() || read.size() > 2 || written.empty()) return nullptr;
  TableCore* core = &table;
  if (!core->Valid() || !core->InBatch()) return nullptr;
  if (core->IsDbase()) return OpenDbase(table, read, written);
  GDALDataset* ds = core->Source() ? core->Source()->get() : nullptr;
  const GDALDriver* driver = ds ? ds->GetDriver() : nullptr;
  if (!driver || !EQUAL(driver->GetDescription(), "GPKG")) return nullptr;
  OGRLayer* layer = core->SettledLayer();
  // The SQLite handle is GDAL's own connection, so the statements prepared here run against the
  // same database as the layer.
  auto* db = static_cast<sqlite3*>(ds->GetInternalHandle("SQLITE_HANDLE"));
  const char* fidColumn = layer ? layer->GetFIDColumn() : nullptr;
  if (!db || !fidColumn || !*fidColumn) return nullptr;
  OGRFeatureDefn* defn = layer->GetLayerDefn();
  // A table with more than one geometry column is refused. With none, geomColumn stays empty and
  // no shape field can be read.
  if (defn->GetGeomFieldCount() > 1) return nullptr;
  const std::string name = layer->GetName();
  const std::string geomColumn =
      defn->GetGeomFieldCount() == 1 ? defn->GetGeomFieldDefn(0)->GetNameRef() : "";
  // Refused unless every trigger on the table is one GeoPackageRowUpdater accepts, since rows are
  // then updated by plain SQL.
  if (!GeoPackageRowUpdater::OnlyKnownTriggers(db, name, geomColumn)) return nullptr;

  std::unique_ptr<FieldRewritePass> pass(new FieldRewritePass());
  const std::vector<TableField>& fields = core->Fields();
  // The column and kind of a host field; false for one this pass does not read or write.
  auto columnOf = [&](LONG index, bool shapeToo, std::string& column, Kind& kind) {
    if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) return false;
    const TableField& tf = fields[static_cast<std::size_t>(index)];
    if (tf.role == TableField::Role::kShape) {
      column = geomColumn;
      kind = Kind::kShape;
      // A shape can only be read, never written, and only from a point table that has a geometry
      // column; Take decodes it with PlainPoint.
      return shapeToo && !column.empty() && core->ShapeType() == kGeometryPoint;
    }
    if (tf.role != TableField::Role::kAttribute) return false;
    const OGRFieldDefn* fd = defn->GetFieldDefn(tf.ogrIndex);
    // The FID column is never treated as an attribute here.
    if (!fd || EQUAL(fd->GetNameRef(), fidColumn)) return false;
    column = fd->GetNameRef();
    return AttributeKind(tf, *fd, kind);
  };
  // Written columns must be plain ones (GDAL leaves generated columns alone).
  std::vector<std::string> plain;
  {
    // hidden = 0 leaves out generated and hidden columns, so only stored columns are listed.
    SqliteStatement info(db, "SELECT name FROM pragma_table_xinfo(?) WHERE hidden = 0");
    info.Bind(1, name.c_str());
    while (info.Row()) plain.push_back(info.Text(0));
  }
  // Column 0 of the SELECT is the FID, and read field i lands in column i + 1, which Next relies
  // on. Ordering by FID lets Takes walk the sorted only_ list forward.
  std::string select = "SELECT " + SqlQuotedName(fidColumn);
  for (LONG index : read) {
    std::string column;
    Kind kind = Kind::kText;
    // A single field of an unsupported kind refuses the whole pass.
    if (!columnOf(index, true, column, kind)) return nullptr;
    select += ", " + SqlQuotedName(column);
    pass->read_.push_back(index);
    pass->readKinds_.push_back(kind);
  }
  select += " FROM " + SqlQuotedName(name) + " ORDER BY " + SqlQuotedName(fidColumn);
  std::string update = "UPDATE " + SqlQuotedName(name) + " SET ";
  for (LONG index : written) {
    std::string column;
    Kind kind = Kind::kText;
    if (!columnOf(index, false, column, kind)) return nullptr;
    bool isPlain = false;
    for (const std::string& p : plain) isPlain = isPlain || EQUAL(p.c_str(), column.c_str());
    if (!isPlain) return nullptr;
    update += (pass->written_.empty() ? "" : ", ") + SqlQuotedName(column) + " = ?";
    pass->written_.push_back(index);
    pass->writtenKinds_.push_back(kind);
    // The GDAL width later caps the text that Prepare accepts for this field, when the width is
    // positive.
    pass->widths_.push_back(
        defn->GetFieldDefn(fields[static_cast<std::size_t>(index)].ogrIndex)->GetWidth());
  }
  // The FID is the last parameter, so with two written fields it binds as the third.
  update += " WHERE " + SqlQuotedName(fidColumn) + " = ?";
  pass->select_ = std::make_unique<SqliteStatement>(db, select);
  pass->update_ = std::make_unique<SqliteStatement>(db, update);
  if (!*pass->select_ || !*pass->update_) return nullptr;
  // The columns GDAL writes again with the first row, which are put back as stored.
  std::string keep, restore;
  // Every plain column other than the FID and the written ones is saved before the first write and
  // restored after it. keptColumns_ counts them, and that count matches both the SELECT list and
  // the parameter order in restore.
  for (const std::string& p : plain) {
    if (EQUAL(p.c_str(), fidColumn)) continue;
    bool isWritten = false;
    for (LONG index : written) {
      const TableField& tf = fields[static_cast<std::size_t>(index)];
      isWritten = isWritten || EQUAL(defn->GetFieldDefn(tf.ogrIndex)->GetNameRef(), p.c_str());
    }
    if (isWritten) continue;
    keep += (keep.empty() ? "" : ", ") + SqlQuotedName(p);
    restore += (restore.empty() ? "" : ", ") + SqlQuotedName(p) + " = ?";
    ++pass->keptColumns_;
  }
  if (pass->keptColumns_ > 0) {
    const std::string where = " WHERE " + SqlQuotedName(fidColumn) + " = ?";
    pass->keepSelect_ =
        std::make_unique<SqliteStatement>(db, "SELECT " + keep + " FROM " + SqlQuotedName(name) + where);
    pass->keepUpdate_ = std::make_unique<SqliteStatement>(
        db, "UPDATE " + SqlQuotedName(name) + " SET " + restore + where);
    if (!*pass->keepSelect_ || !*pass->keepUpdate_) return nullptr;
  }
  pass->core_ = core;
  return pass;
}

std::unique_ptr<FieldRewritePass> FieldRewritePass::OpenDbase(TableCore& core,
                                                              const std::vector<LONG>& read,
                                                              const std::vector<LONG>& written) {
  // The dBASE path patches the file directly, so the table must allow direct updates and be
  // writable.
  if (!core.DirectUpdates() || !core.Writable()) return nullptr;
  OGRLayer* layer = core.SettledLayer();
  if (!layer) return nullptr;
  core.Sync();  // what GDAL holds is on file
  GDALDataset* ds = core.Source()->get();
  const std::string dbf = FileWithExtension(ds, ".dbf");
  if (dbf.empty()) return nullptr;

  std::unique_ptr<FieldRewritePass> pass(new FieldRewritePass());
  pass->dbase_ = true;
  pass->core_ = &core;
  // The descriptor is opened with O_CLOEXEC and is closed by the destructor.
  pass->dbf_ = ::open(dbf.c_str(), O_RDWR | O_CLOEXEC);
  std::string why;
  // Fields of any type: only those read or written here need to be of the kinds it encodes.
  if (pass->dbf_ < 0 || !ReadDbaseLayout(pass->dbf_, pass->layout_, why, true)) return nullptr;
  const DbaseLayout& l = pass->layout_;
  OGRFeatureDefn* defn = layer->GetLayerDefn();
  // The record layout must have as many fields as GDAL's field list, because ogrIndex is later
  // used as an index into layout fields. Record counts of 2^31 or more are refused.
  if (static_cast<int>(l.fields.size()) != defn->GetFieldCount() || l.records >= 0x80000000u)
    return nullptr;
  struct stat st {};
  // A file shorter than the header plus records times record length is refused, so no window read
  // runs past its end. For example, a 97-byte header and 10 records of 20 bytes need at least 297
  // bytes.
  if (::fstat(pass->dbf_, &st) != 0 ||
      static_cast<std::uint64_t>(st.st_size) <
          l.headerLength + static_cast<std::uint64_t>(l.records) * l.recordLength)
    return nullptr;
  pass->records_ = l.records;
  // The shapes are read here only from a 2-D point shapefile, else by the table's own path; they
  // and their index are never written, whatever their kind. The rows are the records of both.
  bool points = false;
  if (core.HasShape()) {
    pass->shapes_ =
        ShapefileRecords::Open(FileWithExtension(ds, ".shp"), FileWithExtension(ds, ".shx"), why);
    // The shapefile must have exactly as many records as the dBASE file, so that one fid indexes
    // both files.
    if (!pass->shapes_ || !pass->shapes_->HeadersMatchFiles() ||
        pass->shapes_->Count() != pass->records_)
      return nullptr;
    // When any of these conditions fails, a shape field falls to kOther below and is read whole.
    points = pass->shapes_->HeaderType() == kShpPoint && layer->GetGeomType() == wkbPoint &&
             core.ShapeType() == kGeometryPoint && !core.HasZ() && !core.HasM() &&
             !core.IsPatchFile();
  }
  // Prepare passes this encoding on when it puts text into a record.
  pass->encoding_ = DbaseEncoding(layer);

  const std::vector<TableField>& fields = core.Fields();
  // The kind and record field of a host field this pass reads straight from the record, or
  // writes into it; false for any other.
  auto kindOf = [&](LONG index, bool shapeToo, Kind& kind, int& ogr) {
    if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) return false;
    const TableField& tf = fields[static_cast<std::size_t>(index)];
    ogr = tf.ogrIndex;
    if (tf.role == TableField::Role::kShape) {
      kind = Kind::kShape;
      return shapeToo && points;
    }
    if (tf.role != TableField::Role::kAttribute) return false;
    const OGRFieldDefn* fd = defn->GetFieldDefn(tf.ogrIndex);
    return fd && AttributeKind(tf, *fd, kind) &&
           FieldAsGdalReadsIt(l.fields[static_cast<std::size_t>(tf.ogrIndex)], *fd);
  };
  for (LONG index : read) {
    Kind kind = Kind::kText;
    int ogr = -1;
    if (!kindOf(index, true, kind, ogr)) {
      // Any other field (a 64-bit integer, a logical, the shape of lines) is read whole, row by
      // row; its bytes are never written.
      if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) return nullptr;
      kind = Kind::kOther;
    }
    pass->read_.push_back(index);
    pass->readKinds_.push_back(kind);
    pass->readOgr_.push_back(ogr);
  }
  for (LONG index : written) {
    Kind kind = Kind::kText;
    int ogr = -1;
    // A field both read and written would be read back as written.
    if (!kindOf(index, false, kind, ogr) ||
        std::find(read.begin(), read.end(), index) != read.end())
      return nullptr;
    pass->written_.push_back(index);
    pass->writtenKinds_.push_back(kind);
    pass->writtenOgr_.push_back(ogr);
  }
  return pass;
}

FieldRewritePass::~FieldRewritePass() {
  if (dbf_ >= 0) ::close(dbf_);
}

// Sorts the FIDs and removes duplicates, so Takes can walk them once, forward; after this call
// only listed rows are visited. For example, {7, 3, 7} becomes {3, 7}.
void FieldRewritePass::OnlyRows(std::vector<std::int64_t> fids) {
  std::sort(fids.begin(), fids.end());
  fids.erase(std::unique(fids.begin(), fids.end()), fids.end());
  only_ = std::move(fids);
  nextOnly_ = 0;
  limited_ = true;
}

// nextOnly_ only moves forward, so the FIDs passed in must not decrease; both readers visit rows
// in ascending FID.
bool FieldRewritePass::Takes(std::int64_t fid) {
  if (!limited_) return true;
  while (nextOnly_ < only_.size() && only_[nextOnly_] < fid) ++nextOnly_;
  return nextOnly_ < only_.size() && only_[nextOnly_] == fid;
}

// Held windows stay sorted by first record and never overlap. The search finds the first window
// that ends after fid. When fid is not inside it, a new window is read that stops before the next
// held one.
FieldRewritePass::Records* FieldRewritePass::WindowOf(std::int64_t fid) {
  const auto length = static_cast<std::int64_t>(layout_.recordLength);
  std::size_t at = 0;
  while (at < windows_.size() && windows_[at].first + windows_[at].count <= fid) ++at;
  if (at == windows_.size() || fid < windows_[at].first) {
    // For example, 100-byte records give windows of 41943 records (4 MiB divided by 100), or fewer
    // near the end of the file. A record longer than 4 MiB still gets a window of one.
    std::int64_t count =
        std::min<std::int64_t>(records_ - fid, std::max<std::int64_t>(1, kWindowBytes / length));
    if (at < windows_.size()) count = std::min(count, windows_[at].first - fid);
    // At the limit, the earliest window is written out if it changed, and its buffer is reused for
    // the new one. A failed flush is remembered in writeFailed_ and reported by Write and Finish.
    if (windows_.size() >= kHeldWindows) {
      if (!Flush(windows_.front())) writeFailed_ = true;
      spare_ = std::move(windows_.front().bytes);
      windows_.erase(windows_.begin());
      // Erasing the front window shifts every later index down by one.
      if (at > 0) --at;
    }
    Records w;
    w.first = fid;
    w.count = count;
    w.bytes = std::move(spare_);
    w.bytes.resize(static_cast<std::size_t>(count * length));
    // A failed read returns null, and NextRecord and Write then answer E_DATA_UNREADABLE.
    if (!ReadFileAt(dbf_, w.bytes.data(), w.bytes.size(), layout_.headerLength + fid * length))
      return nullptr;
    windows_.insert(windows_.begin() + static_cast<std::ptrdiff_t>(at), std::move(w));
  }
  return &windows_[at];
}

char* FieldRewritePass::RecordIn(Records& w, std::int64_t fid) const {
  // For example, in a window with first 1000 and record length 20, fid 1003 starts at byte 60.
  return w.bytes.data() + (fid - w.first) * static_cast<std::int64_t>(layout_.recordLength);
}

// Returns false when the record bytes cannot be taken exactly; NextRecord then reads the whole row
// through the table instead.
bool FieldRewritePass::TakeRecord(std::size_t i, std::int64_t fid, const char* record,
                                  Stored& stored) {
  stored.type = SQLITE_NULL;
  stored.bytes.clear();
  if (readKinds_[i] == Kind::kOther) return false;
  if (readKinds_[i] == Kind::kShape) {
    if (shapes_->Read(fid, shape_) != ShapeRecordStatus::kOk ||
        !PointOfRecord(shape_, stored.real, stored.real2) || !std::isfinite(stored.real) ||
        !std::isfinite(stored.real2))
      return false;
    // A point row is marked as a blob so that Values does not treat it as null, and its
    // coordinates sit in real and real2.
    stored.type = SQLITE_BLOB;
    return true;
  }
  const DbaseField& f = layout_.fields[static_cast<std::size_t>(readOgr_[i])];
  const std::string_view bytes(record + f.offset, static_cast<std::size_t>(f.width));
  // Bytes beyond ASCII are recoded, and text ends at a NUL: the table reads those itself.
  for (char c : bytes)
    if (c == '\0' || static_cast<unsigned char>(c) >= 0x80) return false;
  const std::string_view t = Trimmed(bytes);
  if (readKinds_[i] == Kind::kText) {
    // Blank text is null: stored.type stays SQLITE_NULL.
    if (t.empty()) return true;
    stored.type = SQLITE_TEXT;
    stored.bytes.assign(t.data(), t.size());
    return true;
  }
  if (t.empty() || t[0] == '*') return true;  // the driver's null number
  if (!PlainNumber(t, readKinds_[i] == Kind::kReal)) return false;
  if (readKinds_[i] == Kind::kReal) {
    stored.type = SQLITE_FLOAT;
    return std::from_chars(t.data(), t.data() + t.size(), stored.real).ec == std::errc();
  }
  stored.type = SQLITE_INTEGER;
  // Integers outside 32 bits fail, so the row is read whole rather than cut down.
  return std::from_chars(t.data(), t.data() + t.size(), stored.integer).ec == std::errc() &&
         stored.integer >= INT32_MIN && stored.integer <= INT32_MAX;
}

// Walks record numbers from next_ upward, and each record number is also the row's FID.
HRESULT FieldRewritePass::NextRecord(Row& row, bool& end) {
  for (;;) {
    if (limited_) {
      // Straight to the next row of the pass's.
      Takes(next_);
      // Once no listed FID is left, next_ jumps to records_ and the pass ends.
      next_ = nextOnly_ < only_.size() ? std::max(next_, only_[nextOnly_]) : records_;
    }
    if (next_ >= records_) {
      end = true;
      return S_OK;
    }
    const std::int64_t fid = next_++;
    Records* window = WindowOf(fid);
    if (!window) return E_DATA_UNREADABLE;
    const char* record = RecordIn(*window, fid);
    if (record[0] == '*') continue;  // a deleted record is no row
    row.fid = fid;
    row.readWhole = false;
    bool exact = true;
    for (std::size_t i = 0; i < read_.size(); ++i)
      exact = TakeRecord(i, fid, record, row.stored[i]) && exact;
    // A single inexact field sends the whole row through ReadWhole, whose values then stand in for
    // all stored ones.
    return exact ? S_OK : ReadWhole(row);
  }
}

// Writes the window's records back at the header length plus first times the record length;
// windows that did not change cost no write.
bool FieldRewritePass::Flush(Records& w) {
  if (!w.changed) return true;
  w.changed = false;
  const auto length = static_cast<std::int64_t>(layout_.recordLength);
  return WriteFileAt(dbf_, w.bytes.data(), static_cast<std::size_t>(w.count * length),
                     layout_.headerLength + w.first * length);
}

// Flushes and drops every window that ends at or before fid, keeping the last buffer as spare_.
// Every such window is dropped even when a flush fails.
bool FieldRewritePass::DropBefore(std::int64_t fid) {
  bool ok = true;
  while (!windows_.empty() && windows_.front().first + windows_.front().count <= fid) {
    ok = Flush(windows_.front()) && ok;
    spare_ = std::move(windows_.front().bytes);
    windows_.erase(windows_.begin());
  }
  return ok;
}

HRESULT FieldRewritePass::Finish() {
  if (!dbase_) return S_OK;
  // DropBefore(records_) flushes every held window. WriteDbaseUpdateDate runs only when some
  // record was written.
  bool ok = !writeFailed_ && DropBefore(records_);
  if (ok && wroteRecords_) ok = WriteDbaseUpdateDate(dbf_);
  // Buffers are released even on failure, and writeFailed_ stays set for any later call.
  windows_.clear();
  spare_ = std::string();
  if (!ok) writeFailed_ = true;
  return ok ? S_OK : E_DATA_WRITE_FAILED;
}

// Maps a SELECT column into Stored, and returns false when SQLite's stored type does not match the
// field's kind, which sends the row to ReadWhole. For example, a kInteger field whose cell holds
// 3.5 reports SQLITE_FLOAT and fails.
bool FieldRewritePass::Take(int column, Kind kind, Stored& stored) const {
  const SqliteStatement& s = *select_;
  stored.type = s.Type(column);
  stored.bytes.clear();
  switch (stored.type) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER:
      stored.integer = s.Integer(column);
      // Values beyond 32 bits fail, since Values hands integers back as a LONG.
      return kind == Kind::kInteger && stored.integer >= INT32_MIN && stored.integer <= INT32_MAX;
    case SQLITE_FLOAT: stored.real = s.Real(column); return kind == Kind::kReal;
    case SQLITE_TEXT: {
      if (kind != Kind::kText) return false;
      const std::string_view text = s.Bytes(column);
      stored.bytes.assign(text.data(), text.size());
      return text.find('\0') == std::string_view::npos;  // GDAL reads up to a nul
    }
    case SQLITE_BLOB:
      return kind == Kind::kShape && PlainPoint(s.Bytes(column), stored.real, stored.real2);
    default: return false;
  }
}

HRESULT FieldRewritePass::Next(Row& row, bool& end) {
  end = false;
  if (dbase_) return NextRecord(row, end);
  // Rows missing from the OnlyRows list are skipped. A step that fails for any reason other than
  // reaching the end is reported as unreadable.
  do {
    if (!select_->Row()) {
      if (!select_->Done()) return E_DATA_UNREADABLE;
      end = true;
      return S_OK;
    }
  } while (!Takes(select_->Integer(0)));
  row.fid = select_->Integer(0);
  row.readWhole = false;
  bool exact = true;
  for (std::size_t i = 0; i < read_.size(); ++i)
    exact = Take(static_cast<int>(i) + 1, readKinds_[i], row.stored[i]) && exact;
  return exact ? S_OK : ReadWhole(row);
}

// Reads every field of the row through the table and keeps only the read ones, indexed by their
// table field numbers. Any failure other than lack of memory becomes E_DATA_UNREADABLE.
HRESULT FieldRewritePass::ReadWhole(Row& row) {
  std::vector<Variant> values;
  const HRESULT hr = core_->Read(row.fid, nullptr, values);
  if (FAILED(hr)) return hr == E_OUTOFMEMORY ? hr : E_DATA_UNREADABLE;
  for (std::size_t i = 0; i < read_.size(); ++i)
    row.values[i] = std::move(values[static_cast<std::size_t>(read_[i])]);
  row.readWhole = true;
  return S_OK;
}

HRESULT FieldRewritePass::Values(const Row& row, Variant* values) const {
  for (std::size_t i = 0; i < read_.size(); ++i) {
    Variant& v = values[i];
    // A row read whole is copied as it is; otherwise each stored value becomes a Variant, which is
    // NULL unless a case below fills it.
    if (row.readWhole) {
      v = row.values[i];
      continue;
    }
    const Stored& s = row.stored[i];
    v = Variant();
    v.vt = VT_NULL;
    if (s.type == SQLITE_NULL) continue;
    switch (readKinds_[i]) {
      case Kind::kShape: {
        const OGRPoint point(s.real, s.real2);
        // The table builds the shape from the point; if it cannot, the value stays NULL.
        if (ComPtr<IGeometry> shape = core_->ShapeOf(point))
          v = Variant(static_cast<IUnknown*>(shape.get()));
        break;
      }
      case Kind::kInteger: v = Variant(static_cast<LONG>(s.integer)); break;
      case Kind::kReal: v = Variant(s.real); break;
      // Text is taken as UTF-8; for dBASE only ASCII bytes get this far.
      case Kind::kText: v = Variant(FromUtf8(s.bytes)); break;
      case Kind::kOther: break;
    }
  }
  return S_OK;
}

HRESULT FieldRewritePass::Prepare(const Variant* values, Prepared& out) const {
  out.values.resize(written_.size());
  out.bound.resize(written_.size());
  if (dbase_) {
    // The record buffer is made once for each Prepared and cleared for every row; Write copies
    // only the written fields out of it.
    if (!out.record) out.record.emplace(layout_.fields, layout_.recordLength);
    out.record->Clear();
  }
  for (std::size_t j = 0; j < written_.size(); ++j) {
    // As a row buffer takes the value, then as the table writes it.
    Variant& v = out.values[j];
    if (HRESULT hr = core_->Coerce(written_[j], values[j], v); FAILED(hr)) return hr;
    if (dbase_) {
      // A value the record cannot hold exactly (a text longer than its field once recoded) is
      // refused: GDAL would write the whole row, the fields only read too.
      const HRESULT hr = core_->FillDbaseField(written_[j], v, encoding_, *out.record);
      if (FAILED(hr)) return hr;
      if (hr != S_OK) return E_DATA_VALUE_TOO_LONG;
      continue;
    }
    Bound& b = out.bound[j];
    b.kind = Bound::Kind::kNull;
    // Null and empty values bind as SQL NULL.
    if (v.vt == VT_NULL || v.vt == VT_EMPTY) continue;
    switch (writtenKinds_[j]) {
      case Kind::kInteger: {
        Variant n;
        if (HRESULT hr = VariantChangeType(&n, &v, 0, VT_I4); FAILED(hr)) return hr;
        b.kind = Bound::Kind::kInteger;
        b.integer = n.lVal;
        break;
      }
      case Kind::kReal: {
        Variant n;
        if (HRESULT hr = VariantChangeType(&n, &v, 0, VT_R8); FAILED(hr)) return hr;
        if (!std::isfinite(n.dblVal)) return E_DATA_VALUE_TOO_LONG;
        b.kind = Bound::Kind::kReal;
        b.real = n.dblVal;
        break;
      }
      case Kind::kOther: return E_FAIL;
      case Kind::kText:
      case Kind::kShape: {
        Variant t;
        if (HRESULT hr = VariantChangeType(&t, &v, 0, VT_BSTR); FAILED(hr)) return hr;
        b.text = ToUtf8(BstrToWstring(t.bstrVal));
        // The width is compared in UTF-8 bytes before the cut at a nul. For example, a width-10
        // field refuses héllo wörld, which is 13 bytes.
        if (widths_[j] > 0 && static_cast<int>(b.text.size()) > widths_[j])
          return E_DATA_VALUE_TOO_LONG;
        b.text.resize(std::strlen(b.text.c_str()));  // GDAL takes the text up to a nul
        b.kind = Bound::Kind::kText;
        break;
      }
    }
  }
  return S_OK;
}

// Reads the full row, replaces the written fields with the coerced values, and writes the row back
// through the table.
HRESULT FieldRewritePass::WriteWhole(std::int64_t fid, const Prepared& values) {
  std::vector<Variant> row;
  if (HRESULT hr = core_->Read(fid, nullptr, row); FAILED(hr)) return hr;
  for (std::size_t j = 0; j < written_.size(); ++j)
    row[static_cast<std::size_t>(written_[j])] = values.values[j];
  std::int64_t id = fid;
  return core_->Write(id, row);
}

HRESULT FieldRewritePass::WriteFirst(std::int64_t fid, const Prepared& values) {
  // The row's other columns as stored, GDAL's write, and those columns put back.
  std::vector<Stored> kept(static_cast<std::size_t>(keptColumns_));
  if (keepSelect_) {
    SqliteStatement& k = *keepSelect_;
    k.BindInteger(1, fid);
    if (k.Row()) {
      for (int i = 0; i < keptColumns_; ++i) {
        Stored& v = kept[static_cast<std::size_t>(i)];
        v.type = k.Type(i);
        if (v.type == SQLITE_INTEGER) v.integer = k.Integer(i);
        if (v.type == SQLITE_FLOAT) v.real = k.Real(i);
        if (v.type == SQLITE_TEXT || v.type == SQLITE_BLOB) v.bytes = std::string(k.Bytes(i));
      }
    } else {
      kept.clear();  // no such row: GDAL says so
    }
    // The reset lets the statement run again if a later call comes back to WriteFirst.
    k.Reset();
  }
  const HRESULT hr = WriteWhole(fid, values);
  // Nothing is restored when the write failed, when no column is kept, or when the row was not
  // found beforehand.
  if (FAILED(hr) || !keepUpdate_ || kept.empty()) return hr;
  SqliteStatement& u = *keepUpdate_;
  int column = 1;
  for (const Stored& v : kept) {
    switch (v.type) {
      case SQLITE_INTEGER: u.BindInteger(column, v.integer); break;
      case SQLITE_FLOAT: u.BindReal(column, v.real); break;
      case SQLITE_TEXT: u.BindText(column, v.bytes); break;
      case SQLITE_BLOB: u.BindBlob(column, v.bytes.data(), v.bytes.size()); break;
      default: u.BindNull(column); break;
    }
    ++column;
  }
  u.BindInteger(column, fid);
  u.Row();
  const bool done = u.Done();
  u.Reset();
  // A failed restore answers E_DATA_WRITE_FAILED, even though the written fields already went
  // through.
  return done ? hr : E_DATA_WRITE_FAILED;
}

HRESULT FieldRewritePass::Write(std::int64_t fid, const Prepared& values) {
  if (dbase_) {
    if (writeFailed_) return E_DATA_WRITE_FAILED;
    // Here FIDs are record numbers, from 0 to records_ - 1.
    if (fid < 0 || fid >= records_) return E_DATA_NO_ROW;
    // The rows written have passed the windows before fid: they go to the file.
    if (!DropBefore(fid)) {
      writeFailed_ = true;
      return E_DATA_WRITE_FAILED;
    }
    // On the dBASE path Prepare must already have run, since its record buffer carries the field
    // bytes.
    if (!values.record) return E_INVALIDARG;
    Records* window = WindowOf(fid);
    if (writeFailed_) return E_DATA_WRITE_FAILED;
    if (!window) return E_DATA_UNREADABLE;
    char* record = RecordIn(*window, fid);
    const char* from = values.record->Bytes().data();
    // Only the written fields' bytes are copied, so every other field of the record keeps its
    // bytes.
    for (int ogr : writtenOgr_) {
      const DbaseField& f = layout_.fields[static_cast<std::size_t>(ogr)];
      std::memcpy(record + f.offset, from + f.offset, static_cast<std::size_t>(f.width));
    }
    window->changed = true;
    wroteRecords_ = true;
    return S_OK;
  }
  // The first GeoPackage row goes through WriteFirst. wroteFirst_ is set only when that succeeds,
  // so after a failure the next row takes the same path.
  if (!wroteFirst_) {
    const HRESULT hr = WriteFirst(fid, values);
    wroteFirst_ = SUCCEEDED(hr);
    return hr;
  }
  SqliteStatement& s = *update_;
  int column = 1;
  for (const Bound& b : values.bound) {
    switch (b.kind) {
      case Bound::Kind::kNull: s.BindNull(column); break;
      case Bound::Kind::kInteger: s.BindInteger(column, b.integer); break;
      case Bound::Kind::kReal: s.BindReal(column, b.real); break;
      case Bound::Kind::kText: s.BindText(column, b.text); break;
    }
    ++column;
  }
  // The FID binds after the written fields, matching the UPDATE built in Open.
  s.BindInteger(column, fid);
  s.Row();
  const bool done = s.Done();
  const int changed = done ? s.Changes() : 0;
  s.Reset();
  if (!done) return E_DATA_WRITE_FAILED;
  // An UPDATE that changed no row, or more than one, falls back to writing the row through the
  // table.
  return changed == 1 ? S_OK : WriteWhole(fid, values);
}

}  // namespace velk::host

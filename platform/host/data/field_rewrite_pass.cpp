#include "platform/host/data/field_rewrite_pass.h"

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
#include "platform/host/formats/sqlite_database.h"
#include "platform/host/geometry/geometry.h"

namespace velk::host {

namespace {

// The coordinates of a GeoPackage blob holding one plain two-dimensional point (any envelope,
// its point in little-endian ISO WKB); false for anything else.
bool PlainPoint(std::string_view blob, double& x, double& y) {
  if (blob.size() < 8 || blob[0] != 'G' || blob[1] != 'P' || blob[2] != 0) return false;
  const auto flags = static_cast<unsigned char>(blob[3]);
  if (flags & 0x30) return false;  // empty, or an extended geometry type
  static constexpr std::size_t kEnvelope[] = {0, 32, 48, 48, 64};
  const unsigned envelope = (flags >> 1) & 0x07;
  if (envelope >= std::size(kEnvelope)) return false;
  const std::size_t wkb = 8 + kEnvelope[envelope];
  if (blob.size() != wkb + 21 || blob[wkb] != 1) return false;
  std::uint32_t type = 0;
  std::memcpy(&type, blob.data() + wkb + 1, sizeof type);
  if (type != 1) return false;
  std::memcpy(&x, blob.data() + wkb + 5, sizeof x);
  std::memcpy(&y, blob.data() + wkb + 13, sizeof y);
  return std::isfinite(x) && std::isfinite(y);
}

}  // namespace

std::unique_ptr<FieldRewritePass> FieldRewritePass::Open(ITable* table,
                                                         const std::vector<LONG>& read,
                                                         const std::vector<LONG>& written) {
  TableCore* core = TableCoreOf(table);
  if (!core) return nullptr;
  std::unique_ptr<FieldRewritePass> pass = Open(*core, read, written);
  if (pass) pass->table_ = table;
  return pass;
}

std::unique_ptr<FieldRewritePass> FieldRewritePass::Open(TableCore& table,
                                                         const std::vector<LONG>& read,
                                                         const std::vector<LONG>& written) {
  if (!CPL_IS_LSB || read.empty() || read.size() > 2 || written.empty()) return nullptr;
  TableCore* core = &table;
  if (!core->Valid() || !core->InBatch() || core->IsDbase()) return nullptr;
  GDALDataset* ds = core->Source() ? core->Source()->get() : nullptr;
  const GDALDriver* driver = ds ? ds->GetDriver() : nullptr;
  if (!driver || !EQUAL(driver->GetDescription(), "GPKG")) return nullptr;
  OGRLayer* layer = core->SettledLayer();
  auto* db = static_cast<sqlite3*>(ds->GetInternalHandle("SQLITE_HANDLE"));
  const char* fidColumn = layer ? layer->GetFIDColumn() : nullptr;
  if (!db || !fidColumn || !*fidColumn) return nullptr;
  OGRFeatureDefn* defn = layer->GetLayerDefn();
  if (defn->GetGeomFieldCount() > 1) return nullptr;
  const std::string name = layer->GetName();
  const std::string geomColumn =
      defn->GetGeomFieldCount() == 1 ? defn->GetGeomFieldDefn(0)->GetNameRef() : "";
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
      return shapeToo && !column.empty() && core->ShapeType() == kGeometryPoint;
    }
    if (tf.role != TableField::Role::kAttribute) return false;
    const OGRFieldDefn* fd = defn->GetFieldDefn(tf.ogrIndex);
    if (!fd || fd->GetSubType() != OFSTNone || EQUAL(fd->GetNameRef(), fidColumn)) return false;
    column = fd->GetNameRef();
    if (tf.spec.type == kFieldInteger && fd->GetType() == OFTInteger)
      kind = Kind::kInteger;
    else if (tf.spec.type == kFieldDouble && fd->GetType() == OFTReal)
      kind = Kind::kReal;
    else if (tf.spec.type == kFieldString && fd->GetType() == OFTString)
      kind = Kind::kText;
    else
      return false;
    return true;
  };
  // Written columns must be plain ones (GDAL leaves generated columns alone).
  std::vector<std::string> plain;
  {
    SqliteStatement info(db, "SELECT name FROM pragma_table_xinfo(?) WHERE hidden = 0");
    info.Bind(1, name.c_str());
    while (info.Row()) plain.push_back(info.Text(0));
  }
  std::string select = "SELECT " + SqlQuotedName(fidColumn);
  for (LONG index : read) {
    std::string column;
    Kind kind = Kind::kText;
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
    pass->widths_.push_back(
        defn->GetFieldDefn(fields[static_cast<std::size_t>(index)].ogrIndex)->GetWidth());
  }
  update += " WHERE " + SqlQuotedName(fidColumn) + " = ?";
  pass->select_ = std::make_unique<SqliteStatement>(db, select);
  pass->update_ = std::make_unique<SqliteStatement>(db, update);
  if (!*pass->select_ || !*pass->update_) return nullptr;
  pass->core_ = core;
  return pass;
}

FieldRewritePass::~FieldRewritePass() = default;

bool FieldRewritePass::Take(int column, Kind kind, Stored& stored) const {
  const SqliteStatement& s = *select_;
  stored.type = s.Type(column);
  stored.bytes.clear();
  switch (stored.type) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER:
      stored.integer = s.Integer(column);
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
  if (!select_->Row()) {
    if (!select_->Done()) return E_DATA_UNREADABLE;
    end = true;
    return S_OK;
  }
  row.fid = select_->Integer(0);
  row.readWhole = false;
  bool exact = true;
  for (std::size_t i = 0; i < read_.size(); ++i)
    exact = Take(static_cast<int>(i) + 1, readKinds_[i], row.stored[i]) && exact;
  if (exact) return S_OK;
  // Read as the table reads it.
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
        if (ComPtr<IGeometry> shape = core_->ShapeOf(point))
          v = Variant(static_cast<IUnknown*>(shape.get()));
        break;
      }
      case Kind::kInteger: v = Variant(static_cast<LONG>(s.integer)); break;
      case Kind::kReal: v = Variant(s.real); break;
      case Kind::kText: v = Variant(FromUtf8(s.bytes)); break;
    }
  }
  return S_OK;
}

HRESULT FieldRewritePass::Prepare(const Variant* values, Prepared& out) const {
  out.values.resize(written_.size());
  out.bound.resize(written_.size());
  for (std::size_t j = 0; j < written_.size(); ++j) {
    // As a row buffer takes the value, then as the table writes it.
    Variant& v = out.values[j];
    if (HRESULT hr = core_->Coerce(written_[j], values[j], v); FAILED(hr)) return hr;
    Bound& b = out.bound[j];
    b.kind = Bound::Kind::kNull;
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
      case Kind::kText:
      case Kind::kShape: {
        Variant t;
        if (HRESULT hr = VariantChangeType(&t, &v, 0, VT_BSTR); FAILED(hr)) return hr;
        b.text = ToUtf8(BstrToWstring(t.bstrVal));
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

HRESULT FieldRewritePass::WriteWhole(std::int64_t fid, const Prepared& values) {
  std::vector<Variant> row;
  if (HRESULT hr = core_->Read(fid, nullptr, row); FAILED(hr)) return hr;
  for (std::size_t j = 0; j < written_.size(); ++j)
    row[static_cast<std::size_t>(written_[j])] = values.values[j];
  std::int64_t id = fid;
  return core_->Write(id, row);
}

HRESULT FieldRewritePass::Write(std::int64_t fid, const Prepared& values) {
  if (!wroteFirst_) {
    const HRESULT hr = WriteWhole(fid, values);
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
  s.BindInteger(column, fid);
  s.Row();
  const bool done = s.Done();
  const int changed = done ? s.Changes() : 0;
  s.Reset();
  if (!done) return E_DATA_WRITE_FAILED;
  return changed == 1 ? S_OK : WriteWhole(fid, values);
}

}  // namespace velk::host

/*
 * Wraps a shared TableCore in the COM objects callers use to reach one dataset: table or
 * feature-class objects, rows, cursors, selection sets and query and spatial filters. Rows,
 * cursors and tables each come in two forms, and the choice depends on whether the core has a
 * shape field. Every object holds the same shared core, so reads, writes, deletes and field
 * changes all go through it. A table selects fids through the core and hands them to a cursor,
 * which reads each row on demand into a row object holding its own values; Store, UpdateRow and
 * InsertRow send those values back through the core's Write. A table object takes a schema lock
 * keyed by the core's lock key in Init, and it drives edits, renames and deletes through a
 * DatasetHost.
 */
#include "platform/host/data/table_objects.h"

#include "platform/com/text.h"

#include <algorithm>
#include <set>

#include <ogrsf_frmts.h>

#include "platform/com/enum_list.h"
#include "platform/com/out_param.h"
#include "platform/com/text.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/schema_locks.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/geometry/geometry_data.h"
#include "platform/host/geometry/geometry_objects.h"

namespace velk::host {

namespace {

using CorePtr = std::shared_ptr<TableCore>;

// Answers one interface for QueryInterface-style lookups. Self is cast first to Via and then to
// Base, so with several bases the pointer follows one chosen path. It returns false, leaving ppv
// untouched, when riid is not Base's IID.
template <class Base, class Via, class Self>
bool Answer(Self* self, REFIID riid, void** ppv) {
  if (riid != IidOf<Base>()) return false;
  *ppv = static_cast<Base*>(static_cast<Via*>(self));
  // The pointer handed out must carry its own reference, as QueryInterface results do.
  static_cast<IUnknown*>(*ppv)->AddRef();
  return true;
}

// ---------------------------------------------------------------- rows

template <class Derived, class Primary, class... More>
class RowBase : public ComObjectRoot<Derived, Primary, IRowData, More...> {
 public:
  using Primary::QueryInterface;
  // Must run before any other call, since every method reads core_. fid is -1 for a buffer that
  // has no stored row yet.
  void Init(CorePtr core, IUnknown* table, std::int64_t fid, std::vector<Variant> values) {
    core_ = std::move(core);
    table_ = table;
    fid_ = fid;
    values_ = std::move(values);
  }

  // IRowBuffer
  HRESULT get_Value(LONG index, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    // The bound is the core's current field count, not values_.size(), so a valid index can still
    // lie past the stored values.
    if (index < 0 || static_cast<std::size_t>(index) >= core_->Fields().size()) return E_INVALIDARG;
    if (static_cast<std::size_t>(index) >=
        values_.size()) {  // a field added after the row was read
      // For example, a row read with 3 values after a fourth field was added gives VT_NULL for
      // index 3 rather than an error.
      value->vt = VT_NULL;
      return S_OK;
    }
    return VariantCopy(value, &values_[index]);
  }
  HRESULT put_Value(LONG index, VARIANT value) override {
    Variant v;
    // Coerce converts the value for field index; on failure the row is left unchanged.
    HRESULT hr = core_->Coerce(index, value, v);
    if (FAILED(hr)) return hr;
    // Padding first lets a value be put into a field added after the row was read.
    if (values_.size() < core_->Fields().size()) Grow();
    values_[index] = std::move(v);
    return S_OK;
  }
  HRESULT get_Fields(IFields** fields) override { return core_->FieldsObject().CopyTo(fields); }

  // IRow
  HRESULT get_HasOID(VARIANT_BOOL* has) override { return Out(has, VARIANT_TRUE); }
  HRESULT get_OID(LONG* oid) override { return Out(oid, static_cast<LONG>(fid_)); }
  HRESULT get_Table(ITable** table) override {
    if (!table) return E_POINTER;
    *table = nullptr;
    return table_ ? table_->QueryInterface(IidOf<ITable>(), reinterpret_cast<void**>(table))
                  : E_POINTER;
  }
  // Sends every value back through Write, with fid_ as the target row. Write gets a copy of fid_
  // that it may change: a buffer with fid -1 becomes a new row, and the id chosen comes back in
  // fid.
  HRESULT Store() override {
    if (values_.size() < core_->Fields().size()) Grow();
    std::int64_t fid = fid_;
    HRESULT hr = core_->Write(fid, values_);
    if (FAILED(hr)) return hr;
    // SetFid also updates values_[0], the OID slot, so the row reports its new id.
    SetFid(fid);
    return S_OK;
  }
  HRESULT Delete() override {
    // -1 means the row has no stored counterpart, either never stored or already deleted.
    if (fid_ < 0) return E_DATA_NO_ROW;
    HRESULT hr = core_->DeleteRow(fid_);
    // After a delete, a second Delete returns E_DATA_NO_ROW. A later Store passes -1 to Write, the
    // same value Insert and CreateRow use for a new row.
    if (SUCCEEDED(hr)) fid_ = -1;
    return hr;
  }

  // IRowData
  TableCore* Core() override { return core_.get(); }
  // Cursors write through this reference, so it is padded first to give one entry per current
  // field.
  std::vector<Variant>& Values() override {
    if (values_.size() < core_->Fields().size()) Grow();
    return values_;
  }
  std::int64_t Fid() override { return fid_; }
  void SetFid(std::int64_t fid) override {
    fid_ = fid;
    // Slot 0 holds the OID, as CreateRow also sets it.
    if (!values_.empty()) values_[0] = Variant(static_cast<LONG>(fid));
  }

 protected:
  // Fills missing trailing fields with VT_NULL up to the core's field count; existing values are
  // left alone.
  void Grow() {
    std::size_t n = core_->Fields().size();
    while (values_.size() < n) {
      Variant v;
      v.vt = VT_NULL;
      values_.push_back(std::move(v));
    }
  }
  CorePtr core_;
  ComPtr<IUnknown> table_;
  std::int64_t fid_ = -1;
  std::vector<Variant> values_;
};

// Row for a core without a shape field. IRowBuffer is reached through IRow.
class TableRow : public RowBase<TableRow, IRow> {
 public:
  // Handles interfaces that are not primary bases of this object, reaching each through the base
  // that carries it.
  HRESULT QueryExtra(REFIID riid, void** ppv) {
    return Answer<IRowBuffer, IRow>(this, riid, ppv) ? S_OK : E_NOINTERFACE;
  }
};

// Row for a core with a shape field; it also answers IRow and IRowBuffer through IFeature.
class FeatureRow : public RowBase<FeatureRow, IFeature, IFeatureBuffer> {
 public:
  using IFeature::QueryInterface;
  HRESULT QueryExtra(REFIID riid, void** ppv) {
    if (Answer<IRow, IFeature>(this, riid, ppv) || Answer<IRowBuffer, IFeature>(this, riid, ppv))
      return S_OK;
    return E_NOINTERFACE;
  }
  HRESULT get_Shape(IGeometry** shape) override {
    if (!shape) return E_POINTER;
    *shape = nullptr;
    LONG i = core_->ShapeIndex();
    // A row with no shape field, no value yet, or a non-object value returns S_OK with a null
    // shape; that case counts as an empty shape, not an error.
    if (i < 0 || static_cast<std::size_t>(i) >= values_.size() || values_[i].vt != VT_UNKNOWN ||
        !values_[i].punkVal)
      return S_OK;
    return values_[i].punkVal->QueryInterface(IidOf<IGeometry>(), reinterpret_cast<void**>(shape));
  }
  HRESULT putref_Shape(IGeometry* shape) override {
    LONG i = core_->ShapeIndex();
    // A core without a shape field has nowhere to keep a shape.
    if (i < 0) return E_FAIL;
    if (values_.size() < core_->Fields().size()) Grow();
    if (shape) {
      values_[i] = Variant(static_cast<IUnknown*>(shape));
    } else {
      // Clearing the shape stores VT_NULL, which get_Shape then reports as no shape.
      values_[i] = Variant();
      values_[i].vt = VT_NULL;
    }
    return S_OK;
  }
  HRESULT get_Extent(IEnvelope** extent) override {
    if (!extent) return E_POINTER;
    *extent = nullptr;
    ComPtr<IGeometry> shape;
    // The result is ignored: a failed or empty get_Shape leaves shape null and takes the
    // empty-envelope branch.
    get_Shape(shape.put());
    if (!shape) {
      *extent = NewEnvelope().Detach();
      (*extent)->put_SpatialReference(core_->SpatialReference());
      return S_OK;
    }
    return shape->get_Envelope(extent);
  }
  HRESULT get_Class(IFeatureClass** featureClass) override {
    if (!featureClass) return E_POINTER;
    *featureClass = nullptr;
    return table_ ? table_->QueryInterface(IidOf<IFeatureClass>(),
                                           reinterpret_cast<void**>(featureClass))
                  : E_POINTER;
  }
};

// Builds a FeatureRow when the core has a shape field, otherwise a TableRow. Either way the result
// is handed out as IRow.
ComPtr<IRow> MakeRow(const CorePtr& core, IUnknown* table, std::int64_t fid,
                     std::vector<Variant> values) {
  ComPtr<IRow> row;
  if (core->HasShape()) {
    ComObject<FeatureRow>* r = nullptr;
    Check(ComObject<FeatureRow>::Create(&r));
    r->Init(core, table, fid, std::move(values));
    // The object is assigned to row before r is released, so row keeps it alive.
    row.Assign(static_cast<IFeature*>(r));
    r->Release();
  } else {
    ComObject<TableRow>* r = nullptr;
    Check(ComObject<TableRow>::Create(&r));
    r->Init(core, table, fid, std::move(values));
    row.Assign(static_cast<IRow*>(r));
    r->Release();
  }
  return row;
}

// ---------------------------------------------------------------- cursors

enum class CursorMode { kSearch, kUpdate, kInsert };

// Cursor over a fid list fixed when it was opened. The mode decides which of Next, Update,
// DeleteCurrent and Insert are allowed; the others return E_FAIL.
template <class Derived, class... Ifaces>
class CursorBase : public ComObjectRoot<Derived, Ifaces...> {
 public:
  void Init(CorePtr core, IUnknown* table, CursorMode mode, FidList fids,
            ISpatialReference* outputSr) {
    core_ = std::move(core);
    table_ = table;
    mode_ = mode;
    fids_ = std::move(fids);
    // next_ points into fids_, so fids_ must not change after Init.
    next_ = fids_.begin();
    outputSr_ = outputSr;
    // An insert cursor keeps a batch open for its whole life; FinalRelease closes it.
    if (mode_ == CursorMode::kInsert) core_->BeginBatch();
  }
  void FinalRelease() {
    if (mode_ == CursorMode::kInsert && core_) core_->EndBatch();
  }

  HRESULT get_Fields(IFields** fields) override { return core_->FieldsObject().CopyTo(fields); }
  HRESULT FindField(BSTR name, LONG* index) override {
    return Out(index, core_->FindField(BstrToWstring(name)));
  }
  HRESULT Flush() override {
    // For an insert cursor, the open batch is closed and a new one opened straight away, so the
    // cursor always has a batch for later inserts. Other modes call Sync instead.
    if (mode_ == CursorMode::kInsert) {
      core_->EndBatch();
      core_->BeginBatch();
    } else {
      core_->Sync();
    }
    return S_OK;
  }

 protected:
  // Steps through the fids chosen at open time and reads each one fresh, in the cursor's output
  // spatial reference.
  HRESULT Next(IRow** row) {
    if (!row) return E_POINTER;
    *row = nullptr;
    if (mode_ == CursorMode::kInsert) return E_FAIL;
    while (next_ != fids_.end()) {
      // The iterator moves on before the read, so a failed read is not retried on the next call.
      std::int64_t fid = *next_++;
      std::vector<Variant> values;
      HRESULT hr = core_->Read(fid, outputSr_.get(), values);
      if (hr == E_DATA_NO_ROW) continue;  // deleted since the cursor was opened
      if (FAILED(hr)) return hr;
      // current_ remembers the last row returned, for DeleteCurrent and for Update with an
      // unstored buffer.
      current_ = fid;
      *row = MakeRow(core_, table_.get(), fid, std::move(values)).Detach();
      return S_OK;
    }
    current_ = -1;
    return S_OK;  // the end: no row
  }
  // Writes a row's values back. Only an update cursor accepts this, and only for a row built on
  // this cursor's core.
  HRESULT Update(IUnknown* row) {
    if (mode_ != CursorMode::kUpdate) return E_FAIL;
    auto data = QueryAs<IRowData>(row);
    if (!data) return E_POINTER;
    if (data->Core() != core_.get()) return E_INVALIDARG;
    // A row that has its own fid is written there. Otherwise the last row returned is used: for
    // example, a buffer with fid -1 after NextRow returned fid 7 is written to fid 7.
    std::int64_t fid = data->Fid() >= 0 ? data->Fid() : current_;
    if (fid < 0) return E_DATA_NO_ROW;
    return core_->Write(fid, data->Values());
  }
  HRESULT DeleteCurrent() {
    if (mode_ != CursorMode::kUpdate) return E_FAIL;
    if (current_ < 0) return E_DATA_NO_ROW;
    HRESULT hr = core_->DeleteRow(current_);
    // Cleared even when the delete fails, so a second call without NextRow returns E_DATA_NO_ROW.
    current_ = -1;
    return hr;
  }
  HRESULT Insert(IUnknown* buffer, VARIANT* oid) {
    if (mode_ != CursorMode::kInsert) return E_FAIL;
    auto data = QueryAs<IRowData>(buffer);
    if (!data) return E_POINTER;
    if (data->Core() != core_.get()) return E_INVALIDARG;
    // -1 asks Write for a new row, and the id it chose is read back from fid.
    std::int64_t fid = -1;
    HRESULT hr = core_->Write(fid, data->Values());
    if (FAILED(hr)) return hr;
    if (oid) {
      VariantClear(oid);
      oid->vt = VT_I4;
      // The new id is narrowed to a 32-bit LONG for the VT_I4 result.
      oid->lVal = static_cast<LONG>(fid);
    }
    return S_OK;
  }

  CorePtr core_;
  ComPtr<IUnknown> table_;
  CursorMode mode_ = CursorMode::kSearch;
  FidList fids_;
  FidList::const_iterator next_;
  std::int64_t current_ = -1;
  ComPtr<ISpatialReference> outputSr_;
};

class TableCursor : public CursorBase<TableCursor, ICursor> {
 public:
  HRESULT NextRow(IRow** row) override { return Next(row); }
  HRESULT UpdateRow(IRow* row) override { return Update(row); }
  HRESULT DeleteRow() override { return DeleteCurrent(); }
  HRESULT InsertRow(IRowBuffer* buffer, VARIANT* oid) override { return Insert(buffer, oid); }
};

// Answers both IFeatureCursor and ICursor. The ICursor methods and the feature methods share the
// same mode checks in CursorBase.
class FeatureCursor : public CursorBase<FeatureCursor, IFeatureCursor, ICursor> {
 public:
  using IFeatureCursor::QueryInterface;
  HRESULT NextRow(IRow** row) override { return Next(row); }
  HRESULT UpdateRow(IRow* row) override { return Update(row); }
  HRESULT DeleteRow() override { return DeleteCurrent(); }
  HRESULT InsertRow(IRowBuffer* buffer, VARIANT* oid) override { return Insert(buffer, oid); }
  HRESULT NextFeature(IFeature** feature) override {
    if (!feature) return E_POINTER;
    *feature = nullptr;
    ComPtr<IRow> row;
    HRESULT hr = Next(row.put());
    // At the end of the rows, Next gives S_OK with no row, and that S_OK is passed on with feature
    // left null.
    if (FAILED(hr) || !row) return hr;
    return row->QueryInterface(IidOf<IFeature>(), reinterpret_cast<void**>(feature));
  }
  HRESULT UpdateFeature(IFeature* feature) override { return Update(feature); }
  HRESULT DeleteFeature() override { return DeleteCurrent(); }
  HRESULT InsertFeature(IFeatureBuffer* buffer, VARIANT* oid) override {
    return Insert(buffer, oid);
  }
};

template <class I>
ComPtr<I> MakeCursor(const CorePtr& core, IUnknown* table, CursorMode mode, FidList fids,
                     ISpatialReference* outputSr) {
  ComPtr<I> r;
  if (core->HasShape()) {
    ComObject<FeatureCursor>* c = nullptr;
    Check(ComObject<FeatureCursor>::Create(&c));
    c->Init(core, table, mode, std::move(fids), outputSr);
    r.Assign(static_cast<IFeatureCursor*>(c));
    c->Release();
  } else {
    ComObject<TableCursor>* c = nullptr;
    Check(ComObject<TableCursor>::Create(&c));
    c->Init(core, table, mode, std::move(fids), outputSr);
    r.Assign(static_cast<ICursor*>(c));
    c->Release();
  }
  // An empty result, when the object cannot be held as I, becomes a thrown E_NOINTERFACE.
  if (!r) ThrowComError(E_NOINTERFACE);
  return r;
}

// A null filter, or one without an output spatial reference, gives an empty pointer.
ComPtr<ISpatialReference> OutputReference(IQueryFilter* filter) {
  ComPtr<ISpatialReference> sr;
  if (filter) filter->get_OutputSpatialReference(sr.put());
  return sr;
}

// ---------------------------------------------------------------- selection sets

class SelectionSetObject : public ComObjectRoot<SelectionSetObject, ISelectionSet> {
 public:
  // ids_ is a sorted set, so duplicate fids in the list collapse to one.
  void Init(CorePtr core, IUnknown* table, const FidList& fids) {
    core_ = std::move(core);
    table_ = table;
    ids_.insert(fids.begin(), fids.end());
  }
  HRESULT get_Count(LONG* count) override { return Out(count, static_cast<LONG>(ids_.size())); }
  // Adding an id already present changes nothing. Ids are stored as given and are not checked
  // against the table.
  HRESULT Add(LONG oid) override {
    ids_.insert(oid);
    return S_OK;
  }
  HRESULT Remove(LONG oid) override {
    ids_.erase(oid);
    return S_OK;
  }
  HRESULT get_IDs(IEnumIDs** ids) override;
  HRESULT get_Target(ITable** table) override {
    if (!table) return E_POINTER;
    *table = nullptr;
    return table_->QueryInterface(IidOf<ITable>(), reinterpret_cast<void**>(table));
  }
  HRESULT Search(IQueryFilter* filter, VARIANT_BOOL, ICursor** cursor) override {
    return Open(filter, CursorMode::kSearch, cursor);
  }
  HRESULT Update(IQueryFilter* filter, VARIANT_BOOL, ICursor** cursor) override {
    return Open(filter, CursorMode::kUpdate, cursor);
  }

 private:
  // With a filter, the cursor gets only the ids both in this set and selected by the filter, in
  // ascending order.
  HRESULT Open(IQueryFilter* filter, CursorMode mode, ICursor** cursor) {
    if (!cursor) return E_POINTER;
    *cursor = nullptr;
    VELK_TRY
    FidList fids;
    if (filter) {
      FidList selected;
      HRESULT hr = core_->Select(filter, selected);
      if (FAILED(hr)) return hr;
      std::vector<std::int64_t> found(selected.begin(), selected.end());
      // set_intersection needs both ranges sorted; ids_ already is, and found is sorted here. For
      // example, ids {2,5,9} and a selection {9,3,5} give found {3,5,9} and fids {5,9}.
      std::sort(found.begin(), found.end());
      std::set_intersection(ids_.begin(), ids_.end(), found.begin(), found.end(),
                            std::back_inserter(fids));
    } else {
      // With no filter, every id is visited in ascending order.
      for (std::int64_t id : ids_) fids.push_back(id);
    }
    *cursor = MakeCursor<ICursor>(core_, table_.get(), mode, std::move(fids),
                                  OutputReference(filter).get())
                  .Detach();
    return S_OK;
    VELK_CATCH
  }
  CorePtr core_;
  ComPtr<IUnknown> table_;
  std::set<std::int64_t> ids_;
};

// Takes a snapshot: later Add or Remove calls do not change an enumerator already handed out.
HRESULT SelectionSetObject::get_IDs(IEnumIDs** ids) {
  if (!ids) return E_POINTER;
  *ids = nullptr;
  VELK_TRY
  std::vector<LONG> v;
  for (auto id : ids_) v.push_back(static_cast<LONG>(id));
  // Past the last id, Next gives -1.
  *ids = MakeListEnum<IEnumIDs, LONG>(std::move(v), -1).Detach();
  return S_OK;
  VELK_CATCH
}

// ---------------------------------------------------------------- tables

template <class Derived, class... More>
class TableBase
    : public ComObjectRoot<Derived, ITable, IDataset, ISchemaLock, IDatasetSwap, ITableSource,
                           More...> {
 public:
  using ITable::QueryInterface;
  // Gives other code in this file access to the shared core behind a table, as TableCoreOf does
  // through a row buffer.
  TableCore* Core() override { return core_.get(); }
  // Called when the dataset underneath goes away. Any edit is stopped without saving, the core is
  // invalidated with errors kept quiet, and this object's locks are dropped.
  void DatasetGone() override {
    if (edit_.active && host_) {
      std::string why;
      host_->StopEdit(*core_, edit_, false, why);
    }
    // Set even when host_ is null, so no edit is left marked as active.
    edit_.active = false;
    Quietly([&] { core_->Invalidate(); });
    ReleaseLocks(lockKey_, this);
  }
  // Takes a shared schema lock under the core's lock key. That lock is held until DatasetGone or
  // FinalRelease.
  void Init(CorePtr core, IWorkspace* workspace, DatasetHost* host, std::wstring cacheKey) {
    core_ = std::move(core);
    workspace_ = workspace;
    host_ = host;
    cacheKey_ = std::move(cacheKey);
    lockKey_ = core_->LockKey();
    AcquireSharedLock(lockKey_, this);
  }
  void FinalRelease() {
    if (edit_.active && host_) {
      std::string why;
      host_->StopEdit(*core_, edit_, false, why);  // an edit never saved is thrown away
    }
    ReleaseLocks(lockKey_, this);
    // cacheKey_ and this pointer identify the cache entry the host dropped.
    if (host_) host_->ForgetDataset(cacheKey_, static_cast<ITable*>(this));
  }

  // ITable (and the same-named IFeatureClass methods)
  HRESULT get_Fields(IFields** fields) override { return core_->FieldsObject().CopyTo(fields); }
  HRESULT FindField(BSTR name, LONG* index) override {
    return Out(index, core_->FindField(BstrToWstring(name)));
  }
  HRESULT get_HasOID(VARIANT_BOOL* has) override { return Out(has, VARIANT_TRUE); }
  HRESULT get_OIDFieldName(BSTR* name) override { return OutText(name, core_->OidName()); }
  HRESULT AddField(IField* field) override {
    if (!field) return E_POINTER;
    // Field changes on an invalidated core fail before reaching it.
    if (!core_->Valid()) return E_DATA_NO_ROW;
    return core_->AddField(ReadFieldSpec(field), this);
  }
  HRESULT DeleteField(IField* field) override {
    if (!field) return E_POINTER;
    if (!core_->Valid()) return E_DATA_NO_ROW;
    Bstr name;
    field->get_Name(&name);
    return core_->DeleteField(name.str(), this);
  }
  // Writes a row of nulls at once so the row has an id from the start. CreateRowBuffer, by
  // contrast, stores nothing.
  HRESULT CreateRow(IRow** row) override {
    if (!row) return E_POINTER;
    *row = nullptr;
    VELK_TRY
    std::int64_t fid = -1;
    auto values = core_->NullValues();
    HRESULT hr = core_->Write(fid, values);
    if (FAILED(hr)) return hr;
    // Puts the new id into the OID slot of the values the row object is given.
    values[0] = Variant(static_cast<LONG>(fid));
    *row = MakeRow(core_, Self(), fid, std::move(values)).Detach();
    return S_OK;
    VELK_CATCH
  }
  HRESULT CreateRowBuffer(IRowBuffer** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = nullptr;
    VELK_TRY
    auto row = MakeRow(core_, Self(), -1, core_->NullValues());
    return row->QueryInterface(IidOf<IRowBuffer>(), reinterpret_cast<void**>(buffer));
    VELK_CATCH
  }
  HRESULT GetRow(LONG oid, IRow** row) override {
    if (!row) return E_POINTER;
    *row = nullptr;
    VELK_TRY
    std::vector<Variant> values;
    // Read with no output spatial reference, unlike cursors, which pass the filter's.
    HRESULT hr = core_->Read(oid, nullptr, values);
    if (FAILED(hr)) return hr;
    *row = MakeRow(core_, Self(), oid, std::move(values)).Detach();
    return S_OK;
    VELK_CATCH
  }
  // Counts the fids Select returns for the filter.
  HRESULT RowCount(IQueryFilter* filter, LONG* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    FidList fids;
    HRESULT hr = core_->Select(filter, fids);
    if (FAILED(hr)) return hr;
    *count = static_cast<LONG>(fids.size());
    return S_OK;
  }
  // A feature class answers these beside its own Search, Update and Insert, each through its
  // interface: the overloads are meant to stand side by side.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
  HRESULT Search(IQueryFilter* filter, VARIANT_BOOL, ICursor** cursor) override {
    return OpenCursor(filter, CursorMode::kSearch, cursor);
  }
  HRESULT Update(IQueryFilter* filter, VARIANT_BOOL, ICursor** cursor) override {
    return OpenCursor(filter, CursorMode::kUpdate, cursor);
  }
  HRESULT Insert(VARIANT_BOOL, ICursor** cursor) override {
    return OpenCursor(nullptr, CursorMode::kInsert, cursor);
  }
#ifdef __clang__
#pragma clang diagnostic pop
#endif
  // Deletes every selected row inside one batch. A row already gone is skipped; any other failure
  // stops the loop and is returned. EndBatch runs either way. For example, fids {1,2,3} with 2
  // already deleted still returns S_OK.
  HRESULT DeleteSearchedRows(IQueryFilter* filter) override {
    FidList fids;
    HRESULT hr = core_->Select(filter, fids);
    if (FAILED(hr)) return hr;
    core_->BeginBatch();
    for (auto fid : fids) {
      hr = core_->DeleteRow(fid);
      if (FAILED(hr) && hr != E_DATA_NO_ROW) break;
      hr = S_OK;
    }
    core_->EndBatch();
    return hr;
  }
  // The selection type, option and workspace arguments are not used; the set is always built from
  // the fids matching the filter.
  HRESULT Select(IQueryFilter* filter, LONG, LONG, IWorkspace*,
                 ISelectionSet** selection) override {
    if (!selection) return E_POINTER;
    *selection = nullptr;
    VELK_TRY
    FidList fids;
    HRESULT hr = core_->Select(filter, fids);
    if (FAILED(hr)) return hr;
    ComObject<SelectionSetObject>* s = nullptr;
    hr = ComObject<SelectionSetObject>::Create(&s);
    if (FAILED(hr)) return hr;
    s->Init(core_, Self(), fids);
    *selection = s;
    return S_OK;
    VELK_CATCH
  }

  // IDataset
  HRESULT get_Name(BSTR* name) override { return OutText(name, core_->Name()); }
  HRESULT get_Type(LONG* type) override {
    return Out(type, core_->HasShape() ? kDatasetFeatureClass : kDatasetTable);
  }
  HRESULT get_Workspace(IWorkspace** workspace) override { return workspace_.CopyTo(workspace); }
  HRESULT get_FullName(IName** name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    VELK_TRY
    *name = host_
                ->DatasetFullName(core_->Name(),
                                  core_->HasShape() ? kDatasetFeatureClass : kDatasetTable)
                .Detach();
    // A host that gives no name turns into E_FAIL.
    return *name ? S_OK : E_FAIL;
    VELK_CATCH
  }
  HRESULT CanDelete(VARIANT_BOOL* can) override {
    // Renaming uses the same test through CanRename.
    return Out(can, ToVariantBool(core_->Valid() && core_->Writable()));
  }
  HRESULT Delete() override {
    if (!core_->Valid()) return E_DATA_NOT_FOUND;
    // Only locks held by other objects block the delete; this object's own shared lock does not.
    if (LockedByOther(lockKey_, this)) return E_DATA_SCHEMA_LOCKED;
    HRESULT hr = host_->DeleteDataset(*core_);
    // A dataset deleted is never found again under its name, even while this object lives.
    if (SUCCEEDED(hr)) host_->ForgetDataset(cacheKey_, static_cast<ITable*>(this));
    return hr;
  }
  HRESULT CanRename(VARIANT_BOOL* can) override { return CanDelete(can); }
  HRESULT Rename(BSTR name) override {
    if (!core_->Valid()) return E_DATA_NOT_FOUND;
    if (LockedByOther(lockKey_, this)) return E_DATA_SCHEMA_LOCKED;
    HRESULT hr = host_->RenameDataset(*core_, BstrToWstring(name));
    if (SUCCEEDED(hr)) NowNamed();
    return hr;
  }

  // IDatasetSwap
  HRESULT StartEdit(ITable** working) override {
    if (!working) return E_POINTER;
    *working = nullptr;
    failure_.clear();
    if (!core_->Valid()) return E_DATA_NOT_FOUND;
    if (edit_.active) return E_FAIL;
    if (!core_->Writable()) {
      failure_ = "the data cannot be written";
      return E_DATA_WRITE_FAILED;
    }
    // The copy replaces the dataset: only one that nobody else has open may be edited.
    const LONG held = CurrentLock(lockKey_, this);
    // Probes for an exclusive lock, which succeeds only when no other object holds one under this
    // key.
    if (!ChangeLock(lockKey_, this, kSchemaLockExclusive)) {
      failure_ = "the data is in use";
      return E_DATA_SCHEMA_LOCKED;
    }
    // Drops back to the previous level: an exclusive lock stays exclusive and anything else
    // returns to shared. For example, a holder at shared probes exclusive, succeeds and goes back
    // to shared.
    ChangeLock(lockKey_, this, held == kSchemaLockExclusive ? held : kSchemaLockShared);
    VELK_TRY
    HRESULT hr = host_->StartEdit(*core_, edit_, failure_);
    if (FAILED(hr)) return hr;
    edit_.active = true;
    // When the host gives no separate working object, the caller edits through this table itself.
    if (!edit_.object)
      return Self()->QueryInterface(IidOf<ITable>(), reinterpret_cast<void**>(working));
    return edit_.object->QueryInterface(IidOf<ITable>(), reinterpret_cast<void**>(working));
    VELK_CATCH
  }
  // The edit is marked inactive before the host call, so even a failed stop leaves no session
  // open.
  HRESULT StopEdit(VARIANT_BOOL save) override {
    failure_.clear();
    if (!edit_.active) return E_FAIL;
    VELK_TRY
    edit_.active = false;
    return host_->StopEdit(*core_, edit_, save != VARIANT_FALSE, failure_);
    VELK_CATCH
  }
  HRESULT TakeName(BSTR name, VARIANT_BOOL replace) override {
    failure_.clear();
    if (!core_->Valid()) return E_DATA_NOT_FOUND;
    if (LockedByOther(lockKey_, this)) return E_DATA_SCHEMA_LOCKED;
    VELK_TRY
    HRESULT hr = host_->TakeName(*core_, BstrToWstring(name), replace != VARIANT_FALSE, failure_);
    if (SUCCEEDED(hr)) NowNamed();
    return hr;
    VELK_CATCH
  }
  HRESULT get_LastFailure(BSTR* text) override {
    // With no failure text of its own, the host's WriteProblem is reported. With neither, the text
    // is empty.
    return OutText(text, velk::FromUtf8(failure_.empty() && host_ ? host_->WriteProblem() : failure_));
  }

  // ISchemaLock
  HRESULT ChangeSchemaLock(LONG kind) override {
    // Only shared and exclusive are accepted.
    if (kind != kSchemaLockShared && kind != kSchemaLockExclusive) return E_INVALIDARG;
    // An invalidated or read-only dataset can never be locked exclusively.
    if (kind == kSchemaLockExclusive && (!core_->Valid() || !core_->Writable()))
      return E_DATA_SCHEMA_LOCKED;
    return ChangeLock(lockKey_, this, kind) ? S_OK : E_DATA_SCHEMA_LOCKED;
  }
  HRESULT get_CurrentSchemaLock(LONG* kind) override {
    return Out(kind, CurrentLock(lockKey_, this));
  }

 protected:
  // Casts through ITable so every row, cursor and selection set gets the same IUnknown identity
  // for this table.
  IUnknown* Self() { return static_cast<ITable*>(this); }
  // The dataset has a new name: the object holds its lock and is found under it.
  void NowNamed() {
    // The lock key follows the core. If the new name gives a new key, the lock moves to it as a
    // shared lock, so an exclusive lock does not carry over.
    if (core_->LockKey() != lockKey_) {
      ReleaseLocks(lockKey_, this);
      lockKey_ = core_->LockKey();
      AcquireSharedLock(lockKey_, this);
    }
    host_->RefileDataset(Self(), core_->Name());
  }
  // Shared by the ICursor and IFeatureCursor overloads. Searching works on read-only data, but
  // update and insert cursors need a writable core.
  template <class I>
  HRESULT OpenCursor(IQueryFilter* filter, CursorMode mode, I** cursor) {
    if (!cursor) return E_POINTER;
    *cursor = nullptr;
    if (!core_->Valid()) return E_DATA_NOT_FOUND;
    if (mode != CursorMode::kSearch && !core_->Writable()) return E_DATA_WRITE_FAILED;
    VELK_TRY
    FidList fids;
    // An insert cursor starts with no fids, so Next has nothing to return.
    if (mode != CursorMode::kInsert) {
      HRESULT hr = core_->Select(filter, fids);
      if (FAILED(hr)) return hr;
    }
    *cursor =
        MakeCursor<I>(core_, Self(), mode, std::move(fids), OutputReference(filter).get()).Detach();
    return S_OK;
    VELK_CATCH
  }

  CorePtr core_;
  ComPtr<IWorkspace> workspace_;
  // Not owned. It is used for edits, names, deletes and cache upkeep, and several methods call it
  // without a null check.
  DatasetHost* host_ = nullptr;
  // Identifies this object's cache entry to the host; it is given to ForgetDataset.
  std::wstring cacheKey_;
  // Taken from the core. NowNamed updates it after a rename.
  std::string lockKey_;
  // Edit session state. active stays true from a successful StartEdit until StopEdit, DatasetGone
  // or FinalRelease.
  DatasetEdit edit_;
  // Text for get_LastFailure. It is cleared at the start of StartEdit, StopEdit and TakeName.
  std::string failure_;
};

class TableObject : public TableBase<TableObject> {};

// Table object for a core with a shape field. It adds feature-typed entry points that each go
// through the matching ITable method.
class FeatureClassObject : public TableBase<FeatureClassObject, IFeatureClass, IGeoDataset> {
 public:
  using TableBase::Insert;
  using TableBase::Search;
  using TableBase::Update;
  HRESULT get_ShapeType(LONG* type) override {
    return Out(type, core_->ShapeType());
  }
  HRESULT get_ShapeFieldName(BSTR* name) override { return OutText(name, core_->ShapeName()); }
  HRESULT get_FeatureType(LONG* type) override { return Out(type, kFeatureTypeSimple); }
  HRESULT CreateFeature(IFeature** feature) override {
    if (!feature) return E_POINTER;
    *feature = nullptr;
    ComPtr<IRow> row;
    // The new row is a FeatureRow because this object's core has a shape field, so the IFeature
    // query below has a row to answer.
    HRESULT hr = CreateRow(row.put());
    if (FAILED(hr)) return hr;
    return row->QueryInterface(IidOf<IFeature>(), reinterpret_cast<void**>(feature));
  }
  HRESULT CreateFeatureBuffer(IFeatureBuffer** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = nullptr;
    ComPtr<IRowBuffer> b;
    HRESULT hr = CreateRowBuffer(b.put());
    if (FAILED(hr)) return hr;
    return b->QueryInterface(IidOf<IFeatureBuffer>(), reinterpret_cast<void**>(buffer));
  }
  HRESULT GetFeature(LONG oid, IFeature** feature) override {
    if (!feature) return E_POINTER;
    *feature = nullptr;
    ComPtr<IRow> row;
    HRESULT hr = GetRow(oid, row.put());
    if (FAILED(hr)) return hr;
    return row->QueryInterface(IidOf<IFeature>(), reinterpret_cast<void**>(feature));
  }
  HRESULT FeatureCount(IQueryFilter* filter, LONG* count) override {
    return RowCount(filter, count);
  }
  HRESULT Search(IQueryFilter* filter, VARIANT_BOOL, IFeatureCursor** cursor) override {
    return OpenCursor(filter, CursorMode::kSearch, cursor);
  }
  HRESULT Update(IQueryFilter* filter, VARIANT_BOOL, IFeatureCursor** cursor) override {
    return OpenCursor(filter, CursorMode::kUpdate, cursor);
  }
  HRESULT Insert(VARIANT_BOOL, IFeatureCursor** cursor) override {
    return OpenCursor(nullptr, CursorMode::kInsert, cursor);
  }

  // IGeoDataset
  HRESULT get_SpatialReference(ISpatialReference** sr) override {
    if (!sr) return E_POINTER;
    *sr = core_->SpatialReference();
    if (*sr) (*sr)->AddRef();
    return S_OK;
  }
  HRESULT get_Extent(IEnvelope** extent) override {
    if (!extent) return E_POINTER;
    *extent = nullptr;
    VELK_TRY
    auto env = NewEnvelope();
    env->put_SpatialReference(core_->SpatialReference());
    OGREnvelope e;
    // The extent of the shapes themselves: a shapefile's header also counts rows stored
    // before they had a shape as lying at the origin.
    if (core_->Valid() && core_->ShapesExtent(e))
      env->PutCoords(e.MinX, e.MinY, e.MaxX, e.MaxY);
    *extent = env.Detach();
    return S_OK;
    VELK_CATCH
  }
};

// ---------------------------------------------------------------- filters

template <class Derived, class Leaf>
class FilterBase : public ComObjectRoot<Derived, Leaf> {
 public:
  // Holds the filter's settings and does no filtering itself; Select reads them through the
  // interface.
  HRESULT get_WhereClause(BSTR* clause) override { return OutText(clause, where_); }
  HRESULT put_WhereClause(BSTR clause) override {
    where_ = BstrToWstring(clause);
    return S_OK;
  }
  HRESULT get_SubFields(BSTR* fields) override { return OutText(fields, subFields_); }
  HRESULT put_SubFields(BSTR fields) override {
    subFields_ = BstrToWstring(fields);
    return S_OK;
  }
  HRESULT get_OutputSpatialReference(ISpatialReference** sr) override {
    return outputSr_.CopyTo(sr);
  }
  HRESULT putref_OutputSpatialReference(ISpatialReference* sr) override {
    outputSr_ = sr;
    return S_OK;
  }

 protected:
  std::wstring where_;
  // Defaults to "*" until put_SubFields replaces it.
  std::wstring subFields_ = L"*";
  ComPtr<ISpatialReference> outputSr_;
};

class QueryFilterObject : public FilterBase<QueryFilterObject, IQueryFilter> {};

class SpatialFilterObject : public FilterBase<SpatialFilterObject, ISpatialFilter> {
 public:
  // Lets a spatial filter be passed where an IQueryFilter is wanted.
  HRESULT QueryExtra(REFIID riid, void** ppv) {
    return Answer<IQueryFilter, ISpatialFilter>(this, riid, ppv) ? S_OK : E_NOINTERFACE;
  }
  HRESULT get_Geometry(IGeometry** g) override { return geometry_.CopyTo(g); }
  HRESULT putref_Geometry(IGeometry* g) override {
    geometry_ = g;
    return S_OK;
  }
  HRESULT get_GeometryField(BSTR* name) override { return OutText(name, field_); }
  HRESULT put_GeometryField(BSTR name) override {
    field_ = BstrToWstring(name);
    return S_OK;
  }
  HRESULT get_SpatialRel(LONG* rel) override {
    return Out(rel, rel_);
  }
  HRESULT put_SpatialRel(LONG rel) override {
    rel_ = rel;
    return S_OK;
  }

 private:
  ComPtr<IGeometry> geometry_;
  std::wstring field_;
  // Defaults to intersects until put_SpatialRel changes it. Any LONG is stored without a check.
  LONG rel_ = kSpatialRelIntersects;
};

}  // namespace

// Builds the table object for a core: a feature class when the core has a shape field, otherwise a
// plain table. Init then takes the shared schema lock.
ComPtr<IUnknown> MakeTableObject(std::shared_ptr<TableCore> core, IWorkspace* workspace,
                                 DatasetHost* host, std::wstring cacheKey) {
  ComPtr<IUnknown> r;
  if (core->HasShape()) {
    ComObject<FeatureClassObject>* t = nullptr;
    Check(ComObject<FeatureClassObject>::Create(&t));
    t->Init(std::move(core), workspace, host, std::move(cacheKey));
    r.Assign(static_cast<ITable*>(t));
    t->Release();
  } else {
    ComObject<TableObject>* t = nullptr;
    Check(ComObject<TableObject>::Create(&t));
    t->Init(std::move(core), workspace, host, std::move(cacheKey));
    r.Assign(static_cast<ITable*>(t));
    t->Release();
  }
  return r;
}

// Gets a selection set bound to table by selecting with no filter and then removing every id it
// returned. Returns null for a null table or a failed Select.
ComPtr<ISelectionSet> EmptySelectionOf(ITable* table) {
  ComPtr<ISelectionSet> s;
  if (!table ||
      FAILED(table->Select(nullptr, kSelectionTypeIDSet, kSelectionOptionNormal, nullptr,
                           s.put())) ||
      !s)
    return nullptr;
  ComPtr<IEnumIDs> ids;
  s->get_IDs(ids.put());
  std::vector<LONG> all;
  // Next is called until it returns anything other than S_OK. All ids are gathered before any
  // Remove runs.
  for (LONG id = -1; ids && ids->Next(&id) == S_OK;) all.push_back(id);
  for (LONG id : all) s->Remove(id);
  return s;
}

// outer is passed through for aggregation, and riid names the interface wanted.
HRESULT CreateQueryFilterObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<QueryFilterObject>(outer, riid, ppv);
}
HRESULT CreateSpatialFilterObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<SpatialFilterObject>(outer, riid, ppv);
}

// Reaches a table's core by creating a row buffer and asking it for IRowData. Returns null when
// the object is not an ITable or its buffer does not answer IRowData.
TableCore* TableCoreOf(IUnknown* table) {
  ComPtr<ITable> t;
  if (!table || FAILED(table->QueryInterface(IidOf<ITable>(), t.put_void())) || !t) return nullptr;
  ComPtr<IRowBuffer> buffer;
  if (FAILED(t->CreateRowBuffer(buffer.put())) || !buffer) return nullptr;
  auto data = buffer.As<IRowData>();
  return data ? data->Core() : nullptr;
}

}  // namespace velk::host

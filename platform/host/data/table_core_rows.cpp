// The table core's rows: a row read into host values, values checked against their fields, and
// values put into a GDAL feature or a dBASE record for the writers (table_writers.h).
#include "platform/host/data/table_core.h"

#include <charconv>
#include <cmath>
#include <functional>

#include <ogrsf_frmts.h>

#include "platform/com/text.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/multipatch_records.h"
#include "platform/host/formats/light_shapefile.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/geometry/geometry_data.h"
#include "platform/host/geometry/geometry_objects.h"
#include "platform/host/geometry/multipatch.h"
#include "platform/host/geometry/spatial_reference_data.h"

namespace velk::host {

namespace {

// Turns a GDAL geometry into a host geometry, or returns null for a null input or a failed
// conversion. FromOgr is asked for the class's own kind only when that kind lies between point and
// polygon; any other kind passes kGeometryNull. The result carries the class's reference and Z/M
// flags, not those of the GDAL geometry.
ComPtr<IGeometry> ShapeFromOgr(const OGRGeometry* g, const TableCore& core) {
  if (!g) return nullptr;
  GeomData d;
  LONG want = core.ShapeType() >= kGeometryPoint && core.ShapeType() <= kGeometryPolygon
                  ? core.ShapeType()
                  : kGeometryNull;
  if (!FromOgr(*g, want, d)) return nullptr;
  d.sr = core.SpatialReference();
  d.zAware = core.HasZ();
  d.mAware = core.HasM();
  return MakeGeometry(std::move(d));
}

}  // namespace

ComPtr<IGeometry> TableCore::ShapeOf(const OGRGeometry& g) const { return ShapeFromOgr(&g, *this); }

// Only a row the writer still holds for this fid forces a Settle, so reading other rows does not
// flush the queue.
HRESULT TableCore::Read(std::int64_t fid, ISpatialReference* outputSr,
                        std::vector<Variant>& values) const {
  // Rows queued for the files are read once there; the others are on file as they are.
  if (writer_ && writer_->Waiting(fid)) const_cast<TableCore*>(this)->Settle();
  if (!layer_) return E_DATA_NO_ROW;
  std::unique_ptr<OGRFeature> f;
  // The error state is reset before each fetch so that, when no feature comes back, the last error
  // type shows whether this GetFeature failed or the row is absent.
  auto fetch = [&] {
    CPLErrorReset();
    f.reset(Quietly([&] { return layer_->GetFeature(fid); }));
  };
  fetch();
  // A row the file cannot give back (cut short, unreadable) is not a missing row.
  if (!f) return CPLGetLastErrorType() >= CE_Failure ? E_DATA_UNREADABLE : E_DATA_NO_ROW;
  // Read light, the row's shape comes from its record; one the host does not read itself is
  // read by GDAL, over the whole shapefile from then on.
  std::unique_ptr<OGRGeometry> lightShape;
  // When shapeRead stays false, the shape comes from the GDAL feature instead of the light
  // reader's record.
  bool shapeRead = false;
  if (light_ && HasShape()) {
    if (light_->ReadShape(fid, lightShape) == LightShapefile::Shape::kRead) {
      shapeRead = true;
    } else {
      // OpenWhole replaces layer_, so the feature fetched from the light view is fetched again
      // from the whole view before its geometry is used.
      const_cast<TableCore*>(this)->OpenWhole();
      if (!layer_) return E_DATA_UNREADABLE;
      fetch();
      if (!f) return CPLGetLastErrorType() >= CE_Failure ? E_DATA_UNREADABLE : E_DATA_NO_ROW;
    }
  }
  // Every value starts null, so unset fields, blobs and dates GDAL cannot split stay null in the
  // output.
  values = NullValues();
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const TableField& tf = fields_[i];
    Variant& v = values[i];
    switch (tf.role) {
      case TableField::Role::kOid: v = Variant(static_cast<LONG>(f->GetFID())); break;
      case TableField::Role::kShape: {
        // Multipatch shapes are read straight from their .shp record by ReadPatch. Other shapes
        // are built from the light record or from GDAL's geometry.
        ComPtr<IGeometry> shape =
            IsPatchFile() ? ReadPatch(fid)
                          : ShapeFromOgr(shapeRead ? lightShape.get() : f->GetGeometryRef(), *this);
        if (shape) {
          // Projection happens only when both references are known; otherwise the shape is
          // returned in the class's reference.
          if (outputSr && SrsOf(outputSr) && SrsOf(sr_.get()))
            shape->Project(outputSr);  // kept as stored on failure
          v = Variant(static_cast<IUnknown*>(shape.get()));
        }
        break;
      }
      case TableField::Role::kAttribute: {
        int k = tf.ogrIndex;
        if (!f->IsFieldSetAndNotNull(k)) break;
        switch (tf.spec.type) {
          case kFieldSmallInteger: v = Variant(static_cast<SHORT>(f->GetFieldAsInteger(k))); break;
          case kFieldInteger: v = Variant(static_cast<LONG>(f->GetFieldAsInteger(k))); break;
          case kFieldSingle: v = Variant(static_cast<float>(f->GetFieldAsDouble(k))); break;
          case kFieldDouble: v = Variant(f->GetFieldAsDouble(k)); break;
          case kFieldDate: {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, tz = 0;
            float s = 0;
            // The time zone GDAL returns is ignored; only the calendar and clock parts reach the
            // DATE value.
            if (f->GetFieldAsDateTime(k, &y, &mo, &d, &h, &mi, &s, &tz)) {
              v.vt = VT_DATE;
              v.date = DateFromParts(y, mo, d, h, mi, s);
            }
            break;
          }
          case kFieldBlob: break;  // not carried in row values here
          default: v = Variant(FromUtf8(f->GetFieldAsString(k))); break;
        }
        break;
      }
    }
  }
  return S_OK;
}

// Checks and converts one value for field index without writing it. Null or empty gives VT_NULL
// for any editable field. A shape must be an interface pointer that answers IGeometry;
// VariantCopyInd also dereferences a by-reference value. Attributes are converted with
// VariantChangeType into the field's type, with text as the fallback.
HRESULT TableCore::Coerce(LONG index, const VARIANT& in, Variant& out) const {
  if (index < 0 || static_cast<std::size_t>(index) >= fields_.size()) return E_INVALIDARG;
  const TableField& tf = fields_[index];
  if (tf.role == TableField::Role::kOid) return E_DATA_FIELD_NOT_EDITABLE;
  VARTYPE vt = in.vt & ~VT_BYREF;
  if (vt == VT_NULL || vt == VT_EMPTY) {
    out = Variant();
    out.vt = VT_NULL;
    return S_OK;
  }
  if (tf.role == TableField::Role::kShape) {
    if (vt != VT_UNKNOWN && vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    Variant copy;
    HRESULT hr = VariantCopyInd(&copy, &in);
    if (FAILED(hr)) return hr;
    if (!QueryAs<IGeometry>(copy.punkVal)) return DISP_E_TYPEMISMATCH;
    out = std::move(copy);
    return S_OK;
  }
  VARTYPE target = VT_BSTR;
  switch (tf.spec.type) {
    case kFieldSmallInteger: target = VT_I2; break;
    case kFieldInteger: target = VT_I4; break;
    case kFieldSingle: target = VT_R4; break;
    case kFieldDouble: target = VT_R8; break;
    case kFieldDate: target = VT_DATE; break;
    case kFieldBlob: return DISP_E_TYPEMISMATCH;
    default: target = VT_BSTR; break;
  }
  Variant converted;
  HRESULT hr = VariantChangeType(&converted, &in, 0, target);
  if (FAILED(hr)) return hr;
  out = std::move(converted);
  return S_OK;
}

namespace {

// The shape as the class stores it: the class's kind, projected into its reference.
HRESULT PrepareShape(const TableCore& core, IUnknown* value, std::unique_ptr<OGRGeometry>& out) {
  // A null pointer or a non-geometry is a type mismatch. An empty shape returns S_OK with out left
  // null, so the feature gets no geometry.
  GeomData* src = DataOf(value);
  if (!src) return DISP_E_TYPEMISMATCH;
  GeomData d = *src;
  if (d.IsEmpty()) return S_OK;
  LONG want = core.ShapeType();
  // Only a point into a multipoint class is retyped; any other kind differing from the class's
  // point-to-polygon kind is refused. For example, a polygon into a polyline class gives
  // E_DATA_GEOMETRY_MISMATCH.
  if (want >= kGeometryPoint && want <= kGeometryPolygon && d.type != want) {
    if (want == kGeometryMultipoint && d.type == kGeometryPoint)
      d.type = kGeometryMultipoint;
    else
      return E_DATA_GEOMETRY_MISMATCH;
  }
  if (SrsOf(d.sr.get()) && SrsOf(core.SpatialReference()) &&
      !SameReference(d.sr.get(), core.SpatialReference())) {
    if (FAILED(ProjectData(d, core.SpatialReference()))) return E_DATA_PROJECTION_FAILED;
  }
  std::unique_ptr<OGRGeometry> g = ToOgr(d);
  if (!g) return S_OK;
  // The stored dimensions follow the class flags, not the value: a Z-aware value in a class
  // without Z loses its Z.
  g->set3D(core.HasZ() ? TRUE : FALSE);
  g->setMeasured(core.HasM() ? TRUE : FALSE);
  OGRwkbGeometryType layerType = core.LayerGeometryType();
  // A layer typed as a collection (for example MultiPolygon) gets a single geometry (a Polygon)
  // promoted by forceTo to the layer's type.
  if (wkbFlatten(layerType) != wkbUnknown &&
      wkbFlatten(layerType) != wkbFlatten(g->getGeometryType()) &&
      OGR_GT_IsSubClassOf(wkbFlatten(layerType), wkbGeometryCollection))
    g.reset(OGRGeometryFactory::forceTo(g.release(), layerType));
  out = std::move(g);
  return S_OK;
}

// dBASE keeps numbers as text of a fixed width: the length of "%.*f", taken without printf.
bool FitsDbaseNumber(double value, int width, int decimals) {
  // A width of zero or less means no fixed width, so any value fits. For example, 123.456 with 2
  // decimals prints as "123.46", six characters: it fits width 6 but not width 5. A to_chars
  // failure on the buffer also counts as not fitting.
  if (width <= 0) return true;
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return r.ec == std::errc() && r.ptr - buf <= width;
}

// A value of a date field as calendar parts.
struct DateParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double second = 0.0;
};
HRESULT DatePartsOf(const VARIANT& v, DateParts& out) {
  Variant n;
  HRESULT hr = VariantChangeType(&n, &v, 0, VT_DATE);
  if (FAILED(hr)) return hr;
  PartsFromDate(n.date, out.year, out.month, out.day, out.hour, out.minute, out.second);
  return S_OK;
}

}  // namespace

// Each write goes through the writer that Writer picks or already holds.
HRESULT TableCore::Write(std::int64_t& fid, const std::vector<Variant>& values) {
  return Writer().Write(fid, values);
}

// The writer is kept until DropWriter, so one chosen inside a batch serves the rest of that batch.
TableWriter& TableCore::Writer() {
  OpenWhole();  // rows are written through GDAL's whole view of the files
  if (!writer_) writer_ = ChooseTableWriter(*this, inBatch_);
  return *writer_;
}

// Finish runs before the writer is released, so its queued work is completed rather than dropped.
void TableCore::DropWriter() {
  if (!writer_) return;
  writer_->Finish();
  writer_.reset();
}

HRESULT TableCore::CheckWritable() const {
  if (!layer_) return E_DATA_NO_ROW;
  if (!Writable()) return E_DATA_WRITE_FAILED;
  return S_OK;
}

// Builds a GDAL feature from row values; a fid below zero leaves the FID unset, as for a new row.
// Values past the shorter of fields and values are ignored. A multipatch is not put in the
// feature: it is copied, projected and handed back through patch and withPatch. A null or empty
// shape leaves the feature's geometry unset.
HRESULT TableCore::FillFeature(std::int64_t fid, const std::vector<Variant>& values, OGRFeature& f,
                               GeomData& patch, bool& withPatch) {
  if (fid >= 0) f.SetFID(fid);
  // A multipatch goes into its record after GDAL wrote the row without it.
  for (std::size_t i = 0; i < fields_.size() && i < values.size(); ++i) {
    const TableField& tf = fields_[i];
    const Variant& v = values[i];
    bool isNull = v.vt == VT_NULL || v.vt == VT_EMPTY;
    if (tf.role == TableField::Role::kOid) continue;
    if (tf.role == TableField::Role::kShape && IsPatchFile()) {
      if (isNull) continue;
      const GeomData* d = DataOf(v.punkVal);
      if (!d) return DISP_E_TYPEMISMATCH;
      if (d->IsEmpty()) continue;
      if (d->type != kGeometryMultiPatch) return E_DATA_GEOMETRY_MISMATCH;
      patch = *d;
      if (SrsOf(patch.sr.get()) && SrsOf(sr_.get()) && !SameReference(patch.sr.get(), sr_.get()))
        if (FAILED(ProjectData(patch, sr_.get()))) return E_DATA_PROJECTION_FAILED;
      withPatch = true;
      continue;
    }
    if (tf.role == TableField::Role::kShape) {
      if (isNull) continue;
      std::unique_ptr<OGRGeometry> g;
      HRESULT hr = PrepareShape(*this, v.punkVal, g);
      if (FAILED(hr)) return hr;
      if (g) f.SetGeometryDirectly(g.release());
      continue;
    }
    int k = tf.ogrIndex;
    if (isNull) {
      f.SetFieldNull(k);
      continue;
    }
    // The layer's field definition supplies the dBASE width and precision that the checks below
    // compare against.
    OGRFieldDefn* fd = layer_->GetLayerDefn()->GetFieldDefn(k);
    switch (tf.spec.type) {
      case kFieldSmallInteger:
      case kFieldInteger: {
        Variant n;
        HRESULT hr = VariantChangeType(&n, &v, 0, VT_I4);
        if (FAILED(hr)) return hr;
        // Integers are checked only in dBASE, as text with no decimals. For example, 123456 in a
        // field of width 5 prints six characters and gives E_DATA_VALUE_TOO_LONG.
        if (dbase_ && !FitsDbaseNumber(n.lVal, fd->GetWidth(), 0)) return E_DATA_VALUE_TOO_LONG;
        f.SetField(k, static_cast<int>(n.lVal));
        break;
      }
      case kFieldSingle:
      case kFieldDouble: {
        Variant n;
        HRESULT hr = VariantChangeType(&n, &v, 0, VT_R8);
        if (FAILED(hr)) return hr;
        // Infinity and NaN are refused in every format, not only dBASE.
        if (!std::isfinite(n.dblVal)) return E_DATA_VALUE_TOO_LONG;
        if (dbase_ && fd->GetWidth() > 0 &&
            !FitsDbaseNumber(n.dblVal, fd->GetWidth(), fd->GetPrecision()))
          return E_DATA_VALUE_TOO_LONG;
        f.SetField(k, n.dblVal);
        break;
      }
      case kFieldDate: {
        DateParts t;
        HRESULT hr = DatePartsOf(v, t);
        if (FAILED(hr)) return hr;
        // The time zone flag 0 stores the date with no known zone.
        f.SetField(k, t.year, t.month, t.day, t.hour, t.minute, static_cast<float>(t.second), 0);
        break;
      }
      case kFieldBlob: return DISP_E_TYPEMISMATCH;
      default: {
        Variant t;
        HRESULT hr = VariantChangeType(&t, &v, 0, VT_BSTR);
        if (FAILED(hr)) return hr;
        std::string text = ToUtf8(BstrToWstring(t.bstrVal));
        // The width is compared with the UTF-8 byte count, so "é" uses two of the field's places.
        if (fd->GetWidth() > 0 && static_cast<int>(text.size()) > fd->GetWidth())
          return E_DATA_VALUE_TOO_LONG;
        f.SetField(k, text.c_str());
        break;
      }
    }
  }
  return S_OK;
}

// A first new row without a shape in a dBASE-backed class that has shapes sets extentSuspect_. The
// check runs only while the flag is clear and is made before the row is created.
HRESULT TableCore::WriteFeature(std::int64_t fid, OGRFeature& f) {
  if (dbase_ && fid < 0 && HasShape() && !f.GetGeometryRef() && !extentSuspect_ &&
      !IsPatchFile()) {
    extentSuspect_ = layer_->GetFeatureCount(FALSE) == 0;  // the first row, and without a shape
  }
  // Every new row marks the dBASE end dirty, so Sync writes the end mark again after GDAL's
  // writes.
  if (fid < 0) dbaseEndDirty_ = true;
  const OGRErr err =
      Quietly([&] { return fid >= 0 ? layer_->SetFeature(&f) : layer_->CreateFeature(&f); });
  if (err == OGRERR_NON_EXISTING_FEATURE) return E_DATA_NO_ROW;
  if (err != OGRERR_NONE) return E_DATA_WRITE_FAILED;
  return S_OK;
}

// Outside a batch each row is put on file at once; inside one, Sync waits for EndBatch or
// CommitBatch.
void TableCore::EndRow() {
  if (!inBatch_) Sync();
}

// Multipatch rows are written and read only in dBASE-backed classes.
bool TableCore::IsPatchFile() const { return dbase_ && shapeType_ == kGeometryMultiPatch; }

// GDAL's dataset is closed and layer_ cleared before write runs, so GDAL holds none of the files
// while they change. A failed reopen clears fields_ and reports failure even when the write itself
// succeeded.
HRESULT TableCore::WriteFilesPastGdal(const std::function<bool()>& write, bool thenLight) {
  source_->Close();
  layer_ = nullptr;
  const bool written = write();
  if (!OpenAgain(thenLight)) {
    fields_.clear();
    return E_DATA_WRITE_FAILED;
  }
  return written ? S_OK : E_DATA_WRITE_FAILED;
}

// The multipatch is read from the dataset's .shp and .shx files and given the class's reference. A
// missing dataset or an unreadable record yields null.
ComPtr<IGeometry> TableCore::ReadPatch(std::int64_t fid) const {
  GDALDataset* ds = source_ ? source_->get() : nullptr;
  if (!ds) return nullptr;
  GeomData d;
  if (!ReadMultipatchRecord(FileWithExtension(ds, ".shp"), FileWithExtension(ds, ".shx"),
                            static_cast<long>(fid), d))
    return nullptr;
  d.sr = sr_;
  return MakeGeometry(std::move(d));
}

HRESULT TableCore::DeleteRow(std::int64_t fid) {
  // The writer is stopped before the delete, ahead of OpenWhole and the deletion through the
  // layer.
  if (writer_) writer_->Stop();
  OpenWhole();
  if (!layer_) return E_DATA_NO_ROW;
  if (!Writable()) return E_DATA_WRITE_FAILED;
  const OGRErr err = Quietly([&] { return layer_->DeleteFeature(fid); });
  if (err == OGRERR_NON_EXISTING_FEATURE) return E_DATA_NO_ROW;
  if (err != OGRERR_NONE) return E_DATA_WRITE_FAILED;
  if (!inBatch_) Sync();
  return S_OK;
}

// Returns the row's non-empty shape or null. isShape turns false only for a non-null value that is
// not a geometry. A missing shape field, an out-of-range index, a null value or an empty shape
// return null with isShape true.
const GeomData* TableCore::RowShape(const std::vector<Variant>& values, bool& isShape) const {
  isShape = true;
  if (shapeIndex_ < 0 || static_cast<std::size_t>(shapeIndex_) >= values.size()) return nullptr;
  const Variant& v = values[static_cast<std::size_t>(shapeIndex_)];
  if (v.vt == VT_NULL || v.vt == VT_EMPTY) return nullptr;
  const GeomData* d = v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH ? DataOf(v.punkVal) : nullptr;
  isShape = d != nullptr;
  return d && !d->IsEmpty() ? d : nullptr;
}

HRESULT TableCore::FillDbaseRecord(const std::vector<Variant>& values, const std::string& encoding,
                                   DbaseRecord& record) const {
  // Stops at the first field that does not return S_OK, so an S_FALSE from FillDbaseField ends the
  // fill just as an error does.
  for (std::size_t i = 0; i < fields_.size() && i < values.size(); ++i)
    if (HRESULT hr = FillDbaseField(static_cast<LONG>(i), values[i], encoding, record); hr != S_OK)
      return hr;
  return S_OK;
}

HRESULT TableCore::FillDbaseField(LONG index, const VARIANT& v, const std::string& encoding,
                                  DbaseRecord& record) const {
  const TableField& tf = fields_[static_cast<std::size_t>(index)];
  // OID and shape fields and null values leave the record's field as it was.
  if (tf.role != TableField::Role::kAttribute || v.vt == VT_NULL || v.vt == VT_EMPTY) return S_OK;
  const int k = tf.ogrIndex;
  switch (tf.spec.type) {
    case kFieldSmallInteger:
    case kFieldInteger: {
      Variant n;
      HRESULT hr = VariantChangeType(&n, &v, 0, VT_I4);
      if (FAILED(hr)) return hr;
      if (!record.SetNumber(k, n.lVal)) return E_DATA_VALUE_TOO_LONG;
      return S_OK;
    }
    case kFieldSingle:
    case kFieldDouble: {
      Variant n;
      HRESULT hr = VariantChangeType(&n, &v, 0, VT_R8);
      if (FAILED(hr)) return hr;
      if (!std::isfinite(n.dblVal) || !record.SetNumber(k, n.dblVal)) return E_DATA_VALUE_TOO_LONG;
      return S_OK;
    }
    case kFieldDate: {
      DateParts t;
      HRESULT hr = DatePartsOf(v, t);
      if (FAILED(hr)) return hr;
      // Only the calendar date is stored; a date the record refuses gives S_FALSE rather than an
      // error code.
      return record.SetDate(k, t.year, t.month, t.day) ? S_OK : S_FALSE;
    }
    case kFieldString: {
      std::string text;
      if (v.vt == VT_BSTR) {
        // A BSTR is read with its own length, and a null BSTR reads as empty text.
        text = ToUtf8(std::wstring_view(v.bstrVal ? v.bstrVal : L"", SysStringLen(v.bstrVal)));
      } else {
        Variant t;
        HRESULT hr = VariantChangeType(&t, &v, 0, VT_BSTR);
        if (FAILED(hr)) return hr;
        text = ToUtf8(BstrToWstring(t.bstrVal));
      }
      const DbaseField& field = record.Fields()[static_cast<std::size_t>(k)];
      // The width is checked on the UTF-8 text, before any recoding to the file's encoding.
      if (static_cast<int>(text.size()) > field.width) return E_DATA_VALUE_TOO_LONG;
      if (!encoding.empty() && !EQUAL(encoding.c_str(), CPL_ENC_UTF8)) {
        // The driver's own recoding, as it writes the text.
        char* encoded =
            Quietly([&] { return CPLRecode(text.c_str(), CPL_ENC_UTF8, encoding.c_str()); });
        // A recoding that returns null leaves empty text to be stored.
        text = encoded ? encoded : "";
        CPLFree(encoded);
      }
      // Text over kDbaseMaxTextLength or refused by the record gives S_FALSE. The default case
      // returns S_FALSE for any other field type.
      if (text.size() > static_cast<std::size_t>(kDbaseMaxTextLength) || !record.SetText(k, text))
        return S_FALSE;
      return S_OK;
    }
    default: return S_FALSE;
  }
}

}  // namespace velk::host

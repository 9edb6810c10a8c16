// The table core's opening and description: a dataset opened through GDAL or a shapefile read
// light (GDAL opens it whole when first needed), its fields as the host shows them, and the
// table bound again to other files. Rows are in table_core_rows.cpp, queries in
// table_core_query.cpp, field changes in table_core_fields.cpp, batches in table_core_batches.cpp.
#include "platform/host/data/table_core.h"

#include <functional>

#include <unistd.h>

#include <ogrsf_frmts.h>

#include "platform/com/text.h"
#include "platform/host/data/data_errors.h"
#include "platform/host/data/multipatch_records.h"
#include "platform/host/formats/dataset_files.h"
#include "platform/host/formats/light_shapefile.h"
#include "platform/host/formats/quiet_gdal.h"
#include "platform/host/geometry/spatial_reference_data.h"

namespace velk::host {

// Scans GDAL's file list and keeps the last entry whose final four characters match ext in any
// case; the name must be longer than four characters. The list is freed here.
std::string FileWithExtension(GDALDataset* ds, const char* ext) {
  std::string found;
  if (char** list = ds->GetFileList()) {
    for (char** f = list; *f; ++f) {
      std::string name = *f;
      if (name.size() > 4 && EQUAL(name.c_str() + name.size() - 4, ext)) found = name;
    }
    CSLDestroy(list);
  }
  return found;
}

// Reload runs in the constructor so that the fields, the shape description and the OID name exist
// before any other call.
TableCore::TableCore(DatasetPtr source, OGRLayer* layer, std::wstring name, std::string lockKey,
                     bool dbase)
    : source_(std::move(source)),
      layer_(layer),
      name_(std::move(name)),
      lockKey_(std::move(lockKey)),
      dbase_(dbase) {
  Reload();
}

namespace {

// Case-insensitive suffix test, so "ROADS.SHP" counts.
bool IsShapefilePath(const std::string& path) {
  return path.size() > 4 && EQUAL(path.c_str() + path.size() - 4, ".shp");
}

// The handle of a shapefile read light: GDAL opens it when it is first needed whole. Writable
// as GDAL would open it: when each of its three files can be written.
DatasetPtr LightHandle(const LightShapefile& light, const std::string& path) {
  // Only the .shp, .shx and .dbf parts decide whether the handle is writable; a single unwritable
  // part makes it read-only.
  bool writable = true;
  for (const std::string& f : light.Files())
    if (ExtensionOf(f) == "shp" || ExtensionOf(f) == "shx" || ExtensionOf(f) == "dbf")
      writable = writable && access(f.c_str(), W_OK) == 0;
  // The handle carries the path but no GDAL dataset yet; OpenWhole later opens it through the
  // handle's Reopen.
  return std::make_shared<GdalDatasetHandle>(nullptr, path, writable);
}

}  // namespace

// layer_ reads the light parameter before light_ takes it over, which the order of the members
// guarantees; light must not be null.
TableCore::TableCore(DatasetPtr source, std::unique_ptr<LightShapefile> light, std::wstring name,
                     std::string lockKey)
    : source_(std::move(source)),
      layer_(light->Attributes()),
      name_(std::move(name)),
      lockKey_(std::move(lockKey)),
      dbase_(true),
      light_(std::move(light)) {
  Reload();
}

std::shared_ptr<TableCore> OpenTableFile(const std::string& path, std::wstring name,
                                         std::string lockKey) {
  // A part that is a pipe would block the readers for ever.
  if (!WhyNotPlainFiles(path).empty()) return nullptr;
  // A shapefile that the light reader opens skips GDAL; when it cannot be opened light, it falls
  // through to GDAL like any other file.
  if (IsShapefilePath(path))
    if (auto light = LightShapefile::Open(path)) {
      DatasetPtr handle = LightHandle(*light, path);
      return std::make_shared<TableCore>(handle, std::move(light), std::move(name),
                                         std::move(lockKey));
    }
  DatasetPtr ds;
  // Only the first layer is used, and a dataset without layers yields null just as a failed open
  // does.
  if (OpenGdalDataset(path, DataKind::kVector, ds) != OpenResult::kOk ||
      ds->get()->GetLayerCount() < 1)
    return nullptr;
  return std::make_shared<TableCore>(ds, ds->get()->GetLayer(0), std::move(name),
                                     std::move(lockKey), true);
}

// Settles first so that waiting rows reach the files before the light reader lets go of them; does
// nothing when the table is already whole.
void TableCore::OpenWhole() {
  if (!light_) return;
  Settle();
  light_.reset();
  layer_ = nullptr;
  // The same files through GDAL: the fields and shape description stay as they were read.
  // When GDAL cannot open them (a damaged index), the dataset is gone for this table, as if it
  // could not have been opened at all.
  if (source_ && source_->Reopen() && source_->get()->GetLayerCount() >= 1)
    layer_ = source_->get()->GetLayer(0);
  else
    source_.reset();
}

bool TableCore::OpenAgain(bool light) {
  light_.reset();
  layer_ = nullptr;
  // The light path is taken only for dBASE-backed .shp sources, and the handle's GDAL dataset is
  // closed so that the light reader alone holds the files.
  if (light && dbase_ && source_ && IsShapefilePath(source_->path()))
    if (auto opened = LightShapefile::Open(source_->path())) {
      source_->Close();
      light_ = std::move(opened);
      layer_ = light_->Attributes();
      Reload();
      return true;
    }
  // Otherwise GDAL opens the files again; when it cannot, the core is left without a layer and
  // Valid turns false.
  if (!source_ || !source_->Reopen() || source_->get()->GetLayerCount() < 1) return false;
  layer_ = source_->get()->GetLayer(0);
  Reload();
  return true;
}

std::vector<std::string> TableCore::Files() const {
  if (light_) return light_->Files();
  std::vector<std::string> files;
  // A closed or absent dataset lists no files.
  if (!source_ || !source_->get()) return files;
  if (char** list = source_->get()->GetFileList()) {
    for (char** f = list; *f; ++f) files.emplace_back(*f);
    CSLDestroy(list);
  }
  return files;
}

bool TableCore::ShapesExtent(OGREnvelope& out) {
  Settle();
  // Read light, the extent is merged from each row's own shape, and rows with an empty shape or
  // none are skipped.
  if (light_ && HasShape()) {
    // Every row's shape, read light; a record the host does not read sends it to GDAL.
    OGREnvelope env;
    bool any = false, whole = true;
    // Reading is reset before and after the scan, so it starts at the first row and later readers
    // also start there.
    layer_->ResetReading();
    {
      const QuietGdalErrors quiet;
      while (OGRFeature* raw = layer_->GetNextFeature()) {
        std::unique_ptr<OGRFeature> f(raw);
        std::unique_ptr<OGRGeometry> g;
        // The first record the light reader cannot read abandons the scan; the table is then
        // opened whole and GDAL computes the extent.
        if (light_->ReadShape(f->GetFID(), g) != LightShapefile::Shape::kRead) {
          whole = false;
          break;
        }
        if (!g || g->IsEmpty()) continue;
        OGREnvelope e;
        g->getEnvelope(&e);
        if (any) {
          env.Merge(e);
        } else {
          env = e;
          any = true;
        }
      }
    }
    layer_->ResetReading();
    if (whole) {
      // A light scan that finds no shapes returns false and leaves out untouched.
      if (any) out = env;
      return any;
    }
    OpenWhole();
  }
  // The qualified call runs OGRLayer's base GetExtent with force on, not the driver's override.
  return layer_ && layer_->OGRLayer::GetExtent(&out, TRUE) == OGRERR_NONE;
}

TableCore::~TableCore() {
  // The batch is ended and the extent repaired while source_ and the writer still exist; the
  // members are destroyed only after the body.
  EndBatch();
  RepairExtent();
}

void TableCore::RepairExtent() {
  Settle();
  // Only a suspect extent on a writable dataset is repaired, and because the repair needs GDAL a
  // light reader is opened whole first.
  if (!extentSuspect_ || !Writable()) return;
  OpenWhole();
  if (!layer_) return;
  OGREnvelope e;
  // While the layer still has no shape the extent stays suspect, and the repair is tried again
  // later.
  if (layer_->OGRLayer::GetExtent(&e, TRUE) != OGRERR_NONE) return;  // still no shape
  std::string sql = "RECOMPUTE EXTENT ON " + std::string(layer_->GetName());
  // Uses the GDAL shapefile driver's SQL command that recomputes the header extent from the
  // shapes.
  Quietly([&] { source_->get()->ExecuteSQL(sql.c_str(), nullptr, nullptr); });
  extentSuspect_ = false;
}

void TableCore::Reload() {
  if (writer_) writer_->Release();
  fields_.clear();
  // Rebuilds from scratch, so the order is always the OID field, then the shape field when there
  // is one, then the attributes.
  shapeIndex_ = -1;
  if (!layer_) return;
  if (light_)
    dbaseFile_ = light_->DbfPath();
  else
    dbaseFile_ = dbase_ && source_ && source_->get() ? FileWithExtension(source_->get(), ".dbf")
                                                     : std::string();
  OGRFeatureDefn* defn = layer_->GetLayerDefn();
  // Read light, the shapes are described apart from the rows.
  OGRLayer* described = light_ ? light_->Shapes() : layer_;
  const char* fidColumn = layer_->GetFIDColumn();
  // When GDAL gives no FID column name, the OID field is called FID.
  oidName_ = fidColumn && *fidColumn ? FromUtf8(fidColumn) : L"FID";
  TableField oid;
  oid.role = TableField::Role::kOid;
  oid.spec.name = oidName_;
  oid.spec.type = kFieldOID;
  oid.spec.length = 4;
  oid.spec.nullable = false;
  fields_.push_back(oid);

  OGRwkbGeometryType gtype = described->GetGeomType();
  // A shape field needs both a geometry type and a geometry field; otherwise the table has no
  // shape and shapeIndex_ stays -1.
  if (gtype != wkbNone && described->GetLayerDefn()->GetGeomFieldCount() > 0) {
    const char* gcol = described->GetGeometryColumn();
    shapeName_ = gcol && *gcol ? FromUtf8(gcol) : L"Shape";
    shapeType_ = ShapeTypeOf(gtype);
    hasZ_ = OGR_GT_HasZ(gtype) != 0;
    hasM_ = OGR_GT_HasM(gtype) != 0;
    // GDAL reports a multipatch shapefile as of any kind; its header tells.
    if (dbase_ && shapeType_ == kGeometryAny && source_ && source_->get() &&
        ShapefileHeaderType(FileWithExtension(source_->get(), ".shp")) == kShpMultiPatch) {
      shapeType_ = kGeometryMultiPatch;
      hasZ_ = hasM_ = true;
    }
    sr_ = WrapSrs(described->GetSpatialRef());
    TableField shape;
    shape.role = TableField::Role::kShape;
    shape.spec.name = shapeName_;
    shape.spec.type = kFieldGeometry;
    shape.spec.geometryType = shapeType_;
    shape.spec.hasZ = hasZ_;
    shape.spec.hasM = hasM_;
    shape.spec.sr = sr_;
    // This is index 1, since only the OID field precedes it.
    shapeIndex_ = static_cast<LONG>(fields_.size());
    fields_.push_back(shape);
  } else {
    shapeType_ = kGeometryNull;
  }

  for (int i = 0; i < defn->GetFieldCount(); ++i) {
    OGRFieldDefn* fd = defn->GetFieldDefn(i);
    TableField f;
    // ogrIndex keeps the GDAL field position; host indexes are one or two higher because of the
    // OID and shape fields.
    f.ogrIndex = i;
    f.spec.name = FromUtf8(fd->GetNameRef());
    f.spec.nullable = fd->IsNullable() != 0;
    switch (fd->GetType()) {
      case OFTInteger:
        // The Int16 subtype becomes a 2-byte small integer and anything else a 4-byte integer; the
        // GDAL width goes into precision.
        f.spec.type = fd->GetSubType() == OFSTInt16 ? kFieldSmallInteger : kFieldInteger;
        f.spec.length = f.spec.type == kFieldSmallInteger ? 2 : 4;
        f.spec.precision = fd->GetWidth();
        break;
      case OFTInteger64:
        f.spec.type = kFieldDouble;  // wider than the host's 32-bit integers
        f.spec.length = 8;
        f.spec.precision = fd->GetWidth();
        break;
      case OFTReal:
        f.spec.type = fd->GetSubType() == OFSTFloat32 ? kFieldSingle : kFieldDouble;
        f.spec.length = f.spec.type == kFieldSingle ? 4 : 8;
        f.spec.precision = fd->GetWidth();
        f.spec.scale = fd->GetPrecision();
        break;
      case OFTDate:
      case OFTDateTime:
      case OFTTime:
        f.spec.type = kFieldDate;
        f.spec.length = 8;
        break;
      case OFTBinary: f.spec.type = kFieldBlob; break;
      default:
        f.spec.type = kFieldString;
        // A width of zero or less gives length 0.
        f.spec.length = fd->GetWidth() > 0 ? fd->GetWidth() : 0;
        break;
    }
    fields_.push_back(f);
  }
  // The IFields object is rebuilt from the final list, so it matches fields_ index for index.
  std::vector<FieldSpec> specs;
  for (const auto& f : fields_) specs.push_back(f.spec);
  fieldsObject_ = MakeFields(specs);
}

// Returns the index in host order (0 is the OID field) or -1; names are compared through
// SameFieldName, and the first match wins.
LONG TableCore::FindField(std::wstring_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (SameFieldName(fields_[i].spec.name, name)) return static_cast<LONG>(i);
  return -1;
}

std::vector<Variant> TableCore::NullValues() const {
  std::vector<Variant> v(fields_.size());
  // One VT_NULL for each field, the OID and shape fields included.
  for (auto& x : v) x.vt = VT_NULL;
  return v;
}

void TableCore::Invalidate() {
  // Order matters: waiting rows are settled and the batch ended before the writer is dropped and
  // the extent repaired, all while source_ still exists. Only then is everything let go, so Valid
  // turns false.
  if (writer_) writer_->Release();
  Settle();
  EndBatch();
  DropWriter();
  RepairExtent();
  light_.reset();
  layer_ = nullptr;
  fields_.clear();
  source_.reset();
}

// The caller supplies the layer, and the writer is settled before the old light reader is dropped.
void TableCore::Rebind(DatasetPtr source, OGRLayer* layer, std::wstring name, std::string lockKey) {
  if (writer_) writer_->Release();
  Settle();
  light_.reset();
  source_ = std::move(source);
  name_ = std::move(name);
  layer_ = layer;
  lockKey_ = std::move(lockKey);
  Reload();
}

bool TableCore::RebindFile(const std::string& path, std::wstring name, std::string lockKey) {
  if (writer_) writer_->Release();
  Settle();
  std::unique_ptr<LightShapefile> light;
  // A shapefile that the light reader opens gets a new handle that is not yet open; anything else
  // goes through GDAL.
  if (IsShapefilePath(path)) light = LightShapefile::Open(path);
  if (light) {
    source_ = LightHandle(*light, path);
    light_ = std::move(light);
    layer_ = light_->Attributes();
  } else {
    DatasetPtr ds;
    // On failure nothing changes beyond the settled writer: the old source, name and layer remain.
    if (OpenGdalDataset(path, DataKind::kVector, ds) != OpenResult::kOk ||
        ds->get()->GetLayerCount() < 1)
      return false;
    light_.reset();
    source_ = std::move(ds);
    layer_ = source_->get()->GetLayer(0);
  }
  name_ = std::move(name);
  lockKey_ = std::move(lockKey);
  Reload();
  return true;
}

void TableCore::Settle() {
  // Finishing the writer is how waiting rows reach the files, so this runs before any read or
  // reopen of the layer.
  if (writer_) writer_->Finish();
}

OGRwkbGeometryType TableCore::LayerGeometryType() const {
  // Read light, the geometry type comes from the light reader's shapes layer, because layer_ then
  // holds only the attributes.
  return (light_ ? light_->Shapes() : layer_)->GetGeomType();
}

}  // namespace velk::host

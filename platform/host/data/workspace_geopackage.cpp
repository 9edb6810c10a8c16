// GeoPackage workspaces, standing in for the host's database kinds.
#include "platform/host/data/workspace_internal.h"

#include "platform/com/out_param.h"
#include "platform/com/plain_text.h"
#include "platform/host/data/raster_collection.h"
#include "platform/host/data/raster_storage.h"

namespace velk::host {

namespace {
using namespace workspace_detail;

// A GeoPackage file standing in for the host's database kinds.
class DatabaseWorkspace : public LayerWorkspace<DatabaseWorkspace, IRasterWorkspaceEx> {
  // The base template is a friend so it can reach this class's private members.
  friend class LayerWorkspace<DatabaseWorkspace, IRasterWorkspaceEx>;

 public:
  // Checks run in order: rasters must be a raster collection, options empty or missing, keyword
  // empty or "DEFAULTS", and the name valid and not taken by a layer. The mosaic is then written
  // as a GPKG raster table and opened back through OpenRasterDataset.
  HRESULT CreateRasterDataset(BSTR name, IUnknown* rasters, IUnknown* storage, BSTR keyword,
                              IUnknown*, VARIANT* options, IRasterDataset** dataset) override {
    if (!dataset) return E_POINTER;
    *dataset = nullptr;
    auto collection = QueryAs<IRasterCollection>(rasters);
    if (!collection) return E_INVALIDARG;
    if (options && options->vt != VT_EMPTY && options->vt != VT_ERROR) return E_INVALIDARG;
    const std::wstring k = BstrToWstring(keyword);
    if (!k.empty() && k != L"DEFAULTS") return E_INVALIDARG;
    const std::wstring table = BstrToWstring(name);
    if (!ValidDatabaseDatasetName(table)) return E_DATA_INVALID_NAME;
    if (LayerIndex(table) >= 0) return E_DATA_EXISTS;
    VELK_TRY
    analysis::MosaicOptions o;
    o.format = "GPKG";
    o.table = ToUtf8(table);
    o.storage = StorageOf(storage);
    VARIANT_BOOL replace = VARIANT_FALSE;
    // Replace stays false when the collection has no mosaic properties.
    if (auto props = collection.As<IRasterMosaicProps>()) props->get_Replace(&replace);
    // An existing raster table of that name blocks the write only when not replacing.
    if (!replace && analysis::GeoPackageHasRaster(path_, o.table)) return E_DATA_EXISTS;
    std::string why;
    HRESULT hr = WriteCollectionMosaic(collection.get(), path_, o, &why);
    if (FAILED(hr)) return hr;
    return OpenRasterDataset(name, dataset);
    VELK_CATCH
  }
  HRESULT OpenRasterDataset(BSTR name, IRasterDataset** dataset) override {
    if (!dataset) return E_POINTER;
    *dataset = nullptr;
    const std::string table = ToUtf8(BstrToWstring(name));
    if (table.empty() || !analysis::GeoPackageHasRaster(path_, table)) return E_DATA_NOT_FOUND;
    // GDAL's GeoPackage subdataset form, e.g. "GPKG:/d/a.gpkg:dem".
    return OpenRasterFile("GPKG:" + path_ + ":" + table, this, dataset);
  }
  HRESULT DeleteRasterDataset(BSTR name) override {
    const std::string table = ToUtf8(BstrToWstring(name));
    // S_FALSE when there is no such raster table. A deletion that returns a non-empty text has
    // failed.
    if (!analysis::GeoPackageHasRaster(path_, table)) return S_FALSE;
    return analysis::DeleteGeoPackageRaster(path_, table).empty() ? S_OK : E_DATA_WRITE_FAILED;
  }

  void Init(std::string path, DatasetPtr db) {
    InitBase(FactoryKind::kDatabase, std::move(path));
    db_ = std::move(db);
  }

  // Every layer is listed, as a table when it has no geometry type and as a feature class
  // otherwise. The list is sorted by name, then type; with no open dataset it is empty.
  std::vector<std::pair<std::wstring, LONG>> List() const {
    std::vector<std::pair<std::wstring, LONG>> out;
    GDALDataset* ds = db_->get();
    for (int i = 0; ds && i < ds->GetLayerCount(); ++i) {
      OGRLayer* l = ds->GetLayer(i);
      out.emplace_back(FromUtf8(l->GetName()),
                       l->GetGeomType() == wkbNone ? kDatasetTable : kDatasetFeatureClass);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  HRESULT OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) override;
  HRESULT CreateTable(BSTR name, IFields* fields, const GUID*, const GUID*, BSTR,
                      ITable** table) override {
    if (!table) return E_POINTER;
    *table = nullptr;
    ComPtr<IUnknown> obj;
    HRESULT hr = CreateLayer(BstrToWstring(name), fields, false, L"", obj);
    return FAILED(hr) ? hr : HandOut(obj, table, E_FAIL);
  }
  HRESULT CreateFeatureClass(BSTR name, IFields* fields, const GUID*, const GUID*, LONG,
                             BSTR shapeFieldName, BSTR, IFeatureClass** fc) override {
    if (!fc) return E_POINTER;
    *fc = nullptr;
    ComPtr<IUnknown> obj;
    HRESULT hr = CreateLayer(BstrToWstring(name), fields, true, BstrToWstring(shapeFieldName), obj);
    return FAILED(hr) ? hr : HandOut(obj, fc, E_FAIL);
  }

  // The layer is found by name ignoring case. The core is invalidated only after the layer is
  // gone.
  HRESULT DeleteDataset(TableCore& core) override {
    if (!db_->writable()) return E_DATA_WRITE_FAILED;
    int index = LayerIndex(core.Name());
    if (index < 0) return E_DATA_NOT_FOUND;
    const QuietGdalErrors quiet;
    if (db_->get()->DeleteLayer(index) != OGRERR_NONE) return E_DATA_WRITE_FAILED;
    core.Invalidate();
    return S_OK;
  }
  // The core is rebound to the same source and layer under the new name and its lock key.
  HRESULT RenameDataset(TableCore& core, const std::wstring& newName) override {
    if (!ValidDatabaseDatasetName(newName)) return E_DATA_INVALID_NAME;
    if (LayerIndex(newName) >= 0) return E_DATA_EXISTS;
    if (!db_->writable() || !core.SettledLayer()->TestCapability(OLCRename)) return E_DATA_WRITE_FAILED;
    const QuietGdalErrors quiet;
    if (core.SettledLayer()->Rename(ToUtf8(newName).c_str()) != OGRERR_NONE) return E_DATA_WRITE_FAILED;
    core.Rebind(core.Source(), core.SettledLayer(), newName, LockKey(newName));
    return S_OK;
  }
  // The write-failure text names the folder that holds the database file.
  std::string WriteProblem() override { return WriteFailureText(0, fs::path(path_).parent_path()); }
  // An edit of a database table is one transaction.
  HRESULT StartEdit(TableCore& core, DatasetEdit& edit, std::string& why) override {
    // The batch begins on the core; no separate edit object is kept.
    if (!db_->writable()) {
      why = "the database cannot be written";
      return E_DATA_WRITE_FAILED;
    }
    core.BeginBatch();
    edit.object = nullptr;
    return S_OK;
  }
  HRESULT StopEdit(TableCore& core, DatasetEdit&, bool save, std::string& why) override {
    // Not saving drops the batch; saving commits it, and a failed commit gets the folder's
    // write-failure text.
    if (!save) {
      core.AbandonBatch();
      return S_OK;
    }
    HRESULT hr = core.CommitBatch();
    if (FAILED(hr)) why = WriteFailureText(0, fs::path(path_).parent_path());
    return hr;
  }
  // The new table is renamed into place; a table it replaces is renamed aside first and dropped
  // last.
  HRESULT TakeName(TableCore& core, const std::wstring& name, bool replace,
                   std::string& why) override {
    if (!ValidDatabaseDatasetName(name)) {
      why = "the name is not allowed in a database";
      return E_DATA_INVALID_NAME;
    }
    core.Sync();
    // The lookup ignores case, so "Roads" finds an existing "roads".
    int existing = LayerIndex(name);
    if (existing >= 0 && !replace) {
      why = "a dataset of that name exists";
      return E_DATA_EXISTS;
    }
    const QuietGdalErrors quiet;
    std::string asideName;
    if (existing >= 0) {
      OGRLayer* old = db_->get()->GetLayer(existing);
      // Example: "roads" goes aside as "roads_replaced", or "roads_replaced2", "roads_replaced3"
      // and so on when those names are taken.
      asideName = ToUtf8(name) + "_replaced";
      for (int k = 2; LayerIndex(FromUtf8(asideName)) >= 0; ++k)
        asideName = ToUtf8(name) + "_replaced" + std::to_string(k);
      if (!old->TestCapability(OLCRename) || old->Rename(asideName.c_str()) != OGRERR_NONE) {
        why = "could not move away the existing table";
        return E_DATA_WRITE_FAILED;
      }
    }
    // If the new table can't take the name, the old one is renamed back. If that also fails, why
    // tells the name it is left under.
    if (FAILED(RenameDataset(core, name))) {
      why = "could not rename the new table";
      if (!asideName.empty() &&
          db_->get()->GetLayer(LayerIndex(FromUtf8(asideName)))->Rename(ToUtf8(name).c_str()) !=
              OGRERR_NONE)
        why += "; the existing one is now named " + asideName;
      return E_DATA_WRITE_FAILED;
    }
    // From here the new table holds the name. A failed drop of the old one returns S_FALSE with
    // why set, not an error.
    if (!asideName.empty()) {
      // The replaced table's open object lets go of it before it is dropped.
      RetireOpen(name);
      int index = LayerIndex(FromUtf8(asideName));
      if (index >= 0 && db_->get()->DeleteLayer(index) != OGRERR_NONE) {
        why = "could not delete the replaced table " + asideName;
        return S_FALSE;
      }
    }
    return S_OK;
  }

 private:
  // "|" separates the database path from the table name; lowercased like the folder keys.
  std::string LockKey(const std::wstring& name) const { return ToLower(path_ + "|" + ToUtf8(name)); }
  int LayerIndex(const std::wstring& name) const { return LayerIndexIn(*db_, name); }
  // The first layer whose name matches ignoring case wins; -1 when none does.
  static int LayerIndexIn(GdalDatasetHandle& db, const std::wstring& name) {
    std::string n = ToLower(ToUtf8(name));
    for (int i = 0; i < db.get()->GetLayerCount(); ++i)
      if (ToLower(db.get()->GetLayer(i)->GetName()) == n) return i;
    return -1;
  }

  HRESULT OpenLayer(const std::wstring& name, ComPtr<IUnknown>& out) {
    // The maker below is handed to Cached under the name as given; the object itself takes the
    // layer's actual name.
    return Cached(
        name,
        [&](ComPtr<IUnknown>& made) -> HRESULT {
          DatasetPtr source = db_;
          int index = LayerIndex(name);
          // A table made through another connection (the host's converter) after this one
          // listed its layers is read through a connection of its own.
          if (index < 0 && TableInFile(name) &&
              OpenGdalDataset(path_, DataKind::kVector, source, "gpkg") == OpenResult::kOk)
            index = LayerIndexIn(*source, name);
          if (index < 0) return E_DATA_NOT_FOUND;
          OGRLayer* layer = source->get()->GetLayer(index);
          std::wstring actual = FromUtf8(layer->GetName());
          auto core = std::make_shared<TableCore>(source, layer, actual, LockKey(actual), false);
          made = MakeTableObject(core, this, this, ToLower(actual));
          return S_OK;
        },
        out);
  }

  // Whether the database file holds a table of the name now, though this connection's list of
  // layers may be older (another process made it since): a new layer must not take its name,
  // nor its clean-up drop that table.
  bool TableInFile(const std::wstring& name) {
    // Counts entries of any type in sqlite_master whose name matches ignoring case. The name goes
    // in as quoted SQL text; a query that fails gives false.
    const std::string sql = "SELECT COUNT(*) FROM sqlite_master WHERE lower(name) = lower(" +
                            SqlQuotedText(ToUtf8(name)) + ")";
    const QuietGdalErrors quiet;
    OGRLayer* result = db_->get()->ExecuteSQL(sql.c_str(), nullptr, nullptr);
    if (!result) return false;
    OGRFeatureUniquePtr row(result->GetNextFeature());
    const bool there = row && row->GetFieldAsInteger64(0) > 0;
    db_->get()->ReleaseResultSet(result);
    return there;
  }

  HRESULT CreateLayer(const std::wstring& name, IFields* fields, bool withShape,
                      const std::wstring& shapeName, ComPtr<IUnknown>& out) {
    if (!ValidDatabaseDatasetName(name)) return E_DATA_INVALID_NAME;
    Schema schema;
    HRESULT hr = ReadSchema(fields, shapeName, withShape, false, schema);
    if (FAILED(hr)) return hr;
    // Both this connection's layers and the file itself are checked for the name.
    if (LayerIndex(name) >= 0 || TableInFile(name)) return E_DATA_EXISTS;
    if (!db_->writable()) return E_DATA_WRITE_FAILED;
    // The object id field defaults to OBJECTID and the geometry field to Shape. The option strings
    // live in locals that outlast the options array, which ends in nullptr.
    std::string fid = "FID=" + ToUtf8(schema.oidName.empty() ? L"OBJECTID" : schema.oidName);
    std::string geomName =
        "GEOMETRY_NAME=" + ToUtf8(schema.shape.name.empty() ? L"Shape" : schema.shape.name);
    std::vector<const char*> options = {fid.c_str()};
    if (withShape) options.push_back(geomName.c_str());
    options.push_back(nullptr);
    std::unique_ptr<OGRSpatialReference> srs;
    if (const OGRSpatialReference* s = SrsOf(schema.shape.sr.get())) srs.reset(s->Clone());
    OGRwkbGeometryType type = withShape ? LayerTypeFor(schema.shape.geometryType, schema.shape.hasZ,
                                                       schema.shape.hasM, true)
                                        : wkbNone;
    {
      const QuietGdalErrors quiet;
      OGRLayer* layer = db_->get()->CreateLayer(ToUtf8(name).c_str(), srs.get(), type,
                                                const_cast<char**>(options.data()));
      if (!layer) return E_DATA_WRITE_FAILED;
      // Field creation stops at the first failure; the layer is then written to disk so the reopen
      // below sees it.
      for (std::size_t i = 0; SUCCEEDED(hr) && i < schema.attributes.size(); ++i)
        hr = CreateOgrField(layer, schema.attributes[i], false);
      if (SUCCEEDED(hr) && layer->SyncToDisk() != OGRERR_NONE) hr = E_DATA_WRITE_FAILED;
      // On failure the half-made layer is dropped if this connection lists it.
      if (FAILED(hr)) {
        int index = LayerIndex(name);
        if (index >= 0) db_->get()->DeleteLayer(index);
        return hr;
      }
    }
    // The new layer opens like any other.
    return OpenLayer(name, out);
  }

  // The open database connection, shared with the tables opened from it.
  DatasetPtr db_;
};

// The name of a feature class of feature dataset `group`: it begins with the group's name and
// "_", letter case aside.
bool InFeatureDataset(const std::wstring& group, const std::wstring& name) {
  // Example: group "Roads" matches "roads_main" but not "Roads_" (a character must follow "_") nor
  // "Roadsx".
  return name.size() > group.size() + 1 && name[group.size()] == L'_' &&
         ToLower(name.substr(0, group.size())) == ToLower(group);
}

// A feature dataset over a database workspace: a name prefix that groups feature classes, which it
// reads through the workspace.
class FeatureDatasetObject
    : public ComObjectRoot<FeatureDatasetObject, IFeatureDataset, IDataset> {
 public:
  using IFeatureDataset::QueryInterface;
  void Init(DatabaseWorkspace* ws, std::wstring name) {
    ws_ = ComPtr<IWorkspace>(static_cast<IWorkspace*>(ws));
    db_ = ws;
    name_ = std::move(name);
  }

  HRESULT get_Subsets(IEnumDataset** datasets) override {
    if (!datasets) return E_POINTER;
    *datasets = nullptr;
    VELK_TRY
    std::vector<ComPtr<IDataset>> items;
    // Feature classes whose names carry the group prefix are opened; one that fails to open is
    // left out.
    for (const auto& [name, type] : db_->List()) {
      if (type != kDatasetFeatureClass || !InFeatureDataset(name_, name)) continue;
      if (auto ds = QueryAs<IDataset>(db_->OpenByName(name, type).get())) items.push_back(ds);
    }
    *datasets = MakeListEnum<IEnumDataset, IDataset>(std::move(items)).Detach();
    return S_OK;
    VELK_CATCH
  }

  HRESULT get_Name(BSTR* name) override { return OutText(name, name_); }
  HRESULT get_Type(LONG* type) override { return Out(type, kDatasetFeatureDataset); }
  HRESULT get_Workspace(IWorkspace** workspace) override { return ws_.CopyTo(workspace); }
  HRESULT get_FullName(IName** name) override {
    if (!name) return E_POINTER;
    *name = db_->DatasetFullName(name_, kDatasetFeatureDataset).Detach();
    return S_OK;
  }
  // Its feature classes are datasets of their own; the group is not deleted or renamed as one.
  HRESULT CanDelete(VARIANT_BOOL* can) override { return Out(can, VARIANT_FALSE); }
  HRESULT Delete() override { return E_FAIL; }
  HRESULT CanRename(VARIANT_BOOL* can) override { return CanDelete(can); }
  HRESULT Rename(BSTR) override { return E_FAIL; }

 private:
  ComPtr<IWorkspace> ws_;
  DatabaseWorkspace* db_ = nullptr;  // held through ws_
  std::wstring name_;
};

// The group exists only while some feature class has its prefix; an empty group name is never
// found.
HRESULT DatabaseWorkspace::OpenFeatureDataset(BSTR name, IFeatureDataset** dataset) {
  if (!dataset) return E_POINTER;
  *dataset = nullptr;
  VELK_TRY
  const std::wstring group = BstrToWstring(name);
  bool any = false;
  for (const auto& [n, type] : List()) any = any || (type == kDatasetFeatureClass && InFeatureDataset(group, n));
  if (group.empty() || !any) return E_DATA_NOT_FOUND;
  ComObject<FeatureDatasetObject>* object = nullptr;
  HRESULT hr = ComObject<FeatureDatasetObject>::Create(&object);
  if (FAILED(hr)) return hr;
  object->Init(this, group);
  *dataset = static_cast<IFeatureDataset*>(object);
  return S_OK;
  VELK_CATCH
}

}  // namespace

namespace workspace_detail {

// The workspace takes over the open database connection as given.
HRESULT NewDatabaseWorkspace(const std::string& path, DatasetPtr db, IWorkspace** workspace) {
  ComObject<DatabaseWorkspace>* w = nullptr;
  HRESULT hr = ComObject<DatabaseWorkspace>::Create(&w);
  if (FAILED(hr)) return hr;
  w->Init(path, std::move(db));
  *workspace = static_cast<IWorkspace*>(w);
  return S_OK;
}

}  // namespace workspace_detail

}  // namespace velk::host

// Workspace and dataset names, and the helpers the workspace objects share.
#include "platform/com/out_param.h"
#include "platform/host/data/workspace_internal.h"
#include "platform/com/plain_text.h"

namespace velk::host {

namespace {
using namespace workspace_detail;
// ---------------------------------------------------------------- names

class WorkspaceNameObject : public ComObjectRoot<WorkspaceNameObject, IWorkspaceName, IName> {
 public:
  using IWorkspaceName::QueryInterface;
  // The path is kept exactly as given; it is only normalized when Open passes it to the factory's
  // OpenFromFile, so two spellings of one folder still open the same live workspace.
  HRESULT get_PathName(BSTR* path) override { return OutText(path, path_); }
  HRESULT put_PathName(BSTR path) override {
    path_ = BstrToWstring(path);
    return S_OK;
  }
  HRESULT get_WorkspaceFactoryProgID(BSTR* progId) override { return OutText(progId, progId_); }
  HRESULT put_WorkspaceFactoryProgID(BSTR progId) override {
    progId_ = BstrToWstring(progId);
    return S_OK;
  }
  // The ProgID is resolved on every call through WorkspaceFactoryFromProgId. An unknown or empty
  // ID gives a null factory, which is reported as REGDB_E_CLASSNOTREG.
  HRESULT get_WorkspaceFactory(IWorkspaceFactory** factory) override {
    if (!factory) return E_POINTER;
    *factory = nullptr;
    VELK_TRY
    auto f = WorkspaceFactoryFromProgId(progId_);
    if (!f) return REGDB_E_CLASSNOTREG;
    *factory = f.Detach();
    return S_OK;
    VELK_CATCH
  }
  // Goes from name to factory to workspace. The factory's OpenFromFile hands back the already open
  // workspace for the same normalized path while one lives, so repeated Opens share one object.
  HRESULT Open(IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    ComPtr<IWorkspaceFactory> f;
    HRESULT hr = get_WorkspaceFactory(f.put());
    if (FAILED(hr)) return hr;
    ComPtr<IWorkspace> ws;
    hr = f->OpenFromFile(Bstr(path_), nullptr, ws.put());
    if (FAILED(hr)) return hr;
    // The caller receives its own reference; ws drops the local one when it leaves scope.
    return ws->QueryInterface(IidOf<IUnknown>(), reinterpret_cast<void**>(object));
  }

 private:
  std::wstring path_;
  std::wstring progId_;
};

// Holds a dataset's name, its type and the name of its workspace. Open follows the chain from
// workspace name to workspace to dataset, choosing the interface by the type.
class DatasetNameObject : public ComObjectRoot<DatasetNameObject, IDatasetName, IName> {
 public:
  using IDatasetName::QueryInterface;
  HRESULT get_Name(BSTR* name) override { return OutText(name, name_); }
  HRESULT put_Name(BSTR name) override {
    name_ = BstrToWstring(name);
    return S_OK;
  }
  HRESULT get_Type(LONG* type) override {
    return Out(type, type_);
  }
  HRESULT put_Type(LONG type) override {
    type_ = type;
    return S_OK;
  }
  HRESULT get_WorkspaceName(IWorkspaceName** name) override { return workspace_.CopyTo(name); }
  HRESULT putref_WorkspaceName(IWorkspaceName* name) override {
    workspace_ = name;
    return S_OK;
  }
  HRESULT Open(IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // A dataset name without a workspace name cannot be opened, and reports E_POINTER.
    if (!workspace_) return E_POINTER;
    ComPtr<IUnknown> wsUnk;
    HRESULT hr = workspace_.As<IName>()->Open(wsUnk.put());
    if (FAILED(hr)) return hr;
    Bstr name(name_);
    // Rasters are reached through IRasterWorkspace. Every other type goes through
    // IFeatureWorkspace below.
    if (type_ == kDatasetRasterDataset) {
      auto rw = QueryAs<IRasterWorkspace>(wsUnk.get());
      if (!rw) return E_NOINTERFACE;
      ComPtr<IRasterDataset> ds;
      hr = rw->OpenRasterDataset(name, ds.put());
      if (FAILED(hr)) return hr;
      return ds->QueryInterface(IidOf<IUnknown>(), reinterpret_cast<void**>(object));
    }
    auto fw = QueryAs<IFeatureWorkspace>(wsUnk.get());
    if (!fw) return E_NOINTERFACE;
    // Only kDatasetFeatureClass opens as a feature class; any other non-raster type, kDatasetTable
    // included, opens through OpenTable.
    if (type_ == kDatasetFeatureClass) {
      ComPtr<IFeatureClass> fc;
      hr = fw->OpenFeatureClass(name, fc.put());
      if (FAILED(hr)) return hr;
      return fc->QueryInterface(IidOf<IUnknown>(), reinterpret_cast<void**>(object));
    }
    ComPtr<ITable> t;
    hr = fw->OpenTable(name, t.put());
    if (FAILED(hr)) return hr;
    return t->QueryInterface(IidOf<IUnknown>(), reinterpret_cast<void**>(object));
  }

 private:
  std::wstring name_;
  // A name whose type was never set therefore opens as a table.
  LONG type_ = kDatasetTable;
  ComPtr<IWorkspaceName> workspace_;
};

}  // namespace

namespace workspace_detail {

// kRaster, and any value not listed, maps to the raster factory's ProgID.
const wchar_t* ProgIdOf(FactoryKind k) {
  switch (k) {
    case FactoryKind::kShapefile: return kShapefileWorkspaceFactoryProgId;
    case FactoryKind::kDatabase: return kDatabaseWorkspaceFactoryProgId;
    case FactoryKind::kVpf: return kVpfWorkspaceFactoryProgId;
    default: return kRasterWorkspaceFactoryProgId;
  }
}

// Absolute, normal form without a trailing separator; back slashes count as separators.
std::string NormalPath(const std::wstring& path) {
  // Example: with current folder /w, L"a\\b\\" becomes "a/b/", then "/w/a/b/". Links in the part
  // that exists are resolved, and the trailing separator is trimmed to give "/w/a/b".
  std::wstring p = path;
  std::replace(p.begin(), p.end(), L'\\', L'/');
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(ToUtf8(p)), ec);
  // one object per place on disk, whatever way leads there
  fs::path canon = fs::weakly_canonical(abs, ec);
  // If either call set ec, the lexically normal absolute path is used instead; it folds "." and
  // ".." but resolves no links. The trim loop stops at one character so that "/" survives.
  std::string s = (ec ? abs.lexically_normal() : canon).string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Tests the path as it stands with access(W_OK); a missing path is not writable.
bool Writable(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

// Dataset names a folder accepts: a file name without separators or characters that file
// systems refuse.
bool ValidFileDatasetName(const std::wstring& n) {
  // "." and ".." name folders themselves. Any character below 32, or one in the list, rejects the
  // name: "roads.shp" passes, while "a/b" and "x?" fail.
  if (n.empty() || n == L"." || n == L"..") return false;
  for (wchar_t c : n)
    if (c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos)
      return false;
  return true;
}
// Dataset names a database accepts: a letter or underscore, then letters, digits, underscores.
bool ValidDatabaseDatasetName(const std::wstring& n) {
  // The name is 1 to 160 characters long. "_roads2" passes; "2roads" fails on its first character;
  // "road-s" fails in the loop, which checks n[0] again without effect.
  if (n.empty() || n.size() > 160) return false;
  auto letter = [](wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
  };
  if (!letter(n[0])) return false;
  for (wchar_t c : n)
    if (!letter(c) && !(c >= L'0' && c <= L'9')) return false;
  return true;
}

// The extensions are compared with the lower-cased tail of the name, so they must be given in
// lower case. The first match wins, and the name must be longer than the extension: L"Roads.SHP"
// with {L".shp"} gives L"Roads", and L".shp" stays as it is.
std::wstring StripExtension(const std::wstring& name, std::initializer_list<const wchar_t*> exts) {
  for (const wchar_t* e : exts) {
    std::wstring ext = e;
    if (name.size() > ext.size() && ToLower(name.substr(name.size() - ext.size())) == ext)
      return name.substr(0, name.size() - ext.size());
  }
  return name;
}

// Walks the fields once, in order. The OID field only records its name, and a later one replaces
// it. An attribute's name is checked against earlier attributes and against the OID and shape
// names seen so far; the shape name is skipped for dBase.
HRESULT ReadSchema(IFields* fields, const std::wstring& shapeFieldName, bool wantShape, bool dbase,
                   Schema& out) {
  if (!fields) return E_POINTER;
  LONG n = 0;
  fields->get_FieldCount(&n);
  for (LONG i = 0; i < n; ++i) {
    ComPtr<IField> f;
    fields->get_Field(i, f.put());
    FieldSpec s = ReadFieldSpec(f.get());
    if (s.type == kFieldOID) {
      out.oidName = s.name;
    } else if (s.type == kFieldGeometry) {
      // A second geometry field rejects the whole schema.
      if (out.hasShape) return E_DATA_INVALID_FIELD;  // one shape field only
      out.shape = s;
      out.hasShape = true;
    } else {
      HRESULT hr = CheckFieldForFormat(s, dbase);
      if (FAILED(hr)) return hr;
      for (const auto& a : out.attributes)
        if (SameFieldName(a.name, s.name)) return E_DATA_INVALID_NAME;
      if (SameFieldName(s.name, out.oidName) ||
          (!dbase && out.hasShape && SameFieldName(s.name, out.shape.name)))
        return E_DATA_INVALID_NAME;
      out.attributes.push_back(s);
    }
  }
  // When a shape is wanted, its geometry type must lie in the point-to-polygon range, or be a
  // multipatch in the dBase case. A non-empty shapeFieldName then replaces the field's own name.
  // When no shape is wanted, any geometry field fails.
  if (wantShape) {
    if (!out.hasShape) return E_DATA_INVALID_FIELD;
    // Multipatches only in shapefiles, whose records the host writes itself.
    const bool patches = dbase && out.shape.geometryType == kGeometryMultiPatch;
    if ((out.shape.geometryType < kGeometryPoint || out.shape.geometryType > kGeometryPolygon) &&
        !patches)
      return E_DATA_INVALID_FIELD;
    if (!shapeFieldName.empty()) out.shape.name = shapeFieldName;
  } else if (out.hasShape) {
    return E_DATA_INVALID_FIELD;
  }
  return S_OK;
}

std::map<std::string, IWorkspace*>& OpenWorkspaces(FactoryKind kind) {
  // One map per FactoryKind, sized because kVpf is the last kind. The maps are allocated on first
  // use and never deleted, so no destructor runs on them at exit.
  static auto* maps = new std::map<std::string, IWorkspace*>[static_cast<int>(FactoryKind::kVpf) + 1];
  return maps[static_cast<int>(kind)];
}

ComPtr<IWorkspaceName> MakeWorkspaceName(const std::wstring& path, FactoryKind kind) {
  // Stores the path unchanged, together with the ProgID of the kind.
  auto n = MakeObjectPtr<WorkspaceNameObject, IWorkspaceName>();
  n->put_PathName(Bstr(path));
  n->put_WorkspaceFactoryProgID(Bstr(ProgIdOf(kind)));
  return n;
}

// ws may be null; the name's Open then returns E_POINTER.
ComPtr<IDatasetName> MakeDatasetName(const std::wstring& name, LONG type, IWorkspaceName* ws) {
  auto n = MakeObjectPtr<DatasetNameObject, IDatasetName>();
  n->put_Name(Bstr(name));
  n->put_Type(type);
  n->putref_WorkspaceName(ws);
  return n;
}

}  // namespace workspace_detail

HRESULT CreateWorkspaceNameObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<WorkspaceNameObject>(outer, riid, ppv);
}
HRESULT CreateDatasetNameObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<DatasetNameObject>(outer, riid, ppv);
}

}  // namespace velk::host

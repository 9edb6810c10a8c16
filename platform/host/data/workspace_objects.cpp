// Workspace factories: open and create folder and GeoPackage workspaces by path or connection,
// and the scratch workspace.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/com/out_param.h"
#include "platform/com/plain_text.h"
#include "platform/host/data/vpf_workspace.h"
#include "platform/host/data/workspace_internal.h"

namespace velk::host {

namespace {
using namespace workspace_detail;

// ---------------------------------------------------------------- factories

class WorkspaceFactory : public ComObjectRoot<WorkspaceFactory, IWorkspaceFactory> {
 public:
  // CreateFactory always passes the kind; the default only covers construction without one.
  explicit WorkspaceFactory(FactoryKind kind = FactoryKind::kShapefile) : kind_(kind) {}

  // The path is normalized first, so every spelling of a place finds the same entry in the map of
  // open workspaces. A live entry is returned with an added reference. Otherwise the path must
  // exist: the database kind opens it as a GeoPackage through GDAL, and the other kinds need a
  // folder.
  HRESULT OpenFromFile(BSTR path, HWND, IWorkspace** workspace) override {
    if (!workspace) return E_POINTER;
    *workspace = nullptr;
    if (SysStringLen(path) == 0) return E_INVALIDARG;
    VELK_TRY
    std::string p = NormalPath(BstrToWstring(path));
    auto& open = OpenWorkspaces(kind_);
    if (auto it = open.find(p); it != open.end()) {
      *workspace = it->second;
      (*workspace)->AddRef();
      return S_OK;
    }
    std::error_code ec;
    if (!fs::exists(p, ec)) return E_DATA_NOT_FOUND;
    if (kind_ == FactoryKind::kDatabase) {
      DatasetPtr db;
      // Each GDAL open result maps to its own error: missing, not a file, and any other failure as
      // unreadable.
      OpenResult r = OpenGdalDataset(p, DataKind::kVector, db, "gpkg");
      if (r == OpenResult::kMissing) return E_DATA_NOT_FOUND;
      if (r == OpenResult::kNotAFile) return E_DATA_NOT_A_FILE;
      if (r != OpenResult::kOk) return E_DATA_UNREADABLE;
      return NewDatabaseWorkspace(p, std::move(db), workspace);
    }
    // For the folder kinds, an existing plain file is unreadable rather than not found.
    if (!fs::is_directory(p, ec)) return E_DATA_UNREADABLE;
    return NewFolderWorkspace(kind_, p, workspace);
    VELK_CATCH
  }
  // The connection's DATABASE property is tried first, then PATH. The text is passed unchanged to
  // OpenFromFile, and neither property gives E_INVALIDARG.
  HRESULT Open(IPropertySet* connection, HWND parent, IWorkspace** workspace) override {
    if (!workspace) return E_POINTER;
    *workspace = nullptr;
    if (!connection) return E_POINTER;
    std::wstring path;
    if (!ReadTextProperty(connection, L"DATABASE", path) &&
        !ReadTextProperty(connection, L"PATH", path))
      return E_INVALIDARG;
    return OpenFromFile(Bstr(path), parent, workspace);
  }
  // ComObject's static Create (which makes the object) stands beside this one; callers reach
  // this one through the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
  HRESULT Create(BSTR parentFolder, BSTR name, IPropertySet*, HWND parent,
                 IWorkspace** workspace) override {
    // The name is checked before the disk is touched, and the parent must be an existing writable
    // folder. The result is opened through OpenFromFile, so it enters the map of open workspaces.
    if (!workspace) return E_POINTER;
    *workspace = nullptr;
    std::wstring n = BstrToWstring(name);
    if (!ValidFileDatasetName(n)) return E_DATA_INVALID_NAME;
    VELK_TRY
    std::string folder = NormalPath(BstrToWstring(parentFolder));
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return E_DATA_NOT_FOUND;
    if (!Writable(folder)) return E_DATA_WRITE_FAILED;
    std::string path = folder + "/" + ToUtf8(n);
    // "parcels" becomes "<folder>/parcels.gpkg", while "parcels.db" keeps its own extension.
    if (kind_ == FactoryKind::kDatabase && ExtensionOf(path).empty()) path += ".gpkg";
    // An existing file or folder of that name is never replaced.
    if (fs::exists(path, ec)) return E_DATA_EXISTS;
    if (kind_ == FactoryKind::kDatabase) {
      GDALDriver* driver = DriverForExtension("gpkg", DataKind::kVector, true);
      if (!driver) return E_DATA_WRITE_FAILED;
      // Made whole under a working name, then linked to its name, which fails when another
      // process made it meanwhile: a database is never made over another, nor removed for it.
      static std::atomic<unsigned> made{0};
      // A hidden file in the same folder, so that link() stays on one file system. Process id and
      // counter keep it unique: name "parcels", process 412, third call gives
      // "<folder>/.parcels.412.2.part".
      const std::string working = folder + "/." + ToUtf8(n) + "." + std::to_string(::getpid()) +
                                  "." + std::to_string(made++) + ".part";
      bool ok = false;
      {
        const QuietGdalErrors quiet;
        // Zero size with GDT_Unknown makes a database without raster bands. GDAL messages are
        // silenced for this block only.
        GDALDatasetUniquePtr ds(driver->Create(working.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        if (ds) {
          // The error state is reset just before closing, so only errors raised while the file is
          // flushed on close decide ok.
          CPLErrorReset();
          ds.reset();
          ok = CPLGetLastErrorType() < CE_Failure;
        }
      }
      // errno is read right after link(), before remove can change it. The working file is removed
      // in every case; on success the data stays reachable under path.
      const bool linked = ok && ::link(working.c_str(), path.c_str()) == 0;
      const int linkError = errno;
      fs::remove(working, ec);
      // Only EEXIST after a good build means another maker won; every other failure is a write
      // failure.
      if (!linked) return ok && linkError == EEXIST ? E_DATA_EXISTS : E_DATA_WRITE_FAILED;
    } else if (!fs::create_directory(path, ec)) {
      return E_DATA_WRITE_FAILED;
    }
    return OpenFromFile(Bstr(FromUtf8(path)), parent, workspace);
    VELK_CATCH
  }
#pragma GCC diagnostic pop
  // For the folder kinds any directory counts. For the database kind the path must open as a
  // GeoPackage vector dataset; db closes when the call returns.
  HRESULT IsWorkspace(BSTR path, VARIANT_BOOL* is) override {
    if (!is) return E_POINTER;
    *is = VARIANT_FALSE;
    std::string p = NormalPath(BstrToWstring(path));
    std::error_code ec;
    if (kind_ != FactoryKind::kDatabase) {
      *is = ToVariantBool(fs::is_directory(p, ec));
      return S_OK;
    }
    DatasetPtr db;
    *is = ToVariantBool(OpenGdalDataset(p, DataKind::kVector, db, "gpkg") == OpenResult::kOk);
    return S_OK;
  }
  HRESULT get_WorkspaceType(LONG* type) override {
    return Out(type,
               kind_ == FactoryKind::kDatabase ? kWorkspaceLocalDatabase : kWorkspaceFileSystem);
  }

 private:
  FactoryKind kind_;
};

// The scratch workspace is a shapefile folder under the host root, made on demand.
class ScratchWorkspaceFactory
    : public ComObjectRoot<ScratchWorkspaceFactory, IScratchWorkspaceFactory> {
 public:
  HRESULT get_DefaultScratchWorkspace(IWorkspace** workspace) override {
    if (!workspace) return E_POINTER;
    *workspace = nullptr;
    VELK_TRY
    std::string folder = ScratchFolderPath();
    std::error_code ec;
    // An error here is ignored; the is_directory check below decides.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return E_DATA_WRITE_FAILED;
    auto f = WorkspaceFactoryFromProgId(kShapefileWorkspaceFactoryProgId);
    // Going through OpenFromFile means repeated calls return the same workspace while any
    // reference to it lives.
    return f->OpenFromFile(Bstr(FromUtf8(folder)), nullptr, workspace);
    VELK_CATCH
  }
};

// Aggregation is refused. Create yields one reference and QueryInterface adds the caller's;
// Release then drops the first, so a failed QueryInterface destroys the object.
template <FactoryKind K>
HRESULT CreateFactory(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComObject<WorkspaceFactory>* f = nullptr;
  HRESULT hr = ComObject<WorkspaceFactory>::Create(&f, K);
  if (FAILED(hr)) return hr;
  hr = f->QueryInterface(riid, ppv);
  f->Release();
  return hr;
}

}  // namespace

using namespace workspace_detail;

// Matching ignores case. A given ID also matches a known one that has ".1" after it: if the known
// ID is "x.1", both "x.1" and "X" match. Unknown IDs give null.
ComPtr<IWorkspaceFactory> WorkspaceFactoryFromProgId(const std::wstring& progId) {
  ComPtr<IWorkspaceFactory> f;
  std::wstring p = ToLower(progId);
  auto matches = [&](const wchar_t* known) {
    std::wstring k = ToLower(known);
    // with or without the version suffix
    return p == k || p + L".1" == k;
  };
  HRESULT hr = E_FAIL;
  if (matches(kShapefileWorkspaceFactoryProgId))
    hr = CreateFactory<FactoryKind::kShapefile>(nullptr, IidOf<IWorkspaceFactory>(), f.put_void());
  else if (matches(kDatabaseWorkspaceFactoryProgId))
    hr = CreateFactory<FactoryKind::kDatabase>(nullptr, IidOf<IWorkspaceFactory>(), f.put_void());
  else if (matches(kRasterWorkspaceFactoryProgId))
    hr = CreateFactory<FactoryKind::kRaster>(nullptr, IidOf<IWorkspaceFactory>(), f.put_void());
  else if (matches(kVpfWorkspaceFactoryProgId))
    hr = CreateVpfWorkspaceFactory(nullptr, IidOf<IWorkspaceFactory>(), f.put_void());
  if (FAILED(hr)) return nullptr;
  return f;
}

// The folder is stored as given; it is normalized only when the name is opened.
ComPtr<IName> RasterDatasetFullName(const std::wstring& folder, const std::wstring& fileName) {
  auto ws = MakeWorkspaceName(folder, FactoryKind::kRaster);
  return MakeDatasetName(fileName, kDatasetRasterDataset, ws.get()).As<IName>();
}

std::string ScratchFolderPath() { return reg::HostRoot() + "/scratch"; }

HRESULT CreateShapefileWorkspaceFactory(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateFactory<FactoryKind::kShapefile>(outer, riid, ppv);
}
HRESULT CreateDatabaseWorkspaceFactory(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateFactory<FactoryKind::kDatabase>(outer, riid, ppv);
}
HRESULT CreateRasterWorkspaceFactory(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateFactory<FactoryKind::kRaster>(outer, riid, ppv);
}
HRESULT CreateScratchWorkspaceFactory(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<ScratchWorkspaceFactory>(outer, riid, ppv);
}

}  // namespace velk::host

/*
 * Backs a browse dialog component built on the Windows common open and save dialogs, together with
 * the filter objects and selected-object wrappers it hands back. A BrowseDialog owns a
 * FilterCollection that callers fill with filter objects. Show turns those filters into the
 * dialog's filter string, records the request in a process-wide record and splits the returned
 * buffer into paths. A save then picks the filter the typed name belongs to and may ask whether to
 * replace an existing raster. An open wraps each path as a BrowseObject whose name object comes
 * from NameOfPath.
 */
#include "platform/host/shell/browse_dialog.h"

#include <cwctype>
#include <filesystem>

#include "platform/com/enum_list.h"
#include "platform/com/object.h"
#include "platform/com/out_param.h"
#include "platform/com/plain_text.h"
#include "platform/com/text.h"
#include "platform/host/analysis/raster_mosaic.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/raster_objects.h"
#include "platform/host/data/workspace_objects.h"
#include "platform/host/formats/gdal_drivers.h"
#include "platform/registry/activation.h"
#include "platform/win/responder.h"

namespace velk::host {

namespace {

namespace fs = std::filesystem;

// One record per process, shared by every dialog. Show clears and refills it on each call, so
// LastBrowseDialog reports the most recent request even when that request was cancelled.
BrowseDialogRecord& Record() {
  static BrowseDialogRecord r;
  return r;
}

// One filter row. Suffix and format stay empty and database stays false for rows that name no
// raster output, and ChooseFilter then skips the existence check.
struct FilterInfo {
  const CLSID* clsid;
  const wchar_t* name;
  const wchar_t* patterns;
  const wchar_t* suffix = L"";
  const wchar_t* format = L"";
  bool database = false;
};
// Row order matters: RegisterBrowseDialogClasses binds each class ID to CreateFilter with the
// row's index, so inserting a row shifts every later binding unless the registrations move with
// it.
const FilterInfo kFilters[] = {
    {&CLSID_FilterTinDatasets, L"TIN Datasets", L"*"},
    {&CLSID_FilterRasterDatasets, L"Raster Datasets",
     L"*.tif;*.tiff;*.dt0;*.dt1;*.dt2;*.ntf;*.img"},
    {&CLSID_FilterFiles, L"Files", L"*.*"},
    {&CLSID_FilterShapefiles, L"Shapefile", L"*.shp"},
    {&CLSID_FilterPersonalDatabaseClasses, L"Personal Geodatabase Feature Classes", L"*.mdb"},
    {&CLSID_FilterDatabaseClasses, L"Geodatabase Feature Classes", L"*.gpkg;*.gdb"},
    {&CLSID_FilterFeatureClasses, L"Feature Classes", L"*.shp;*.gpkg"},
    {&CLSID_FilterTables, L"Tables", L"*.dbf;*.gpkg"},
    {&CLSID_FilterWorkspaces, L"Workspaces", L""},
    {&CLSID_FilterRasterGrid, L"Grid", L"*", L"", L"GRID"},
    {&CLSID_FilterRasterTiff, L"TIFF", L"*.tif", L".tif", L"TIFF"},
    {&CLSID_FilterRasterImagine, L"IMAGINE Image", L"*.img", L".img", L"IMAGINE"},
    {&CLSID_FilterRasterNitf, L"NITF", L"*.ntf", L".ntf", L"NITF"},
    {&CLSID_FilterRasterPcidsk, L"PCIDSK", L"*.pix", L".pix", L"PCIDSK"},
    {&CLSID_FilterRasterDatabase, L"Raster Dataset in a Geodatabase", L"", L"", L"", true},
};

// Every filter answers both interfaces, so ChooseFilter sees even the plain file filters as
// raster-format filters, only with empty suffix and format. info_ points into kFilters, which
// outlives any object.
class FilterObject : public ComObjectRoot<FilterObject, IBrowseFilter, IRasterFormatFilter> {
 public:
  using IBrowseFilter::QueryInterface;
  void Init(const FilterInfo& info) { info_ = &info; }
  // Before Init every getter returns empty text or false rather than failing.
  HRESULT get_Suffix(BSTR* suffix) override { return OutText(suffix, info_ ? info_->suffix : L""); }
  HRESULT get_Format(BSTR* format) override { return OutText(format, info_ ? info_->format : L""); }
  HRESULT get_IsDatabase(VARIANT_BOOL* database) override {
    return Out(database, ToVariantBool(info_ && info_->database));
  }
  HRESULT get_Name(BSTR* name) override { return OutText(name, info_ ? info_->name : L""); }
  HRESULT get_Patterns(BSTR* patterns) override {
    return OutText(patterns, info_ ? info_->patterns : L"");
  }

 private:
  const FilterInfo* info_ = nullptr;
};

// Creates a filter bound to row I. The creation reference is dropped after QueryInterface, so the
// object lives on only through the interface handed out, and it is freed at once if that interface
// is not supported.
template <std::size_t I>
HRESULT CreateFilter(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComObject<FilterObject>* f = nullptr;
  HRESULT hr = ComObject<FilterObject>::Create(&f);
  if (FAILED(hr)) return hr;
  f->Init(kFilters[I]);
  hr = f->QueryInterface(riid, ppv);
  f->Release();
  return hr;
}

// Keeps filters in insertion order, duplicates included. GetFilter's index is the position in that
// order, and ChooseFilter treats the first default-flagged entry as the default.
class FilterCollection : public ComObjectRoot<FilterCollection, IBrowseFilterCollection> {
 public:
  HRESULT AddFilter(IBrowseFilter* filter, VARIANT_BOOL isDefault) override {
    if (!filter) return E_POINTER;
    items_.emplace_back(filter, isDefault != 0);
    return S_OK;
  }
  HRESULT RemoveAllFilters() override {
    items_.clear();
    return S_OK;
  }
  HRESULT get_FilterCount(LONG* count) override {
    return Out(count, static_cast<LONG>(items_.size()));
  }
  HRESULT GetFilter(LONG index, IBrowseFilter** filter, VARIANT_BOOL* isDefault) override {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return E_INVALIDARG;
    // Either out pointer may be null, so a caller can ask for only the other part.
    if (filter) items_[index].first.CopyTo(filter);
    if (isDefault) *isDefault = ToVariantBool(items_[index].second);
    return S_OK;
  }

 private:
  std::vector<std::pair<ComPtr<IBrowseFilter>, bool>> items_;
};

// Decides by extension alone, without touching the disk, so the path need not exist.
bool IsDatabaseFile(const fs::path& p) {
  std::string ext = ExtensionOf(p.filename().string());
  return ext == "gpkg" || ext == "mdb" || ext == "gdb";
}

}  // namespace

// Maps a path to the name object the data layer opens. A directory becomes a shapefile workspace
// and a database file becomes a database workspace; any other path becomes a dataset in its parent
// folder's workspace. For example, C:\data\roads.shp gives feature class roads in shapefile
// workspace C:\data, C:\data\a.gpkg\elev gives feature class elev in database workspace
// C:\data\a.gpkg, and C:\img\dem.tif gives raster dataset dem.tif.
HRESULT NameOfPath(const std::wstring& path, IName** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  VELK_TRY
  fs::path p(ToUtf8(path));
  // The error code keeps is_directory from throwing. A missing or unreadable path counts as not a
  // directory and falls through to the extension tests.
  std::error_code ec;
  auto workspaceName = [](const std::wstring& at, const wchar_t* progId) {
    ComPtr<IWorkspaceName> ws;
    Check(CreateWorkspaceNameObject(nullptr, IidOf<IWorkspaceName>(), ws.put_void()));
    ws->put_PathName(Bstr(at));
    ws->put_WorkspaceFactoryProgID(Bstr(progId));
    return ws;
  };
  if (fs::is_directory(p, ec)) {
    *name = workspaceName(path, kShapefileWorkspaceFactoryProgId).As<IName>().Detach();
  } else if (IsDatabaseFile(p)) {
    *name = workspaceName(path, kDatabaseWorkspaceFactoryProgId).As<IName>().Detach();
  } else {
    std::string ext = ExtensionOf(p.filename().string());
    std::wstring folder = FromUtf8(p.parent_path().string());
    ComPtr<IDatasetName> ds;
    Check(CreateDatasetNameObject(nullptr, IidOf<IDatasetName>(), ds.put_void()));
    // Shapefile parts drop the extension to name the dataset; every other branch keeps the full
    // file name.
    if (ext == "shp" || ext == "dbf") {
      ds->put_Name(Bstr(FromUtf8(p.stem().string())));
      ds->put_Type(ext == "shp" ? kDatasetFeatureClass : kDatasetTable);
      ds->putref_WorkspaceName(workspaceName(folder, kShapefileWorkspaceFactoryProgId).get());
    } else if (IsDatabaseFile(p.parent_path())) {
      ds->put_Name(Bstr(FromUtf8(p.filename().string())));
      ds->put_Type(kDatasetFeatureClass);
      ds->putref_WorkspaceName(workspaceName(folder, kDatabaseWorkspaceFactoryProgId).get());
    } else {
      // Anything left is taken as a raster file, whatever its extension.
      ds->put_Name(Bstr(FromUtf8(p.filename().string())));
      ds->put_Type(kDatasetRasterDataset);
      ds->putref_WorkspaceName(workspaceName(folder, kRasterWorkspaceFactoryProgId).get());
    }
    *name = ds.As<IName>().Detach();
  }
  return S_OK;
  VELK_CATCH
}

namespace {

// Computes its base and internal names from the stored path on each request rather than caching
// them.
class BrowseObject : public ComObjectRoot<BrowseObject, IBrowseObject> {
 public:
  void Init(std::wstring path) { path_ = std::move(path); }
  HRESULT get_FullName(BSTR* path) override { return OutText(path, path_); }
  HRESULT get_BaseName(BSTR* name) override {
    return OutText(name, FromUtf8(fs::path(ToUtf8(path_)).filename().string()));
  }
  HRESULT get_InternalObjectName(IName** name) override { return NameOfPath(path_, name); }

 private:
  std::wstring path_;
};

ComPtr<IBrowseObject> MakeBrowseObject(const std::wstring& path) {
  auto o = MakeObjectPtr<BrowseObject, IBrowseObject>();
  static_cast<BrowseObject*>(o.get())->Init(path);
  return o;
}

// Results of the last modal call stay in the members until the next call. A cancelled call leaves
// the location and name from the call before.
class BrowseDialog : public ComObjectRoot<BrowseDialog, IBrowseDialog, ISaveDialogAnswers> {
 public:
  using IBrowseDialog::QueryInterface;
  HRESULT get_ChosenFilter(IBrowseFilter** filter) override {
    if (!filter) return E_POINTER;
    *filter = nullptr;
    return chosen_ ? chosen_.CopyTo(filter) : S_OK;
  }
  HRESULT get_ReplaceExisting(VARIANT_BOOL* replace) override {
    return Out(replace, ToVariantBool(replace_));
  }
  // Every dialog starts with an empty collection, which callers fill through get_ObjectFilters
  // before a modal call. Show and ChooseFilter rely on filters_ being set here.
  HRESULT FinalConstruct() {
    return MakeObject<FilterCollection, IBrowseFilterCollection>(filters_.put());
  }
  HRESULT put_Title(BSTR title) override {
    title_ = BstrToWstring(title);
    return S_OK;
  }
  HRESULT put_ButtonCaption(BSTR caption) override {
    button_ = BstrToWstring(caption);
    return S_OK;
  }
  HRESULT get_ObjectFilters(IBrowseFilterCollection** filters) override {
    return filters_.CopyTo(filters);
  }
  // Any variant that converts to text is accepted. One that does not convert is refused and leaves
  // the old start location in place.
  HRESULT put_StartingLocation(VARIANT location) override {
    Variant v;
    if (FAILED(VariantChangeType(&v, &location, 0, VT_BSTR))) return E_INVALIDARG;
    start_ = BstrToWstring(v.bstrVal);
    return S_OK;
  }
  HRESULT DoModalSave(HWND parent, VARIANT_BOOL* ok) override {
    if (!ok) return E_POINTER;
    std::vector<std::wstring> paths;
    *ok = ToVariantBool(Show(true, parent, paths));
    // The chosen filter and replace answer are cleared even on cancel, so a cancelled save reports
    // no filter and no replace.
    chosen_.Reset();
    replace_ = false;
    if (*ok) {
      // Show returns true only after adding at least one path, so front() always has an element
      // here.
      fs::path p(ToUtf8(paths.front()));
      location_ = FromUtf8(p.parent_path().string());
      name_ = FromUtf8(p.filename().string());
      ChooseFilter(parent);
    }
    return S_OK;
  }
  HRESULT DoModalOpen(HWND parent, IEnumBrowseObject** selection, VARIANT_BOOL* ok) override {
    if (!selection || !ok) return E_POINTER;
    *selection = nullptr;
    std::vector<std::wstring> paths;
    *ok = ToVariantBool(Show(false, parent, paths));
    VELK_TRY
    std::vector<ComPtr<IBrowseObject>> chosen;
    // On cancel an empty enumerator is still returned with S_OK, so callers must check ok rather
    // than the enumerator.
    if (*ok) {
      for (const std::wstring& path : paths) chosen.push_back(MakeBrowseObject(path));
      // Several picks all share one folder, so the first path gives the location; the name is the
      // first file's.
      location_ = FromUtf8(fs::path(ToUtf8(paths.front())).parent_path().string());
      name_ = FromUtf8(fs::path(ToUtf8(paths.front())).filename().string());
    }
    *selection = MakeListEnum<IEnumBrowseObject, IBrowseObject>(std::move(chosen)).Detach();
    return S_OK;
    VELK_CATCH
  }
  HRESULT get_FinalLocation(IBrowseObject** location) override {
    if (!location) return E_POINTER;
    *location = nullptr;
    // Before any accepted modal call there is no location, and the result is null with S_OK.
    if (location_.empty()) return S_OK;
    VELK_TRY
    *location = MakeBrowseObject(location_).Detach();
    return S_OK;
    VELK_CATCH
  }
  HRESULT get_Name(BSTR* name) override { return OutText(name, name_); }
  HRESULT put_AllowMultiSelect(VARIANT_BOOL allow) override {
    multiSelect_ = allow != VARIANT_FALSE;
    return S_OK;
  }

 private:
  // The filter the saved name belongs to; for a raster filter the name loses its suffix, and a
  // raster already there asks whether to replace it.
  void ChooseFilter(HWND parent) {
    // Scans once, keeping the first filter of each kind: the first overall, the first default, the
    // first database raster filter and the first whose suffix ends the name. The suffix test
    // ignores case and needs the name to be longer than the suffix. Precedence is the database
    // filter when saving into a database file, then the suffix match, then the default, then the
    // first.
    LONG n = 0;
    filters_->get_FilterCount(&n);
    const bool inDatabase = IsDatabaseFile(fs::path(ToUtf8(location_)));
    ComPtr<IBrowseFilter> first, byDefault, bySuffix, byDatabase;
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IBrowseFilter> f;
      VARIANT_BOOL def = VARIANT_FALSE;
      filters_->GetFilter(i, f.put(), &def);
      if (!first) first = f;
      if (def && !byDefault) byDefault = f;
      auto raster = f.As<IRasterFormatFilter>();
      if (!raster) continue;
      Bstr suffix;
      VARIANT_BOOL db = VARIANT_FALSE;
      raster->get_Suffix(&suffix);
      raster->get_IsDatabase(&db);
      if (db && !byDatabase) byDatabase = f;
      const std::wstring s = suffix.str();
      // Example: name dem.TIF and the TIFF row with suffix .tif match, so that row becomes
      // bySuffix and the name later becomes dem. A name of just .tif matches nothing, because it
      // is not longer than the suffix.
      if (!s.empty() && !bySuffix && name_.size() > s.size() &&
          ToLower(name_.substr(name_.size() - s.size())) == ToLower(s))
        bySuffix = f;
    }
    if (!byDefault) byDefault = first;
    chosen_ = inDatabase && byDatabase ? byDatabase : bySuffix ? bySuffix : byDefault;
    auto raster = chosen_.As<IRasterFormatFilter>();
    Bstr format;
    // Filters that are not raster-format filters, or that fail to report a format, leave without
    // an existence check.
    if (!raster || FAILED(raster->get_Format(&format))) return;
    VARIANT_BOOL db = VARIANT_FALSE;
    raster->get_IsDatabase(&db);
    // Rows with neither a format nor the database flag, such as Files or Shapefile, name no raster
    // output and need no check.
    if (format.str().empty() && !db) return;
    Bstr suffix;
    raster->get_Suffix(&suffix);
    const std::wstring s = suffix.str();
    // The suffix is stripped only when the suffix match won. If the database or default filter
    // won, the name keeps what was typed.
    if (!s.empty() && chosen_ == bySuffix) name_ = name_.substr(0, name_.size() - s.size());
    bool exists = false;
    std::error_code ec;
    const std::string place = ToUtf8(location_);
    // A database target counts as existing only when the location is a database file already
    // holding a raster of that name.
    if (db) {
      exists = inDatabase && analysis::GeoPackageHasRaster(place, ToUtf8(name_));
    } else {
      // Otherwise the file name is rebuilt from the stripped name: saving dem with the TIFF row at
      // C:\out checks C:\out\dem.tif, while GRID rows ask GridDatasetFileName what to look for. An
      // error from exists counts as not there.
      const std::wstring file = format.str() == L"GRID" ? GridDatasetFileName(name_) : name_ + s;
      exists = fs::exists(fs::path(place) / ToUtf8(file), ec);
    }
    if (exists) {
      const std::wstring text = name_ + L" already exists.\nDo you want to replace it?";
      // Nothing is replaced unless the user says so: No is the default.
      replace_ = MessageBoxW(parent, text.c_str(), title_.c_str(),
                             MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
    }
  }
  // The picked paths (one unless several were picked in a multiple-pick dialog).
  bool Show(bool save, HWND parent, std::vector<std::wstring>& paths) {
    // Resetting the shared record first keeps fields from an earlier dialog from carrying into
    // this one.
    BrowseDialogRecord& rec = Record();
    rec = BrowseDialogRecord{};
    rec.save = save;
    // Multiple selection applies only to open; a save always returns one path.
    rec.multiSelect = !save && multiSelect_;
    rec.title = title_;
    rec.startingLocation = start_;
    std::wstring filterText;
    LONG n = 0;
    filters_->get_FilterCount(&n);
    // Builds the common dialog filter list: each filter adds its name and its pattern list, each
    // ended by NUL, and a final NUL closes the list. One Shapefile row with *.shp gives Shapefile
    // NUL *.shp NUL NUL.
    for (LONG i = 0; i < n; ++i) {
      ComPtr<IBrowseFilter> f;
      VARIANT_BOOL def = VARIANT_FALSE;
      filters_->GetFilter(i, f.put(), &def);
      Bstr fname, patterns;
      f->get_Name(&fname);
      f->get_Patterns(&patterns);
      rec.filters.emplace_back(fname.str(), def != 0);
      filterText += fname.str() + L'\0' + patterns.str() + L'\0';
    }
    filterText += L'\0';
    // Room for any path the user may type: one too long for the file system is refused with
    // its reason by whoever opens it, not dropped here.
    std::wstring buffer(32768, L'\0');
    OPENFILENAMEW ofn;
    ofn.hwndOwner = parent;
    // With no filters the dialog shows no filter list at all.
    ofn.lpstrFilter = n > 0 ? filterText.c_str() : nullptr;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
    ofn.lpstrInitialDir = start_.empty() ? nullptr : start_.c_str();
    // Save asks before overwriting an existing file; open accepts only files that exist.
    ofn.Flags = save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
    // Explorer style makes a multiple pick come back as NUL-separated names.
    if (rec.multiSelect) ofn.Flags |= OFN_ALLOWMULTISELECT | OFN_EXPLORER;
    BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (!ok) return false;
    // Several picks come as the folder, then each name, each text ended by NUL, the list by a
    // second NUL; one pick as its full path.
    const std::wstring first = buffer.c_str();
    if (first.empty()) return false;
    std::size_t at = first.size() + 1;
    // A single pick, even in multi-select mode, has a NUL right after its full path and takes this
    // branch.
    if (!rec.multiSelect || at >= buffer.size() || buffer[at] == L'\0') {
      paths.push_back(first);
      return true;
    }
    // Example: picking a.tif and b.tif in C:\d fills C:\d NUL a.tif NUL b.tif NUL NUL, which gives
    // C:\d\a.tif and C:\d\b.tif.
    while (at < buffer.size() && buffer[at] != L'\0') {
      const std::wstring name = buffer.c_str() + at;
      paths.push_back(FromUtf8((fs::path(ToUtf8(first)) / ToUtf8(name)).string()));
      at += name.size() + 1;
    }
    return true;
  }

  ComPtr<IBrowseFilterCollection> filters_;
  std::wstring title_;
  std::wstring button_;
  std::wstring start_;
  // Folder of the last accepted pick, also exposed as the final location.
  std::wstring location_;
  // File name of the last accepted pick; after a save it loses a matched raster suffix.
  std::wstring name_;
  bool multiSelect_ = false;
  // Set only by a save. It is null after a cancelled save, or when the collection holds no
  // filters.
  ComPtr<IBrowseFilter> chosen_;
  bool replace_ = false;
};

}  // namespace

// Lets other code inspect what the most recent Show set up: mode, title, start location, and
// filter names with their default flags.
const BrowseDialogRecord& LastBrowseDialog() { return Record(); }

// Registers the dialog class and one class per kFilters row, returning each registration's result
// in this order.
std::vector<DWORD> RegisterBrowseDialogClasses() {
  return {
      RegisterProcessClass(CLSID_BrowseDialog, &CreateInstance<BrowseDialog>),
      RegisterProcessClass(*kFilters[0].clsid, &CreateFilter<0>),
      RegisterProcessClass(*kFilters[1].clsid, &CreateFilter<1>),
      RegisterProcessClass(*kFilters[2].clsid, &CreateFilter<2>),
      RegisterProcessClass(*kFilters[3].clsid, &CreateFilter<3>),
      RegisterProcessClass(*kFilters[4].clsid, &CreateFilter<4>),
      RegisterProcessClass(*kFilters[5].clsid, &CreateFilter<5>),
      RegisterProcessClass(*kFilters[6].clsid, &CreateFilter<6>),
      RegisterProcessClass(*kFilters[7].clsid, &CreateFilter<7>),
      RegisterProcessClass(*kFilters[8].clsid, &CreateFilter<8>),
      RegisterProcessClass(*kFilters[9].clsid, &CreateFilter<9>),
      RegisterProcessClass(*kFilters[10].clsid, &CreateFilter<10>),
      RegisterProcessClass(*kFilters[11].clsid, &CreateFilter<11>),
      RegisterProcessClass(*kFilters[12].clsid, &CreateFilter<12>),
      RegisterProcessClass(*kFilters[13].clsid, &CreateFilter<13>),
      RegisterProcessClass(*kFilters[14].clsid, &CreateFilter<14>),
  };
}

}  // namespace velk::host

/*
 * Drives the host's browse dialog for opening and for saving. Each call makes a fresh dialog
 * object, sets its title from the string table and fills its filter collection from filter CLSIDs.
 * It then runs the dialog modally over the owner window and reads back what the user chose.
 */
#include "corvane/framework/files/browse_dialogs.h"

#include "common/library_module.h"
#include "corvane/framework/files/datasets.h"
#include "platform/com/text.h"
#include "platform/host/data/data_class_ids.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

namespace {

// String-table ids of the save dialog's titles, one per dataset kind.
constexpr UINT kSaveTinTitle = 3601;
constexpr UINT kSaveRasterTitle = 3603;
constexpr UINT kSaveFileTitle = 3605;
constexpr UINT kSaveFeaturesTitle = 3646;

// Makes the host's filter object for the CLSID and adds it to the collection, as the default when
// isDefault is set.
void AddFilter(IBrowseFilterCollection* filters, const CLSID& clsid, bool isDefault) {
  auto filter = CreateHostObject<IBrowseFilter>(clsid);
  filters->AddFilter(filter.get(), ToVariantBool(isDefault));
}

}  // namespace

BrowsePick BrowseToOpen(HWND owner, UINT titleId, UINT captionId,
                        std::initializer_list<CLSID> filters) {
  auto dialog = CreateHostObject<IBrowseDialog>(host::CLSID_BrowseDialog);
  dialog->put_Title(Bstr(LoadResString(titleId)));
  if (captionId != 0) dialog->put_ButtonCaption(Bstr(LoadResString(captionId)));
  ComPtr<IBrowseFilterCollection> offered;
  Check(dialog->get_ObjectFilters(offered.put()));
  if (!offered) ThrowComError(E_POINTER);
  // Only the first filter goes in as the default: filters {A, B} add A as the default and B not.
  bool first = true;
  for (const CLSID& clsid : filters) {
    AddFilter(offered.get(), clsid, first);
    first = false;
  }
  ComPtr<IEnumBrowseObject> selection;
  VARIANT_BOOL ok = VARIANT_FALSE;
  Check(dialog->DoModalOpen(owner, selection.put(), &ok));
  BrowsePick pick;
  if (ok != VARIANT_TRUE || !selection) return pick;
  // A selection that yields no object returns a fresh empty pick, so no half-filled pick leaves
  // the function.
  if (selection->Next(pick.object.put()) != S_OK || !pick.object) return {};
  Bstr path;
  pick.object->get_FullName(&path);
  pick.path = path.str();
  return pick;
}

bool ShowSaveDatasetDialog(BSTR* path, BSTR* location, LONG kind, HWND owner) {
  auto dialog = CreateHostObject<IBrowseDialog>(host::CLSID_BrowseDialog);
  ComPtr<IBrowseFilterCollection> filters;
  dialog->get_ObjectFilters(filters.put());
  if (!filters) ThrowComError(E_POINTER);
  // A null location starts the dialog at an empty location.
  std::wstring where = location ? BstrToWstring(*location) : std::wstring();
  switch (kind) {
    case kSaveTin:
      dialog->put_Title(Bstr(LoadResString(kSaveTinTitle)));
      AddFilter(filters.get(), host::CLSID_FilterTinDatasets, true);
      break;
    case kSaveRaster:
      dialog->put_Title(Bstr(LoadResString(kSaveRasterTitle)));
      AddFilter(filters.get(), host::CLSID_FilterRasterDatasets, true);
      break;
    case kSaveFile:
      dialog->put_Title(Bstr(LoadResString(kSaveFileTitle)));
      AddFilter(filters.get(), host::CLSID_FilterFiles, true);
      break;
    case kSaveFeatures: {
      dialog->put_Title(Bstr(LoadResString(kSaveFeaturesTitle)));
      // Exactly one filter is the default: the one for where the user starts, shapefiles in a
      // plain folder.
      bool personal = IsPersonalGeodatabasePath(Bstr(where));
      bool database = !personal && IsDatabasePath(Bstr(where));
      // Starting at "/data/parcels.mdb" makes the personal-database filter the default,
      // "/gis/Database Connections" the database one, and "/data" the shapefile one.
      AddFilter(filters.get(), host::CLSID_FilterShapefiles, !personal && !database);
      AddFilter(filters.get(), host::CLSID_FilterPersonalDatabaseClasses, personal);
      AddFilter(filters.get(), host::CLSID_FilterDatabaseClasses, database);
      break;
    }
    // Other kinds get neither a title nor a filter.
    default: break;
  }
  dialog->put_StartingLocation(Variant(where));
  VARIANT_BOOL ok = VARIANT_FALSE;
  dialog->DoModalSave(owner, &ok);
  if (!ok) return false;
  ComPtr<IBrowseObject> final;
  dialog->get_FinalLocation(final.put());
  if (!final) ThrowComError(E_POINTER);
  Bstr folder, typed;
  final->get_FullName(&folder);
  dialog->get_Name(&typed);
  // The old strings are freed before the caller's pointers take the new copies.
  if (location) {
    SysFreeString(*location);
    *location = folder.Copy();
  }
  // Folder "/out" and typed name "roads" give the path "/out/roads".
  if (path) {
    SysFreeString(*path);
    *path = AllocBstr(folder.str() + L"/" + typed.str());
  }
  return true;
}

}  // namespace velk::corvane

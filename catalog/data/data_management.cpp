/*
 * Helpers for the data-management commands: whether runs are logged and where, the catalog's
 * selected item, folder browsing into a dialog field, a browse-button icon, a scoped wait cursor,
 * and an event handler that puts data-manager messages on the status bar while logging and
 * counting errors. WithDataManagerEvents keeps a sink connected only while one call runs.
 */
#include "catalog/data/data_management.h"

#include "catalog/data/run_log.h"
#include "common/library_module.h"
#include "framework/files/browse_dialogs.h"
#include "framework/files/datasets.h"
#include "framework/files/last_error_record.h"
#include "framework/host/extension_lookup.h"
#include "framework/host/host_object_creation.h"
#include "framework/files/scratch_folder.h"
#include "platform/com/connection_point.h"
#include "platform/com/text.h"
#include "platform/host/shell/browse_dialog.h"
#include "platform/host/shell/status_bar.h"
#include "platform/win/dialog.h"
#include "platform/win/gdi.h"

namespace velk::corvane {

// Logging starts on; any exception while reading the extension's settings leaves it on, and only a
// successful read of the general setting changes it.
void DataManagementLogSettings::Take() {
  on = true;
  folder.clear();
  try {
    if (ComPtr<IZelExtension> extension = FindZelExtension()) {
      ComPtr<IZelSettings> settings;
      extension->get_Settings(settings.put());
      if (auto general = QueryAs<IGeneralSettings>(settings.get())) {
        VARIANT_BOOL value = VARIANT_TRUE;
        if (SUCCEEDED(general->get_GeneralLogOperations(&value))) on = value == VARIANT_TRUE;
      }
    }
  } catch (...) {
    // Without the extension the default holds.
  }
  if (on) {
    try {
      folder = ScratchWorkFolder(L"DataManagement") + L"/";
    } catch (const ComError& e) {
      // Without a folder for the log (none could be made, or a link or another user's folder
      // stands in its place) the run goes on unlogged; the record says why.
      SetLastErrorInfo(e.Error(), Bstr(e.Description()));
      on = false;
    }
  }
  // The run log level follows the final verdict, so a folder that could not be made also turns
  // level-1 logging off.
  SetRunLogLevel1(on);
}

ComPtr<ICatalogItem> SelectedCatalogItem(HookStruct& hook) {
  ComPtr<IApplication> app;
  hook.GetApplication(app.put());
  auto catalog = QueryAs<ICatalogApplication>(app.get());
  if (!catalog) return nullptr;
  ComPtr<ICatalogItem> item;
  catalog->get_SelectedItem(item.put());
  return item;
}

void RefreshSelectedCatalogItem(HookStruct& hook) {
  if (ComPtr<ICatalogItem> item = SelectedCatalogItem(hook)) item->Refresh();
}

std::wstring BrowseForFolder(HWND owner) {
  return BrowseToOpen(owner, kIdsInputFolderTitle, 0, {host::CLSID_FilterWorkspaces}).path;
}

BrowseIcon::~BrowseIcon() {
  if (icon_) ::DeleteObject(icon_);
}

// The icon is loaded on the first Show and reused after that; if loading fails, the button is left
// unchanged and the next Show tries again.
void BrowseIcon::Show(HWND dialog, int buttonId) {
  constexpr UINT kBrowseIconId = 3005;
  if (!icon_)
    icon_ = ::LoadImageW(DeliverableInstance(), MAKEINTRESOURCEW(kBrowseIconId), IMAGE_ICON, 0, 0,
                         LR_DEFAULTSIZE);
  if (icon_)
    ::SendMessageW(::GetDlgItem(dialog, buttonId), BM_SETIMAGE, IMAGE_ICON,
                   reinterpret_cast<LPARAM>(icon_));
}

// The cursor shown before is kept and the destructor puts it back, so the wait cursor lasts
// exactly as long as the object.
WaitCursor::WaitCursor() : previous_(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
WaitCursor::~WaitCursor() { ::SetCursor(previous_); }

// The edit field is always overwritten, with an empty text when no folder was chosen.
void BrowseForFolderInto(HWND dialog, int editId) {
  std::wstring folder;
  try {
    folder = BrowseForFolder(dialog);
  } catch (...) {
    // No browse dialog: as if cancelled.
  }
  ::SetDlgItemTextW(dialog, editId, folder.c_str());
}

std::wstring DialogItemText(HWND dialog, int id) {
  // At most 32767 characters plus the terminator are read; the returned count excludes the
  // terminator, so the resize trims the buffer to the text, or to empty.
  std::wstring text(32768, L'\0');
  const UINT n = ::GetDlgItemTextW(dialog, id, text.data(), static_cast<int>(text.size()));
  text.resize(n);
  return text;
}

// Only error events are logged and counted, but every message goes to status bar pane 0; with no
// status bar it returns E_POINTER after counting.
HRESULT DataManagerEventCounter::OnEvent(HookStruct& hook, BSTR message, LONG eventType) {
  if (eventType == kDataManagerEventError) {
    LogRunMessage(message ? message : L"");
    ++errors_;
  }
  ComPtr<IStatusBar> bar;
  hook.GetApplicationObject(bar.put());
  if (!bar) return E_POINTER;
  return bar->put_Message(0, message);
}

HRESULT WithDataManagerEvents(IDataManager* manager, IUnknown* sink,
                              const std::function<HRESULT()>& fn) {
  // The cookie stays zero when connecting fails; fn still runs, and nothing is disconnected
  // afterwards.
  DWORD cookie = 0;
  ConnectSink(manager, sink, IidOf<IDataManagerEvents>(), &cookie);
  HRESULT hr = E_FAIL;
  try {
    hr = fn();
  } catch (...) {
    // The sink is disconnected before rethrowing, so a throwing fn does not leave it attached to
    // the manager.
    if (cookie) DisconnectSink(manager, IidOf<IDataManagerEvents>(), cookie);
    throw;
  }
  if (cookie) DisconnectSink(manager, IidOf<IDataManagerEvents>(), cookie);
  return hr;
}

}  // namespace velk::corvane

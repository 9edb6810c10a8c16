/*
 * Shared pieces of the load-data and new-catalog commands. DataManagementLogSettings::Take decides
 * once whether runs are logged and where. RunLoggedOperation opens the kind's log, runs the
 * caller's work (which both commands wrap in WithDataManagerEvents) and closes the log even when
 * the work throws. Meanwhile the data manager's events reach DataManagerEventCounter::OnEvent,
 * which logs and counts the errors, and that count decides whether the errors box follows the run.
 * RpfSwitchHold keeps the host's RPF switch off for the run.
 */
#include "corvane/catalog/data/data_management.h"

#include "corvane/catalog/data/run_log.h"
#include "common/library_module.h"
#include "corvane/framework/files/browse_dialogs.h"
#include "corvane/framework/files/datasets.h"
#include "corvane/framework/files/last_error_record.h"
#include "corvane/framework/files/scratch_folder.h"
#include "corvane/framework/host_queries/extension_lookup.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/resources/resource_ids.h"
#include "platform/com/connection_point.h"
#include "platform/com/text.h"
#include "platform/host/shell/browse_dialog.h"
#include "platform/host/shell/status_bar.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/dialog.h"
#include "platform/win/gdi.h"

namespace velk::corvane {

// Both on and value start true and only a successful read replaces them, so a missing extension or
// a failed read leaves logging on.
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
      // On failure folder stays empty and logging is turned off, so RunLoggedOperation opens no
      // log.
      folder = ScratchWorkFolder(L"DataManagement") + L"/";
    } catch (const ComError& e) {
      // Without a folder for the log (none could be made, or a link or another user's folder
      // stands in its place) the run goes on unlogged; the record says why.
      SetLastErrorInfo(e.Error(), Bstr(e.Description()));
      on = false;
    }
  }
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

RpfSwitchHold::RpfSwitchHold(velkZelCatalogTypeEnum kind)
    : settings_(CreateHostObject<IRpfSettings>(host::CLSID_RpfSettings)) {
  VARIANT_BOOL on = VARIANT_FALSE;
  // cleared_ becomes true only when the switch was on and turning it off succeeded, so Restore
  // never turns on a switch this object left alone.
  if (kind == velkZelCatalogRPF && SUCCEEDED(settings_->get_Switch(&on)) && on == VARIANT_TRUE)
    cleared_ = SUCCEEDED(settings_->put_Switch(VARIANT_FALSE));
}

RpfSwitchHold::~RpfSwitchHold() { Restore(); }

void RpfSwitchHold::Restore() {
  if (!cleared_) return;
  // Reset before the switch goes back on, so Restore followed by the destructor turns it on only
  // once.
  cleared_ = false;
  settings_->put_Switch(VARIANT_TRUE);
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

void BrowseIcon::Show(HWND dialog, int buttonId) {
  // Loaded on the first call only; a failed load sets nothing on the button and is tried again on
  // the next call.
  if (!icon_)
    icon_ = ::LoadImageW(DeliverableInstance(), MAKEINTRESOURCEW(kBrowseBitmapId), IMAGE_ICON, 0, 0,
                         LR_DEFAULTSIZE);
  if (icon_)
    ::SendMessageW(::GetDlgItem(dialog, buttonId), BM_SETIMAGE, IMAGE_ICON,
                   reinterpret_cast<LPARAM>(icon_));
}

void BrowseForFolderInto(HWND dialog, int editId) {
  std::wstring folder;
  // A failed browse leaves folder empty and the empty text is still written, which clears the edit
  // just as a cancel does.
  try {
    folder = BrowseForFolder(dialog);
  } catch (...) {
    // No browse dialog: as if cancelled.
  }
  ::SetDlgItemTextW(dialog, editId, folder.c_str());
}

std::wstring DialogItemText(HWND dialog, int id) {
  // The text is cut at this 32768-character buffer and trimmed to the count the call returns: an
  // edit holding C:\data gives 7.
  std::wstring text(32768, L'\0');
  const UINT n = ::GetDlgItemTextW(dialog, id, text.data(), static_cast<int>(text.size()));
  text.resize(n);
  return text;
}

HRESULT DataManagerEventCounter::OnEvent(HookStruct& hook, BSTR message, LONG eventType) {
  // Only error events are logged and counted; every event goes to pane 0 of the status bar, and an
  // error is counted even when no bar is found.
  if (eventType == kDataManagerEventError) {
    LogRunMessage(message ? message : L"");
    // The first error of a run is its reason, for the host to show beside the errors box.
    if (errors_ == 0) SetLastErrorInfo(E_FAIL, Bstr(message ? message : L""));
    ++errors_;
  }
  ComPtr<IStatusBar> bar;
  hook.GetApplicationObject(bar.put());
  if (!bar) return E_POINTER;
  return bar->put_Message(0, message);
}

const wchar_t* RunLogName(velkZelCatalogTypeEnum kind) {
  switch (kind) {
    case velkZelCatalogDTED: return L"DtedError.log";
    case velkZelCatalogRPF:
    case velkZelCatalogReferencedRPF: return L"RpfError.log";
    default: return L"VpfError.log";
  }
}

void RunLoggedOperation(HookStruct& hook, const DataManagementLogSettings& log,
                        velkZelCatalogTypeEnum kind, DataManagerEventCounter& events,
                        const std::function<void()>& run) {
  const std::wstring logPath = log.folder + RunLogName(kind);
  bool logWritten = false;
  if (log.on) logWritten = OpenRunLog(logPath);
  SetRunLogTimeStamps(true);
  LogRunMessage(L"Starting the operation ...");
  try {
    run();
  } catch (...) {
    CloseRunLog();
    throw;
  }
  LogRunMessage(L"Operation complete ...\n");
  CloseRunLog();
  // The errors box follows any reported error, logged or not; the status text about the log
  // appears only while logging is on.
  if (events.Errors() > 0) {
    if (log.on) {
      // A log that could not be opened is not named as if it had been written.
      const std::wstring text = logWritten ? L"Log File Available at : " + logPath
                                           : L"No log file was written: " + logPath +
                                                 L" could not be opened";
      ShowStatusText(hook, 0, Bstr(text));
    }
    ShowHostMessageBox(hook, kIdsDataManagementErrors, kErrorCaptionId, kStopOk);
  }
}

HRESULT WithDataManagerEvents(IDataManager* manager, IUnknown* sink,
                              const std::function<HRESULT()>& fn) {
  // The sink is unadvised on both the normal and the throwing path; a cookie still zero after
  // ConnectSink is never disconnected.
  DWORD cookie = 0;
  ConnectSink(manager, sink, IidOf<IDataManagerEvents>(), &cookie);
  HRESULT hr = E_FAIL;
  try {
    hr = fn();
  } catch (...) {
    if (cookie) DisconnectSink(manager, IidOf<IDataManagerEvents>(), cookie);
    throw;
  }
  if (cookie) DisconnectSink(manager, IidOf<IDataManagerEvents>(), cookie);
  return hr;
}

}  // namespace velk::corvane

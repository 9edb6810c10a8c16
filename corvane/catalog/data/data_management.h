// What the load-data and new-catalog commands share: the run log settings taken when the
// command is created, the catalog window's selected item, and the data manager's events shown
// on the status bar and counted.
#pragma once

#include <functional>
#include <string>

#include "corvane/framework/host_queries/hook_struct.h"
#include "platform/host/shell/catalog_selection.h"
#include "platform/host/shell/rpf_settings.h"
#include "platform/host/data/table.h"
#include "platform/productline/data_manager.h"

namespace velk::corvane {

inline constexpr UINT kIdsDataManagementErrors = 3724;  // "One or more errors occurred ..."
inline constexpr UINT kIdsInputFolderTitle = 3630;      // "Input Folder"

// Logging on when the general "log operations" setting is on or cannot be read; then the log
// folder is the scratch folder's "DataManagement" folder, made here, and the module's level-1
// switch is set (cleared when off).
struct DataManagementLogSettings {
  bool on = true;
  std::wstring folder;  // ends with a separator; empty while logging is off
  void Take();
};

// The catalog window's selected item; null without a catalog application or a selection.
ComPtr<ICatalogItem> SelectedCatalogItem(HookStruct& hook);
// Tells the selected item to read itself again (nothing without one).
void RefreshSelectedCatalogItem(HookStruct& hook);

// A folder picked in the host's browse dialog (title "Input Folder"); empty when cancelled.
std::wstring BrowseForFolder(HWND owner);
// The browse button of the catalog dialogs: the picked folder goes into the edit, a cancelled
// browse (or a host without the dialog) empties it.
void BrowseForFolderInto(HWND dialog, int editId);
// The text of a dialog's control.
std::wstring DialogItemText(HWND dialog, int id);
// The browse icon of a dialog's browse button, loaded when first shown and deleted with its
// dialog object.
class BrowseIcon {
 public:
  BrowseIcon() = default;
  ~BrowseIcon();
  BrowseIcon(const BrowseIcon&) = delete;
  BrowseIcon& operator=(const BrowseIcon&) = delete;
  void Show(HWND dialog, int buttonId);

 private:
  HANDLE icon_ = nullptr;
};

// The host's RPF switch held off for one run: when the kind is RPF and the switch is on, it is
// turned off here and back on by Restore() or, when the run ends another way, the destructor.
class RpfSwitchHold {
 public:
  explicit RpfSwitchHold(velkZelCatalogTypeEnum kind);
  ~RpfSwitchHold();
  RpfSwitchHold(const RpfSwitchHold&) = delete;
  RpfSwitchHold& operator=(const RpfSwitchHold&) = delete;
  void Restore();

 private:
  ComPtr<IRpfSettings> settings_;
  bool cleared_ = false;
};

// The data manager's events: each shown on the status bar's pane 0; errors (type 100) are
// counted and handed to the run log.
class DataManagerEventCounter {
 public:
  HRESULT OnEvent(HookStruct& hook, BSTR message, LONG eventType);
  void Reset() { errors_ = 0; }
  LONG Errors() const { return errors_; }

 private:
  LONG errors_ = 0;
};

// The run log's file name of a catalog kind.
const wchar_t* RunLogName(velkZelCatalogTypeEnum kind);

// A data-management run as the user sees it: the run log of the catalog kind opened in the log
// folder while logging is on, the run, and when an event was an error the log's path on the
// status bar and the errors box. hook shows them; events counts the run's errors.
void RunLoggedOperation(HookStruct& hook, const DataManagementLogSettings& log,
                        velkZelCatalogTypeEnum kind, DataManagerEventCounter& events,
                        const std::function<void()>& run);

// Runs fn(manager) with sink advised to the manager's events.
HRESULT WithDataManagerEvents(IDataManager* manager, IUnknown* sink,
                              const std::function<HRESULT()>& fn);

}  // namespace velk::corvane

/*
 * Implements the new-catalog command and its dialog. When the dialog opens it takes the workspace
 * from the catalog window's selected item and allows OK and browsing only when there is one. On OK
 * it reads the name, folder and kind. Run then asks a data manager made for that run to create the
 * catalog inside a logged run, with the RPF switch held off and events routed to OnEvent, and then
 * refreshes the selected item.
 */
#include "corvane/catalog/data/new_catalog.h"

#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/wait_cursor.h"
#include "platform/com/out_param.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/track_cancel.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {
LRESULT NewZelLayerDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  HWND combo = ::GetDlgItem(m_hWnd, ncd::kKind);
  // The selection index is kept as kind_ and Kind() casts it to the catalog enum, so the order of
  // these strings decides the kind passed; index 0, VPF, is preselected.
  for (const wchar_t* text : {L"VPF Catalog", L"DTED Catalog", L"RPF Catalog"})
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  ::SendMessageW(combo, CB_SETCURSEL, 0, 0);
  browseIcon_.Show(m_hWnd, ncd::kBrowse);
  // Cleared on every opening, since the same dialog object serves each run.
  kind_ = 0;
  separateRpf_ = false;
  managed_ = false;
  workspace_.Reset();
  try {
    if (ComPtr<ICatalogItem> item = SelectedCatalogItem(Hook())) {
      ComPtr<IName> name;
      ComPtr<IUnknown> opened;
      if (SUCCEEDED(item->get_InternalObjectName(name.put())) && name &&
          SUCCEEDED(name->Open(opened.put())))
        workspace_ = QueryAs<IWorkspace>(opened.get());
    }
  } catch (...) {
    // No catalog application: nothing can be made.
  }
  const BOOL canMake = workspace_ ? TRUE : FALSE;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), canMake);
  ::EnableWindow(::GetDlgItem(m_hWnd, ncd::kBrowse), canMake);
  return TRUE;
}

LRESULT NewZelLayerDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  name_ = DialogItemText(m_hWnd, ncd::kName);
  folder_ = DialogItemText(m_hWnd, ncd::kFolder);
  kind_ = static_cast<LONG>(::SendMessageW(::GetDlgItem(m_hWnd, ncd::kKind), CB_GETCURSEL, 0, 0));
  // Neither of these is chosen in the dialog: every catalog is made with separate RPF catalogs off
  // and managed catalogs on.
  separateRpf_ = false;
  managed_ = true;
  CloseDialog(IDOK);
  return 0;
}

LRESULT NewZelLayerDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(IDCANCEL);
  return 0;
}

LRESULT NewZelLayerDlg::OnBrowse(WORD, WORD, HWND, BOOL&) {
  BrowseForFolderInto(m_hWnd, ncd::kFolder);
  return 0;
}

LRESULT NewZelLayerDlg::OnKindChanged(WORD, WORD, HWND, BOOL&) {
  kind_ = static_cast<LONG>(::SendMessageW(::GetDlgItem(m_hWnd, ncd::kKind), CB_GETCURSEL, 0, 0));
  return 0;
}

HRESULT CreateZelLayer::OnCreate(IUnknown* hook) {
  HRESULT hr = CDlgBasedCmdImpl::OnCreate(hook);
  if (FAILED(hr)) return hr;
  log_.Take();
  return S_OK;
}

HRESULT CreateZelLayer::OnEvent(BSTR message, LONG eventType) {
  return events_.OnEvent(*this, message, eventType);
}

HRESULT CreateZelLayer::Run() {
  VELK_TRY
  if (m_dialog.DoModal(::GetActiveWindow(), 0) != IDOK) return S_OK;
  // Held for the chosen kind, so the switch is turned off only when an RPF catalog is made.
  RpfSwitchHold rpfSwitch(m_dialog.Kind());
  WaitCursor wait;  // until the catalog is made and its item refreshed
  auto manager = CreateHostObject<IDataManager>(productline::CLSID_DataManager);
  auto cancel = CreateHostObject<ITrackCancel>(host::CLSID_CancelTracker);
  cancel->put_CancelOnClick(VARIANT_FALSE);
  cancel->put_CancelOnKeyPress(VARIANT_TRUE);
  events_.Reset();
  const std::wstring folder = m_dialog.Folder();
  // Logged as a load is: the files a new catalog's folder could not give are in the log.
  RunLoggedOperation(*this, log_, m_dialog.Kind(), events_, [&] {
    WithDataManagerEvents(manager.get(), static_cast<IDataManagerEvents*>(this), [&] {
      // An empty folder is passed as a null string rather than an empty one.
      return manager->CreateCatalog(
          m_dialog.Workspace(), m_dialog.Kind(), folder.empty() ? nullptr : Bstr(folder).get(),
          Bstr(m_dialog.Name()), ToVariantBool(m_dialog.SeparateRpfCatalogs()),
          ToVariantBool(m_dialog.ManagedCatalogs()), cancel.get());
    });
  });
  rpfSwitch.Restore();
  RefreshSelectedCatalogItem(*this);
  return S_OK;
  VELK_CATCH
}

HRESULT CreateCreateZelLayer(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<CreateZelLayer>(outer, riid, ppv);
}

}  // namespace velk::corvane

/*
 * Implements the load-data command and its folder dialog. get_Enabled asks TestSelectedItem, which
 * runs CatalogToLoad on the catalog window's selection and keeps the answer, table and kind until
 * another item is selected. Run shows the dialog and tests the selection again. It then passes the
 * table, the typed folder and the kind to the data manager's LoadCatalog inside a logged run, with
 * the RPF switch held off, and afterwards refreshes the selected item.
 */
#include "corvane/catalog/data/load_data.h"

#include <memory>

#include "corvane/catalog/data/run_log.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/wait_cursor.h"
#include "platform/com/out_param.h"
#include "platform/host/data/dataset.h"
#include "platform/host/data/feature_class.h"
#include "platform/host/data/track_cancel.h"
#include "platform/host/data/workspace.h"
#include "platform/registry/host_object_creation.h"

namespace velk::corvane {

LRESULT LoadDataDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  browseIcon_.Show(m_hWnd, ldd::kBrowse);
  return TRUE;
}

LRESULT LoadDataDlg::OnOK(WORD, WORD, HWND, BOOL&) {
  folder_ = DialogItemText(m_hWnd, ldd::kFolder);
  CloseDialog(IDOK);
  return 0;
}

LRESULT LoadDataDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(IDCANCEL);
  return 0;
}

LRESULT LoadDataDlg::OnBrowse(WORD, WORD, HWND, BOOL&) {
  BrowseForFolderInto(m_hWnd, ldd::kFolder);
  return 0;
}

bool CatalogToLoad(ICatalogItem* item, IDataManager* manager, ComPtr<ITable>* table,
                   velkZelCatalogTypeEnum* kind) {
  // The outputs are written only when true is returned; a false answer leaves table and kind as
  // they were.
  if (!item || !manager) return false;
  ComPtr<IName> name;
  if (FAILED(item->get_InternalObjectName(name.put())) || !name) return false;
  ComPtr<IUnknown> opened;
  if (FAILED(name->Open(opened.put())) || !opened) return false;
  auto found = QueryAs<ITable>(opened.get());
  auto dataset = QueryAs<IDataset>(found.get());
  if (!found || !dataset) return false;
  ComPtr<IWorkspace> ws;
  if (FAILED(dataset->get_Workspace(ws.put())) || !ws) return false;
  LONG fullName = -1;
  const bool rasterCatalog =
      SUCCEEDED(found->FindField(Bstr(L"FULL_NAME"), &fullName)) && fullName >= 0;
  const bool featureClass = QueryAs<IFeatureClass>(found.get()) != nullptr;
  static constexpr velkZelCatalogTypeEnum kRasterOrder[] = {velkZelCatalogRPF,
                                                             velkZelCatalogDTED};
  static constexpr velkZelCatalogTypeEnum kFeatureOrder[] = {velkZelCatalogVPF, velkZelCatalogRPF};
  if (!rasterCatalog && !featureClass) return false;
  // FULL_NAME is tested first, so a feature class that has it is tried in the raster order; the
  // first kind the manager accepts wins.
  for (velkZelCatalogTypeEnum k : rasterCatalog ? kRasterOrder : kFeatureOrder) {
    VARIANT_BOOL valid = VARIANT_FALSE;
    manager->IsCatalogValid(k, found.get(), &valid);
    // Only VARIANT_TRUE, with all 16 bits set, counts: a failed call leaves VARIANT_FALSE, and a
    // value such as 1 is not taken.
    if ((static_cast<unsigned>(valid) & 0xFFFFu) == 0xFFFFu) {
      *table = found;
      *kind = k;
      return true;
    }
  }
  return false;
}

HRESULT LoadData::FinalConstruct() {
  return CoCreateInstance(productline::CLSID_DataManager, nullptr, kHostCreationContext,
                          IidOf<IDataManager>(), manager_.put_void());
}

bool LoadData::TestSelectedItem() {
  ComPtr<ICatalogItem> item = SelectedCatalogItem(*this);
  ComPtr<IUnknown> identity = QueryAs<IUnknown>(item.get());
  // Items are compared by COM identity; with no selection the identity is null and the test runs
  // again each time.
  if (identity && testedItem_ && IsSameObject(identity.get(), testedItem_.get()))
    return testedAnswer_;
  ComPtr<ITable> table;
  testedItem_ = identity;
  testedAnswer_ = CatalogToLoad(item.get(), manager_.get(), std::addressof(table), &kind_);
  // table_ is dropped on a false answer, while kind_ keeps its last value.
  table_ = testedAnswer_ ? table : nullptr;
  return testedAnswer_;
}

HRESULT LoadData::get_Enabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = VARIANT_FALSE;
  VELK_TRY
  if (!IsZelExtensionEnabled()) return S_OK;
  *enabled = ToVariantBool(TestSelectedItem());
  return S_OK;
  VELK_CATCH
}

HRESULT LoadData::OnCreate(IUnknown* hook) {
  HRESULT hr = CDlgBasedCmdNoBitmapImpl::OnCreate(hook);
  if (FAILED(hr)) return hr;
  log_.Take();
  return S_OK;
}

HRESULT LoadData::OnEvent(BSTR message, LONG eventType) {
  return events_.OnEvent(*this, message, eventType);
}

HRESULT LoadData::Run() {
  VELK_TRY
  if (m_dialog.DoModal(::GetActiveWindow(), 0) != IDOK) return S_OK;
  // Tested again because the selection may have changed since the last update.
  if (!TestSelectedItem() || !table_) return S_OK;
  RpfSwitchHold rpfSwitch(kind_);
  WaitCursor wait;  // until the load has returned
  auto cancel = CreateHostObject<ITrackCancel>(host::CLSID_CancelTracker);
  cancel->put_CancelOnClick(VARIANT_FALSE);
  // Only a key press cancels the load, not a click.
  cancel->put_CancelOnKeyPress(VARIANT_TRUE);
  events_.Reset();
  const std::wstring folder = m_dialog.Folder();
  RunLoggedOperation(*this, log_, kind_, events_, [&] {
    WithDataManagerEvents(manager_.get(), static_cast<IDataManagerEvents*>(this), [&] {
      return manager_->LoadCatalog(table_.get(), Bstr(folder), kind_, cancel.get());
    });
  });
  // Restored before the refresh so the item is read with the switch back on; on a throw the
  // destructor restores it instead.
  rpfSwitch.Restore();
  RefreshSelectedCatalogItem(*this);
  return S_OK;
  VELK_CATCH
}

HRESULT CreateLoadData(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<LoadData>(outer, riid, ppv);
}

}  // namespace velk::corvane

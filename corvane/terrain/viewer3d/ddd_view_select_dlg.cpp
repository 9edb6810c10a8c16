/*
 * Runs a modal dialog with three checkable layer lists: available map layers, observer point
 * layers and visibility layers, optionally limited to an extent. Launch builds a DDDViewerDlg with
 * an Esc-cancellable tracker and extracts the base surface and the checked layers of each list
 * into it. Then, unless cancelled, it closes this dialog and opens the viewer modally. A failed
 * extraction discards the viewer's work folder and sends the error to the COM error box.
 */
#include "corvane/terrain/viewer3d/ddd_view_select_dlg.h"

#include "common/library_module.h"
#include "corvane/framework/host_queries/layer_queries.h"
#include "corvane/framework/host_queries/map_lookups.h"
#include "corvane/framework/messages/message_boxes.h"
#include "corvane/framework/messages/wait_cursor.h"
#include "interfaces/catalog_layer_ids.h"
#include "interfaces/zel_selected_layer.h"
#include "platform/host/data/track_cancel.h"
#include "platform/host/shell/command.h"
#include "platform/registry/host_object_creation.h"
#include "corvane/terrain/viewer3d/ddd_viewer_dlg.h"
#include "corvane/terrain/viewer3d/viewer_text_ids.h"

namespace velk::corvane {
namespace {

// Layers of the focus map that pass the test, in map order.
void Collect(HookStruct& hook, LayerListViewHelper& list, bool (*test)(ILayer*)) {
  // Columns are reset before collecting, and Layers() is appended to.
  list.ResetColumns();
  ComPtr<IEnumLayer> all = GetMapLayersByInterface(hook, IidOf<IFeatureLayer>());
  if (!all) return;
  ComPtr<ILayer> layer;
  // Stops at the end of the enumeration or at a null layer.
  while (all->Next(layer.put()) == S_OK && layer)
    if (test(layer.get())) list.Layers().push_back(layer);
}

}  // namespace

DDDViewSelectDlg::DDDViewSelectDlg() { m_bModal = true; }

DDDViewSelectDlg::~DDDViewSelectDlg() = default;

ComPtr<ILayer> DDDViewSelectDlg::SelectedLayer() {
  return CurrentSelectedLayer(*this, selectedLayerSource_);
}

LRESULT DDDViewSelectDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  try {
    available_ = std::make_unique<LayerListViewHelper>(LoadResString(kIdsAvailableLayers), this);
    observers_ = std::make_unique<LayerListViewHelper>(LoadResString(kIdsObserverLayers), this);
    flightPaths_ = std::make_unique<LayerListViewHelper>(LoadResString(kIdsFlightPathLayers), this);
    available_->AddLayerTypeFilter(ids::IID_IZelRasterLayer);
    available_->AddLayerTypeFilter(IidOf<IRasterLayer>());
    available_->AddLayerTypeFilter(ids::IID_IZelVectorLayer);
    struct List {
      LayerListViewHelper* list;
      int view, selectAll;
    };
    const List lists[] = {{available_.get(), dvs::kAvailable, dvs::kAvailableAll},
                          {observers_.get(), dvs::kObservers, dvs::kObserversAll},
                          {flightPaths_.get(), dvs::kFlightPaths, dvs::kFlightPathsAll}};
    for (const List& l : lists) {
      l.list->Attach(GetDlgItem(l.view));
      // Only the available list is filled through its type filters; the other two are filled by
      // Collect with their own tests.
      if (l.list == available_.get())
        l.list->Populate(l.list->m_hWnd, 0);
      else
        Collect(*this, *l.list, l.list == observers_.get() ? &IsObserverPointLayer
                                                           : &IsVisibilityLayer);
      // Applied after each list is filled, so every list is limited to the same extent.
      if (extent_) l.list->KeepLayersInExtent(extent_);
      l.list->FillItems();
      if (l.list->Layers().empty()) {
        ::EnableWindow(GetDlgItem(l.selectAll), FALSE);
        // With no available layers, OK is disabled, so Launch cannot be started.
        if (l.list == available_.get()) ::EnableWindow(GetDlgItem(IDOK), FALSE);
      }
    }
  } catch (...) {
    ShowComErrorBox(m_hWnd, std::current_exception());
  }
  // Returns TRUE even after an error, so the dialog still opens with whatever lists were filled.
  return TRUE;
}

LRESULT DDDViewSelectDlg::OnSelectAll(WORD code, WORD id, HWND, BOOL&) {
  // Only BN_CLICKED, code 0, is acted on.
  if (code != 0) return 0;
  // Any id other than the first two picks the flight path list.
  LayerListViewHelper* list = id == dvs::kAvailableAll   ? available_.get()
                              : id == dvs::kObserversAll ? observers_.get()
                                                         : flightPaths_.get();
  // Every row follows the select-all box: checked checks all, unchecked clears all.
  if (list) list->SetAllChecks(IsDlgButtonChecked(id) == BST_CHECKED);
  return 0;
}

LRESULT DDDViewSelectDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  CloseDialog(IDCANCEL);
  return 0;
}

LRESULT DDDViewSelectDlg::OnLaunch(WORD, WORD, HWND, BOOL&) {
  try {
    Launch();
  } catch (...) {
    ShowComErrorBox(m_hWnd, std::current_exception());
  }
  return 0;
}

void DDDViewSelectDlg::Launch() {
  WaitCursor wait;
  auto tracker = CreateHostObject<ITrackCancel>(host::CLSID_CancelTracker);
  // Esc pressed during extraction stops the tracker; the KeepGoing check below sees it.
  tracker->put_CancelOnKeyPress(VARIANT_TRUE);
  DDDViewerDlg viewer(*this, tracker.get());
  viewer.m_bModal = true;
  // Recorded before extraction, so the folder is known even if extraction fails.
  lastWorkFolder_ = viewer.WorkFolder();
  lastCancelled_ = false;
  ComPtr<IEnvelope> extent = QueryAs<IEnvelope>(extent_.get());
  // An extent that is not itself an envelope contributes its envelope.
  if (!extent && extent_) extent_->get_Envelope(extent.put());
  viewer.SetExtent(extent.get());
  try {
    viewer.ExtractViewerSurface(SelectedLayer().get());
    viewer.ExtractLayersToShapefiles(kExtractMapLayers, available_->GetCheckedLayers().get());
    viewer.ExtractLayersToShapefiles(kExtractObservers, observers_->GetCheckedLayers().get());
    viewer.ExtractLayersToShapefiles(kExtractFlightPaths, flightPaths_->GetCheckedLayers().get());
  } catch (...) {
    // An extraction that cannot finish opens no viewer and leaves nothing of its own: the work
    // folder is this launch's alone.
    viewer.DiscardWorkFolder();
    throw;
  }
  // A cancelled extraction leaves this dialog open and opens no viewer.
  if (!viewer.KeepGoing()) {
    lastCancelled_ = true;
    return;
  }
  if (!viewer.LeftOutLayers().empty()) {
    std::wstring names;
    // Left-out layer names are joined with ", " into one message.
    for (const auto& name : viewer.LeftOutLayers()) names += (names.empty() ? L"" : L", ") + name;
    ShowFormattedMessageBox(m_hWnd, kIdsLayersLeftOut, names);
  }
  // This dialog is closed before the viewer runs, so the two are never modal together.
  CloseDialog(IDOK);
  ShowStatusTextById(*this, 0, kIdsLaunchingViewer);
  viewer.DoModal(::GetActiveWindow(), 0);
}

}  // namespace velk::corvane

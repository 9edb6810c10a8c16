/*
 * Drives a check-box list of layers. Populate collects layers through the hook, and
 * KeepLayersInExtent can narrow them. FillItems then adds one row per layer in vector order, so
 * row i shows layer i as long as rows come only from FillItems after ResetColumns.
 * GetCheckedLayers relies on that match to map checked rows back to layers. The mouse and
 * space-bar handlers spread a toggle across the selected rows before the control's own handling
 * toggles the clicked row.
 */
#include "corvane/framework/host_queries/layer_list_view.h"

#include "corvane/framework/host_queries/map_lookups.h"
#include "platform/host/display/layer_kinds.h"
#include "platform/registry/host_object_creation.h"
#include "platform/win/message_queue.h"

namespace velk::corvane {

namespace {
// Pixels added to the title's width for the first width, and taken from the window's width for the
// final one.
constexpr int kColumnMargin = 15;
// In a check-box list view, state image 1 is the empty box and 2 the checked box.
constexpr UINT kCheckedImage = 2;
}  // namespace

LayerListViewHelper::LayerListViewHelper(std::wstring columnTitle, HookStruct* hook)
    : hook_(hook), columnTitle_(std::move(columnTitle)) {}

LayerListViewHelper::~LayerListViewHelper() = default;

BOOL LayerListViewHelper::Attach(HWND listView) {
  // If subclassing fails, the extended style is not applied either.
  if (!SubclassWindow(listView)) return FALSE;
  SetExtendedListViewStyle(kLayerListViewStyle);
  return TRUE;
}

HWND LayerListViewHelper::CreateList(HWND parent, RECT rect, UINT id) {
  HWND h = Create(parent, rect, nullptr, kLayerListStyle, kLayerListExStyle, id);
  if (h) SetExtendedListViewStyle(kLayerListViewStyle);
  return h;
}

void LayerListViewHelper::ResetColumns() {
  InsertColumn(0, columnTitle_.c_str(), LVCFMT_LEFT,
               GetStringWidth(columnTitle_.c_str()) + kColumnMargin);
  RECT r{};
  GetWindowRect(&r);
  // The column is widened to the window's width less the margin, e.g. a 300-pixel-wide window
  // gives 285.
  SetColumnWidth(0, (r.right - r.left) - kColumnMargin);
  DeleteAllItems();
  // Rows and layers are cleared together, so their indices start matching again.
  layers_.clear();
}

void LayerListViewHelper::Populate(HWND window, LONG mode) {
  if (!::IsWindow(window) || !hook_) return;
  ResetColumns();
  for (const IID& iid : typeIds_) {
    ComPtr<IEnumLayer> found = GetMapLayersByInterface(*hook_, iid);
    if (!found) continue;
    ComPtr<ILayer> layer;
    // Next hands over a new reference into the reused pointer each time. Iteration stops on the
    // first result other than S_OK or on a null layer.
    while (found->Next(layer.put()) == S_OK && layer) {
      if (mode == kPopulateVisibleOnly) {
        VARIANT_BOOL visible = VARIANT_FALSE;
        layer->get_Visible(&visible);
        // VARIANT_FALSE is 0, so this skips hidden layers. A failed get_Visible also counts as
        // hidden.
        if (!visible) continue;
      }
      layers_.push_back(layer);
    }
  }
}

void LayerListViewHelper::KeepLayersInExtent(const ComPtr<IGeometry>& geometry) {
  std::vector<ComPtr<ILayer>> kept;
  for (const auto& layer : layers_) {
    // A layer that cannot say where it lies is nowhere, as one without data.
    auto extent = QueryAs<ILayerExtent>(layer.get());
    if (!extent) continue;
    ComPtr<IEnvelope> area;
    extent->get_AreaOfInterest(area.put());
    auto relation = QueryAs<IRelationalOperator>(area.get());
    if (!relation) continue;
    // Starting at VARIANT_TRUE means a failed Disjoint call drops the layer.
    VARIANT_BOOL disjoint = VARIANT_TRUE;
    relation->Disjoint(geometry.get(), &disjoint);
    if (!disjoint) kept.push_back(layer);
  }
  // Kept layers keep their relative order.
  layers_ = std::move(kept);
}

void LayerListViewHelper::FillItems() {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    // A null entry can only come through Layers(); it stops the fill with E_POINTER partway.
    if (!layers_[i]) ThrowComError(E_POINTER);
    Bstr name;
    layers_[i]->get_Name(&name);
    int row = InsertItem(static_cast<int>(i), name.str().c_str());
    VARIANT_BOOL visible = VARIANT_FALSE;
    layers_[i]->get_Visible(&visible);
    // Only VARIANT_TRUE checks the box; a failed get_Visible leaves it unchecked.
    SetCheckState(row, visible == VARIANT_TRUE);
  }
}

void LayerListViewHelper::SetAllChecks(bool checked) {
  int n = GetItemCount();
  for (int i = 0; i < n; ++i) SetCheckState(i, checked ? TRUE : FALSE);
}

ComPtr<ISet> LayerListViewHelper::GetCheckedLayers() {
  auto set = CreateHostObject<ISet>(host::CLSID_Set);
  int n = GetItemCount();
  for (int i = 0; i < n; ++i) {
    // The state image index sits in bits 12 to 15, e.g. state 0x2000 shifted by 12 gives 2, the
    // checked box.
    UINT image = (GetItemState(i, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12;
    if (image != kCheckedImage) continue;
    // A checked row with no matching layer means rows and layers no longer line up, and this
    // throws E_POINTER.
    if (static_cast<std::size_t>(i) >= layers_.size()) ThrowComError(E_POINTER);
    set->Add(layers_[i].get());
  }
  return set;
}

void LayerListViewHelper::PropagateToggle(int row) {
  // On an unselected row only the control's own toggle happens.
  if (!(GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)) return;
  // The other rows take the opposite of the row's current state, since the control toggles the row
  // itself afterwards. Example: a checked row clears every other selected row.
  BOOL newState = GetCheckState(row) ? FALSE : TRUE;
  int n = GetItemCount();
  for (int i = 0; i < n; ++i)
    if (i != row && (GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED)) SetCheckState(i, newState);
}

LRESULT LayerListViewHelper::OnButtonDown(UINT, WPARAM, LPARAM lp, BOOL& handled) {
  handled = FALSE;  // the control's own handling follows and toggles the clicked row
  LVHITTESTINFO hit;
  hit.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  int row = HitTest(&hit);
  // With Ctrl held, the click or key leaves the other selected rows as they are.
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) && !ctrl) PropagateToggle(row);
  return 0;
}

LRESULT LayerListViewHelper::OnKeyDown(UINT, WPARAM wp, LPARAM, BOOL& handled) {
  handled = FALSE;
  if (wp != VK_SPACE) return 0;
  // The space bar acts on the focused row, which need not be the one under the mouse.
  int row = GetNextItem(-1, LVNI_FOCUSED);
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (row >= 0 && !ctrl) PropagateToggle(row);
  return 0;
}

}  // namespace velk::corvane

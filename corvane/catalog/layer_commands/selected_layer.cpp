/*
 * Keeps the selected-layer combo filled. Refresh gathers the valid layers that
 * GetLayersByInterface gives for three layer interfaces, lists their names, and restores the
 * earlier choice by object identity. OnSelChange records the user's pick in selected_, and Current
 * hands that layer out. OnCreate connects to the extension's events once, and each document, view
 * or contents event then refreshes the list once the control's window exists.
 */
#include "corvane/catalog/layer_commands/selected_layer.h"

#include "corvane/framework/commands/window_with_layers_impl.h"
#include "interfaces/zel_layer_interfaces.h"
#include "platform/host/display/layer_kinds.h"

namespace velk::corvane {

void SelectedLayerDlg::Collect(REFIID iid) {
  ComPtr<IEnumLayer> layers = GetLayersByInterface(Hook(), iid);
  if (!layers) return;
  for (;;) {
    ComPtr<ILayer> layer;
    if (layers->Next(layer.put()) != S_OK || !layer) break;
    VARIANT_BOOL valid = VARIANT_FALSE;
    // Layers whose Valid is false are left out of the list.
    if (SUCCEEDED(layer->get_Valid(&valid)) && valid) layers_.push_back(layer);
  }
}

void SelectedLayerDlg::Refresh() {
  refreshing_ = true;
  // The chosen layer is held before layers_ is cleared, because selected_ only indexes the old
  // list.
  ComPtr<ILayer> chosen;
  if (selected_ >= 0 && static_cast<std::size_t>(selected_) < layers_.size())
    chosen = layers_[selected_];
  layers_.clear();
  HWND combo = ::GetDlgItem(m_hWnd, sld::kCombo);
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  // A throw from any Collect stops the gathering, but layers already found stay listed.
  try {
    Collect(IidOf<IRasterLayer>());
    Collect(IidOf<IZelDtedLayer>());
    Collect(IidOf<IZelRasterLayer>());
  } catch (...) {
    // A host without a focus map lists nothing.
  }
  const BOOL any = layers_.empty() ? FALSE : TRUE;
  ::EnableWindow(combo, any);
  ::EnableWindow(::GetDlgItem(m_hWnd, sld::kLabel), any);
  LONG at = 0;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    Bstr name;
    layers_[i]->get_Name(&name);
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.get() ? name.get() : L""));
    // Matching is by COM identity. For example, a layer chosen at index 2 that is now at index 1
    // gives at = 1. If no match is found, at stays 0 and the first layer is chosen. On an empty
    // list, Current later returns null.
    if (chosen && at == 0 && IsSameObject(layers_[i].get(), chosen.get()))
      at = static_cast<LONG>(i);
  }
  ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  selected_ = at;
  refreshing_ = false;
}

ComPtr<ILayer> SelectedLayerDlg::Current() const {
  // This guards against an empty list and against the -1 that CB_GETCURSEL gives when nothing is
  // chosen.
  if (selected_ < 0 || static_cast<std::size_t>(selected_) >= layers_.size()) return nullptr;
  return layers_[selected_];
}

LRESULT SelectedLayerDlg::OnSelChange(WORD, WORD, HWND, BOOL&) {
  selected_ = static_cast<LONG>(::SendMessageW(::GetDlgItem(m_hWnd, sld::kCombo), CB_GETCURSEL, 0, 0));
  return 0;
}

void SelectedLayer::FinalRelease() {
  try {
    // FinalRelease disconnects the event handler that OnCreate connected.
    ZelExtensionEventHandler::Disconnect();
  } catch (...) {
    // The extension may be gone already.
  }
}

HRESULT SelectedLayer::OnCreate(IUnknown* hook) {
  // The base creation runs first, and its failure is returned before any event connection is made.
  HRESULT hr = CToolControlImpl::OnCreate(hook);
  if (FAILED(hr)) return hr;
  VELK_TRY
  // Connected once: the host's view and document events reach the control through the
  // extension object.
  if (!IsConnected()) ZelExtensionEventHandler::Connect(static_cast<ICommand*>(this));
  Dialog().Refresh();
  return S_OK;
  VELK_CATCH
}

HRESULT SelectedLayer::get_CurrentSelectedLayer(ILayer** layer) {
  if (!layer) return E_POINTER;
  *layer = Dialog().Current().Detach();
  return S_OK;
}

HRESULT SelectedLayer::ContentsChanged() {
  // Events raised while Refresh runs are not acted on, so one refresh never starts another inside
  // itself.
  if (Dialog().Refreshing()) return S_OK;
  return RefreshList();
}

HRESULT SelectedLayer::RefreshList() {
  // Before the control is created and its window exists, events are ignored; OnCreate builds the
  // first list.
  if (!Created() || !Dialog().WindowHandle()) return S_OK;
  VELK_TRY
  Dialog().Refresh();
  return S_OK;
  VELK_CATCH
}

HRESULT CreateSelectedLayer(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<SelectedLayer>(outer, riid, ppv);
}

}  // namespace velk::corvane

/*
 * Creates dockable windows on demand and keeps them by name. GetDockableWindow returns a kept
 * window matched without regard to case, or creates the definition from a GUID text or ProgID,
 * calls its OnCreate with the outer object, takes its child window and stores a new
 * DockableWindow. Each window shows or hides that child and forwards caption and user data to its
 * definition until Destroy lets the definition go. DestroyAll takes the list out and destroys the
 * windows in reverse order of creation.
 */
#include "platform/host/shell/dockable_window.h"

#include <cwctype>

#include "platform/com/out_param.h"
#include "platform/com/plain_text.h"
#include "platform/host/data/uid.h"
#include "platform/registry/activation.h"
#include "platform/win/window.h"

namespace velk::host {

void DockableWindow::Init(std::wstring name, IDockableWindowDef* def, HWND child) {
  name_ = std::move(name);
  def_ = def;
  child_ = child;
}

HRESULT DockableWindow::Show(VARIANT_BOOL show) {
  if (!def_) return E_FAIL;
  // The wanted visibility is recorded even when there is no child window or it is gone.
  visible_ = show != VARIANT_FALSE;
  if (child_ && ::IsWindow(child_)) ::ShowWindow(child_, visible_ ? SW_SHOW : SW_HIDE);
  return S_OK;
}

HRESULT DockableWindow::IsVisible(VARIANT_BOOL* visible) {
  // A destroyed window, having no definition, always reports hidden.
  return Out(visible, ToVariantBool(def_ && visible_));
}

HRESULT DockableWindow::get_Caption(BSTR* caption) {
  if (!caption) return E_POINTER;
  *caption = nullptr;
  if (!def_) return E_FAIL;
  return def_->get_Caption(caption);
}

HRESULT DockableWindow::get_UserData(VARIANT* data) {
  if (!data) return E_POINTER;
  VariantInit(data);
  // After Destroy the data is an empty VARIANT with S_OK.
  if (!def_) return S_OK;
  return def_->get_UserData(data);
}

void DockableWindow::Destroy() {
  if (!def_) return;
  if (visible_ && child_ && ::IsWindow(child_)) ::ShowWindow(child_, SW_HIDE);
  visible_ = false;
  // The definition may call back into the host while it is told; keep it alive until then.
  ComPtr<IDockableWindowDef> def = std::move(def_);
  def->OnDestroy();
  // def_ is already null while OnDestroy runs, so a call back into this window sees it destroyed
  // and a second Destroy returns at once.
  def.Reset();
  child_ = nullptr;
}

HRESULT DockableWindowManager::GetDockableWindow(IUID* id, IDockableWindow** window) {
  if (!window) return E_POINTER;
  *window = nullptr;
  if (!id) return E_POINTER;
  VELK_TRY
  std::wstring name = UidText(id);
  if (ComPtr<DockableWindow> found = Find(name)) {
    *window = found.get();
    (*window)->AddRef();
    return S_OK;
  }
  CLSID clsid{};
  // A failed ProgID lookup is returned as it is, and nothing is stored.
  if (!GuidFromString(name, clsid)) {
    HRESULT hr = CLSIDFromProgID(name.c_str(), &clsid);
    if (FAILED(hr)) return hr;
  }
  ComPtr<IDockableWindowDef> def;
  HRESULT hr =
      CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IidOf<IDockableWindowDef>(), def.put_void());
  if (FAILED(hr)) return hr;
  if (!def) return E_NOINTERFACE;
  hr = def->OnCreate(outer_);
  // A definition whose OnCreate fails is not kept, so the next request tries again.
  if (FAILED(hr)) return hr;
  HWND child = nullptr;
  // If the definition gives no child window, Show only records the wanted state.
  def->get_ChildHWND(&child);
  ComObject<DockableWindow>* p = nullptr;
  Check(ComObject<DockableWindow>::Create(&p));
  auto entry = ComPtr<DockableWindow>::Attach(p);
  entry->Init(name, def.get(), child);
  windows_.push_back(entry);
  *window = entry.get();
  (*window)->AddRef();
  return S_OK;
  VELK_CATCH
}

ComPtr<DockableWindow> DockableWindowManager::Find(const std::wstring& name) const {
  for (const auto& w : windows_)
    if (EqualsNoCase(w->Name(), name)) return w;
  return nullptr;
}

void DockableWindowManager::DestroyAll() {
  // A definition told of its end may ask the manager again; work on the list taken out.
  std::vector<ComPtr<DockableWindow>> windows = std::move(windows_);
  windows_.clear();
  // Reverse order: the window created last is destroyed first.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) (*it)->Destroy();
}

}  // namespace velk::host

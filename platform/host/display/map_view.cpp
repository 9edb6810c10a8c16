/*
 * Exposes a map and its window through the view hook. The active view is whatever the held map
 * answers for IActiveView, and MakeMapView makes a fresh Map when it is given none, so a view made
 * there always holds one.
 */
#include "platform/host/display/map_view.h"

#include "platform/com/out_param.h"

namespace velk::host {

HRESULT MapView::get_ActiveView(IActiveView** view) {
  if (!view) return E_POINTER;
  *view = nullptr;
  // With no map the call succeeds, and the view stays null.
  if (!map_) return S_OK;
  return map_->QueryInterface(IidOf<IActiveView>(), reinterpret_cast<void**>(view));
}

HRESULT MapView::get_hWnd(HWND* window) {
  return Out(window, window_);
}

ComPtr<IMapViewHook> MakeMapView(IMap* map, HWND window) {
  ComPtr<IMap> shown(map);
  if (!shown) shown = MakeObjectPtr<Map, IMap>();
  auto view = MakeObjectPtr<MapView, IMapViewHook>();
  static_cast<MapView*>(view.get())->Init(shown.get(), window);
  return view;
}

}  // namespace velk::host

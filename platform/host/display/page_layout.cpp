/*
 * Holds the focus map and counts the refreshes it is asked for; it draws nothing, and its name is
 * always "Layout".
 */
#include "platform/host/display/page_layout.h"

#include "platform/com/out_param.h"

namespace velk::host {

HRESULT PageLayout::get_Name(BSTR* name) { return OutText(name, L"Layout"); }

HRESULT PageLayout::put_FocusMap(IMap* map) {
  map_ = map;
  return S_OK;
}

HRESULT PageLayout::Refresh() {
  ++refreshes_;
  return S_OK;
}

}  // namespace velk::host

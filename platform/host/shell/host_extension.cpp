/*
 * A plain extension that holds a name, a description and a state, with Startup and Shutdown doing
 * nothing. MakeHostExtension creates one and picks its description from the name, and the product
 * name is the same text as the name.
 */
#include "platform/host/shell/host_extension.h"

#include "platform/com/out_param.h"

namespace velk::host {

void HostExtension::Init(std::wstring name, std::wstring description, LONG state) {
  name_ = std::move(name);
  description_ = std::move(description);
  state_ = state;
}

HRESULT HostExtension::get_Name(BSTR* name) { return OutText(name, name_); }

HRESULT HostExtension::Startup(VARIANT*) { return S_OK; }
HRESULT HostExtension::Shutdown() { return S_OK; }

HRESULT HostExtension::get_ProductName(BSTR* name) { return get_Name(name); }

HRESULT HostExtension::get_Description(BSTR* description) {
  return OutText(description, description_);
}

HRESULT HostExtension::get_State(LONG* state) {
  return Out(state, state_);
}

// The state is stored as given, with no check of its range.
HRESULT HostExtension::put_State(LONG state) {
  state_ = state;
  return S_OK;
}

ComPtr<IExtension> MakeHostExtension(const std::wstring& name, LONG state) {
  auto ext = MakeObjectPtr<HostExtension, IExtension>();
  // The match is exact and case-sensitive: "Quentara" gives "Raster analysis", "Sorrelin" gives
  // "3-D analysis", and any other name an empty description.
  std::wstring description = name == L"Quentara"   ? L"Raster analysis"
                             : name == L"Sorrelin" ? L"3-D analysis"
                                                   : L"";
  static_cast<HostExtension*>(ext.get())->Init(name, description, state);
  return ext;
}

}  // namespace velk::host

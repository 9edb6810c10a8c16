/*
 * Keeps named COM variants in the order they were first set, matched by name without regard to
 * case. SetProperty replaces the value of a name already present or appends a new pair;
 * GetProperty copies a value out and RemoveProperty erases it, all through Find's linear scan.
 * ReadTextProperty reads one text value through any IPropertySet.
 */
#include "platform/host/data/property_set_object.h"

#include "platform/com/out_param.h"
#include "platform/com/plain_text.h"

#include <cwctype>

namespace velk::host {

namespace {
bool SameName(const std::wstring& a, BSTR b) { return EqualsNoCase(a, BstrToWstring(b)); }
}  // namespace

// SetProperty never appends a name that already matches, so the first match is the only one.
std::vector<std::pair<std::wstring, Variant>>::iterator PropertySet::Find(BSTR name) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (SameName(it->first, name)) return it;
  return items_.end();
}

HRESULT PropertySet::get_Count(LONG* count) { return Out(count, static_cast<LONG>(items_.size())); }

HRESULT PropertySet::SetProperty(BSTR name, VARIANT value) {
  if (SysStringLen(name) == 0) return E_INVALIDARG;
  VELK_TRY
  Variant v(value);
  auto it = Find(name);
  if (it != items_.end())
    it->second = std::move(v);
  else
    items_.emplace_back(BstrToWstring(name), std::move(v));
  return S_OK;
  VELK_CATCH
}

HRESULT PropertySet::GetProperty(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantInit(value);
  auto it = Find(name);
  if (it == items_.end()) return E_INVALIDARG;
  return VariantCopy(value, &it->second);
}

HRESULT PropertySet::RemoveProperty(BSTR name) {
  auto it = Find(name);
  if (it == items_.end()) return E_INVALIDARG;
  items_.erase(it);
  return S_OK;
}

bool ReadTextProperty(IPropertySet* set, const wchar_t* name, std::wstring& out) {
  if (!set) return false;
  Variant v;
  Bstr n(name);
  // A missing name, a failed call or a value other than text gives false and leaves out untouched.
  if (FAILED(set->GetProperty(n, &v)) || v.vt != VT_BSTR) return false;
  out = BstrToWstring(v.bstrVal);
  return true;
}

}  // namespace velk::host

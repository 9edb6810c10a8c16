/*
 * Answers a layer's class identity: the CLSID as given, and its ProgID looked up in the registry
 * and returned as a BSTR.
 */
#include "lumeris/class_identity.h"

#include "platform/com/out_param.h"
#include "platform/registry/activation.h"

namespace velk::lumeris {

HRESULT ClassIdentityClsid(REFCLSID clsid, GUID* out) { return Out(out, clsid); }

HRESULT ClassIdentityProgId(REFCLSID clsid, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  GUID id{};
  HRESULT hr = ClassIdentityClsid(clsid, &id);
  if (FAILED(hr)) return hr;
  LPOLESTR progId = nullptr;
  hr = ProgIDFromCLSID(id, &progId);
  if (FAILED(hr)) return hr;
  *out = SysAllocString(progId);
  CoTaskMemFree(progId);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace velk::lumeris

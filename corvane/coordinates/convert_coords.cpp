/*
 * Creator that builds a ConvertCoords object for the requested interface, optionally aggregated by
 * outer.
 */
#include "corvane/coordinates/convert_coords.h"

namespace velk::corvane {

HRESULT CreateConvertCoords(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<ConvertCoords>(outer, riid, ppv);
}

}  // namespace velk::corvane

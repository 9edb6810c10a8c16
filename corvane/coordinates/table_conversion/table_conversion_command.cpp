/*
 * Supplies the object map's creation routine for the convert-coordinates command.
 */
#include "corvane/coordinates/table_conversion/table_conversion_command.h"

namespace velk::corvane {

HRESULT CreateConvertCoords(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<ConvertCoords>(outer, riid, ppv);
}

}  // namespace velk::corvane

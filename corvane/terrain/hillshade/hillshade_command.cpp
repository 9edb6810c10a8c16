/*
 * Creates the hillshade command, answers whether it is enabled from its catalogue entry's rule,
 * and registers a hillshade dialog maker for the terrain tools.
 */
#include "corvane/terrain/hillshade/hillshade_command.h"

#include <memory>

namespace velk::corvane {

HRESULT Hillshade::get_Enabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = VARIANT_FALSE;
  VELK_TRY
  return EnabledByRule(CatalogueEntry().rule, nullptr, enabled);
  VELK_CATCH
}

HRESULT CreateHillshade(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<Hillshade>(outer, riid, ppv);
}

void RegisterHillshadeDialogForTools() {
  SetAreaDialogMaker(AreaDialogKind::kHillshade,
                     [] { return std::make_unique<HillshadeDialogForTools>(); });
}

}  // namespace velk::corvane

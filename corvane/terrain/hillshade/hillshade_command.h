// The hillshade command: enabled while the extension object is enabled and the host extension
// Quentara or else Sorrelin is; a click runs the hillshade dialog modally, owned by the active
// window.
#pragma once

#include "corvane/framework/commands/class_catalogue.h"
#include "corvane/framework/commands/dlg_cmd_impl.h"
#include "corvane/framework/host_queries/area_dialog_port.h"
#include "corvane/terrain/hillshade/hillshade_dlg.h"

// The command's own interface; it adds nothing to IUnknown.
struct IZelHillshade : IUnknown {
  VELK_INTERFACE_ID("{90AB3B96-BA59-4A8F-ABAD-3E2FDFFD43CA}")
};

namespace velk::corvane {

class Hillshade : public CDlgBasedCmdImpl<Hillshade, HillshadeDlg, 1, IZelHillshade>,
                  public CatalogueIds<ClassId::Hillshade> {
 public:
  Hillshade() : CDlgBasedCmdImpl(kBitmapId) {}
  HRESULT get_Enabled(VARIANT_BOOL* enabled) override;
  HillshadeDlg& Dialog() { return m_dialog; }
};

// A modal hillshade dialog of its own, for the terrain tools.
class HillshadeDialogForTools : public AreaDialogPort {
 public:
  void SetHook(IUnknown* hook) override { dialog_.m_dialog.SetHook(hook); }
  void SetInputs(ILayer* layer, IEnvelope* area) override {
    dialog_.m_dialog.SetInputs(layer, area);
  }
  void RunModal() override { dialog_.RunModal(); }
  HillshadeDlg& Dialog() { return dialog_.m_dialog; }

 private:
  CDlgCmdImpl<HillshadeDlg, 1> dialog_;
};

// Hands the terrain tools made from now on this hillshade dialog.
void RegisterHillshadeDialogForTools();

// The creation routine of the object map (plain or aggregated).
HRESULT CreateHillshade(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace velk::corvane

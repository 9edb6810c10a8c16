/*
 * Exposes the host switch stored under kRpfSwitchValue through the shared ReadHostSwitch and
 * WriteHostSwitch, so it reads on unless the value holds 0, and each call goes to the registry.
 */
#include "platform/host/shell/rpf_settings.h"

#include "platform/com/out_param.h"
#include "platform/host/shell/result_settings.h"

namespace velk::host {
namespace {

class RpfSettings : public ComObjectRoot<RpfSettings, IRpfSettings> {
 public:
  HRESULT get_Switch(VARIANT_BOOL* on) override {
    return Out(on, ToVariantBool(ReadHostSwitch(kRpfSwitchValue)));
  }
  HRESULT put_Switch(VARIANT_BOOL on) override {
    return WriteHostSwitch(kRpfSwitchValue, on != VARIANT_FALSE);
  }
};

}  // namespace

HRESULT CreateRpfSettingsObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RpfSettings>(outer, riid, ppv);
}

}  // namespace velk::host

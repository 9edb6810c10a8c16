#include "platform/host/shell/rpf_settings.h"

#include "platform/com/out_param.h"
#include "platform/host/shell/result_settings.h"
#include "platform/registry/registry.h"

namespace velk::host {
namespace {

class RpfSettings : public ComObjectRoot<RpfSettings, IRpfSettings> {
 public:
  HRESULT get_Switch(VARIANT_BOOL* on) override {
    if (!on) return E_POINTER;
    DWORD value = 1;
    if (!reg::ReadDword(reg::Hive::CurrentUser, kHostSettingsKey, kRpfSwitchValue, value))
      value = 1;
    *on = ToVariantBool(value != 0);
    return S_OK;
  }
  HRESULT put_Switch(VARIANT_BOOL on) override {
    const LSTATUS s = reg::WriteDword(reg::Hive::CurrentUser, kHostSettingsKey, kRpfSwitchValue,
                                      on != VARIANT_FALSE ? 1 : 0);
    return s == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<std::uint32_t>(s));
  }
};

}  // namespace

HRESULT CreateRpfSettingsObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<RpfSettings>(outer, riid, ppv);
}

}  // namespace velk::host

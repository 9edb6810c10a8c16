// The host's switch that catalog runs over RPF data turn off while they work and back on after,
// kept with the host's own settings under HKCU "Software\Velk\Desktop10.0\Trevik\Settings".
#pragma once

#include "platform/com/object.h"

struct IRpfSettings : IUnknown {
  VELK_INTERFACE_ID("{5C0E7A21-9B3D-4F6E-8A14-D27B3E95C0A8}")
  // The switch; true until something turns it off.
  virtual HRESULT get_Switch(VARIANT_BOOL* on) = 0;
  virtual HRESULT put_Switch(VARIANT_BOOL on) = 0;
};

namespace velk::host {

inline constexpr CLSID CLSID_RpfSettings = MakeGuid("{A3F6C915-2E47-4B8D-9C50-71E8D4B2F6A3}");
inline constexpr const wchar_t* kRpfSwitchValue = L"RpfSwitch";

HRESULT CreateRpfSettingsObject(IUnknown* outer, REFIID riid, void** ppv);

}  // namespace velk::host

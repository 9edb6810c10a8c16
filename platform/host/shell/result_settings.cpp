/*
 * Reads and writes the host's on/off switches as DWORD values under the current user's settings
 * key. ResultSettings exposes the switch for adding results to the map, and goes to the registry
 * on each get and put, keeping no copy.
 */
#include "platform/host/shell/result_settings.h"

#include "platform/com/out_param.h"
#include "platform/registry/registry.h"

namespace velk::host {
namespace {

class ResultSettings : public ComObjectRoot<ResultSettings, IResultSettings> {
 public:
  HRESULT get_AddResultsToMap(VARIANT_BOOL* add) override {
    return Out(add, ToVariantBool(ReadHostSwitch(kAddResultsToMapValue)));
  }
  HRESULT put_AddResultsToMap(VARIANT_BOOL add) override {
    return WriteHostSwitch(kAddResultsToMapValue, add != VARIANT_FALSE);
  }
};

}  // namespace

bool ReadHostSwitch(const wchar_t* value) {
  // A failed read leaves the result on: value 0 gives false, 5 gives true, and a missing value
  // gives true.
  DWORD stored = 1;
  return !reg::ReadDword(reg::Hive::CurrentUser, kHostSettingsKey, value, stored) || stored != 0;
}

HRESULT WriteHostSwitch(const wchar_t* value, bool on) {
  const LSTATUS s =
      reg::WriteDword(reg::Hive::CurrentUser, kHostSettingsKey, value, on ? 1 : 0);
  // A registry error becomes its Win32 HRESULT, such as HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED).
  return s == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<std::uint32_t>(s));
}

HRESULT CreateResultSettingsObject(IUnknown* outer, REFIID riid, void** ppv) {
  return CreateInstance<ResultSettings>(outer, riid, ppv);
}

}  // namespace velk::host

#include "corvane/catalog/options/option_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/com/text.h"
#include "platform/productline/tarvos_settings.h"
#include "platform/registry/hive_file.h"
#include "platform/win/file_system.h"
#include "platform/win/thread.h"

namespace velk::corvane {
namespace {

constexpr const wchar_t* kSettingsKey = productline::kTarvosSettingsKey;

// The full path of a file name, or the name itself when it cannot be made full.
std::wstring FullPath(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (!n) return path;
  std::wstring out(n, L'\0');
  DWORD got = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
  out.resize(got);
  return out;
}

// An options file is small: the settings' values in their areas take a few kilobytes. A file far
// beyond that is refused before it is read into memory.
constexpr std::uintmax_t kMaxOptionFileBytes = 1u << 20;

const productline::SettingDecl* FindDecl(const std::wstring& area, const std::wstring& name) {
  for (const auto& decl : productline::kSettingDecls)
    if (reg::NamesEqual(decl.area, area) && reg::NamesEqual(decl.name, name)) return &decl;
  return nullptr;
}

bool IsArea(const std::wstring& name) {
  for (const auto& decl : productline::kSettingDecls)
    if (reg::NamesEqual(decl.area, name)) return true;
  return false;
}

// Whether a stored value is of the kind the program writes for the setting: on/off and whole
// numbers as DWORDs, reals, texts and symbols as texts (a real may also come as a DWORD).
bool KindFits(const productline::SettingDecl& decl, const reg::Value& v) {
  switch (decl.type) {
    case productline::SettingType::Bool:
    case productline::SettingType::Long: return v.type == REG_DWORD;
    case productline::SettingType::Double: return v.type == REG_SZ || v.type == REG_DWORD;
    case productline::SettingType::String:
    case productline::SettingType::Symbol: return v.type == REG_SZ;
  }
  return false;
}

// Whether the tree is one this program wrote: the settings key as its root, only the settings'
// areas below it, and in them only the settings' values of their kinds. Else what is not, named.
bool IsOptionsTree(const reg::files::KeyTree& tree, std::wstring& problem) {
  const std::wstring settingsKey = kSettingsKey;
  const std::wstring rootName = settingsKey.substr(settingsKey.rfind(L'\\') + 1);
  if (!reg::NamesEqual(tree.name, rootName)) {
    problem = L"the file holds the key \"" + tree.name + L"\", not this program's settings (\"" +
              rootName + L"\")";
    return false;
  }
  if (!tree.values.empty()) {
    problem = L"the file holds the value \"" + tree.values.front().first +
              L"\" beside the settings' areas";
    return false;
  }
  if (tree.children.empty()) {
    problem = L"the file holds none of the settings' areas";
    return false;
  }
  for (const reg::files::KeyTree& area : tree.children) {
    if (!IsArea(area.name)) {
      problem = L"the file holds the key \"" + area.name + L"\", which is no area of the settings";
      return false;
    }
    if (!area.children.empty()) {
      problem = L"the area \"" + area.name + L"\" holds the key \"" + area.children.front().name +
                L"\"; the settings' areas hold values only";
      return false;
    }
    for (const auto& [name, value] : area.values) {
      const productline::SettingDecl* decl = FindDecl(area.name, name);
      if (!decl) {
        problem = L"the area \"" + area.name + L"\" holds the value \"" + name +
                  L"\", which is no setting of it";
        return false;
      }
      if (!KindFits(*decl, value)) {
        problem = name + L" is stored as a value of another kind than the options write";
        return false;
      }
    }
  }
  return true;
}

// The number settings a page shows as a list of choices and replaces on every OK with the
// choice it shows (the General page writes all its controls): a value that is none of them
// would not survive the page. Settings a page writes only when the user changed them (the
// DMS hemisphere style, the geodesy line type) keep whatever they hold through OK, and are
// saved and loaded as they are; so are the numbers the pages show in edit boxes (the 3-D
// steps, the MGRS precision) and the layers' wireframe modes (a layer stores any mode and
// draws one it does not know as it was).
struct SettingChoices {
  const wchar_t* area;
  const wchar_t* name;
  std::vector<double> allowed;
};

const std::vector<SettingChoices>& ListedSettings() {
  static const std::vector<SettingChoices> lists = {
      {L"General", L"GeneralAzimuthUnits", {11, 1, 2, 3}},
      {L"General", L"GeneralDistanceUnits", {9, 3, 99, 10, 5, 6}},
  };
  return lists;
}

std::wstring NumberText(double v) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%g", v);
  return text;
}

std::wstring ErrorText(LONG code) {
  switch (code) {
    case ERROR_BADDB: return L"the hive cannot be read";
    case ERROR_ACCESS_DENIED: return L"access is denied";
    case ERROR_FILE_NOT_FOUND: return L"there is no such file";
    case ERROR_WRITE_FAULT: return L"the file cannot be written";
    case ERROR_OUTOFMEMORY: return L"out of memory";
    default: return L"error " + std::to_wstring(code);
  }
}

// The number a stored value holds: a DWORD as a signed number, a text as a number in the C
// locale; false for anything else.
bool StoredNumber(const reg::Value& v, double& out) {
  if (v.type == REG_DWORD) {
    out = static_cast<std::int32_t>(v.number);
    return true;
  }
  if (v.type != REG_SZ) return false;
  const std::string text = ToUtf8(v.text);
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0' && std::isfinite(out);
}

// Whether every setting a page shows as a list holds one of its choices, and every on/off
// setting is on or off; else the first that does not, named.
// value finds a setting's stored value (null when none is stored).
bool SettingsInRange(const std::function<const reg::Value*(const productline::SettingDecl&)>& value,
                     std::wstring& problem) {
  for (const auto& decl : productline::kSettingDecls) {
    const reg::Value* stored = value(decl);
    if (!stored) continue;
    double number = 0;
    const bool isNumber = StoredNumber(*stored, number);
    if (decl.type == productline::SettingType::Bool) {
      if (isNumber && (number == 0 || number == -1 || number == 1)) continue;
      problem = std::wstring(decl.name) + L" is neither on nor off";
      return false;
    }
    for (const SettingChoices& list : ListedSettings()) {
      if (!reg::NamesEqual(list.area, decl.area) || !reg::NamesEqual(list.name, decl.name))
        continue;
      if (isNumber &&
          std::find(list.allowed.begin(), list.allowed.end(), number) != list.allowed.end())
        continue;
      problem = std::wstring(decl.name) + L" holds " +
                (isNumber ? NumberText(number) : std::wstring(L"no number")) +
                L", which is none of the choices its page lists";
      return false;
    }
  }
  return true;
}

bool TreeInRange(reg::files::KeyTree& tree, std::wstring& problem) {
  return SettingsInRange(
      [&](const productline::SettingDecl& decl) -> const reg::Value* {
        reg::files::KeyTree* area = tree.Child(decl.area);
        return area ? area->FindValue(decl.name) : nullptr;
      },
      problem);
}

bool RegistryInRange(std::wstring& problem) {
  std::vector<std::pair<const productline::SettingDecl*, reg::Value>> stored;
  for (const auto& decl : productline::kSettingDecls) {
    reg::Value v;
    if (reg::ReadValue(reg::Hive::CurrentUser, std::wstring(kSettingsKey) + L"\\" + decl.area,
                       decl.name, v))
      stored.emplace_back(&decl, std::move(v));
  }
  return SettingsInRange(
      [&](const productline::SettingDecl& decl) -> const reg::Value* {
        for (const auto& [d, v] : stored)
          if (d == &decl) return &v;
        return nullptr;
      },
      problem);
}

}  // namespace

LONG SaveRegistryKeyToFile(HKEY root, const wchar_t* subKey, const wchar_t* file) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG r = RegCreateKeyExW(root, subKey, 0, nullptr, REG_OPTION_BACKUP_RESTORE, KEY_QUERY_VALUE,
                           nullptr, &key, &disposition);
  if (r != ERROR_SUCCESS) return r;
  r = RegSaveKeyW(key, file, nullptr);
  RegCloseKey(key);
  return r;
}

bool EnableBackupRestorePrivileges(HANDLE* token, BackupRestoreState* previous) {
  *token = nullptr;
  HANDLE t = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &t)) {
    std::printf("OpenProcessToken() failed with code %d\n", static_cast<int>(GetLastError()));
    return false;
  }
  BackupRestoreState wanted;
  wanted.PrivilegeCount = 2;
  bool ok = LookupPrivilegeValueW(nullptr, SE_RESTORE_NAME, &wanted.Privileges[0].Luid) &&
            LookupPrivilegeValueW(nullptr, SE_BACKUP_NAME, &wanted.Privileges[1].Luid);
  wanted.Privileges[0].Attributes = wanted.Privileges[1].Attributes = SE_PRIVILEGE_ENABLED;
  DWORD length = 0;
  ok = ok && AdjustTokenPrivileges(t, FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&wanted),
                                   sizeof(BackupRestoreState),
                                   reinterpret_cast<TOKEN_PRIVILEGES*>(previous), &length);
  if (!ok) {
    CloseHandle(t);
    return false;
  }
  *token = t;
  return true;
}

bool RestorePrivileges(HANDLE token, BackupRestoreState* previous) {
  if (!token) return false;
  AdjustTokenPrivileges(token, FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(previous), 0, nullptr,
                        nullptr);
  bool ok = GetLastError() == 0;
  CloseHandle(token);
  return ok;
}

void SendMessageToDescendants(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool deep) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, message, wParam, lParam);
    if (deep && GetWindow(child, GW_CHILD))
      SendMessageToDescendants(child, message, wParam, lParam, deep);
  }
}

OptionFileResult SaveSettingsToFile(const std::wstring& path, std::wstring* problem) {
  // What the loader would refuse is not saved: every file the program writes loads again.
  std::wstring outOfRange;
  if (!RegistryInRange(outOfRange)) {
    if (problem) *problem = outOfRange;
    return OptionFileResult::OutOfRange;
  }
  HANDLE token = nullptr;
  BackupRestoreState previous;
  if (!EnableBackupRestorePrivileges(&token, &previous)) return OptionFileResult::NoPrivileges;
  // Trace: the root key handle as the signed value it has, the key and the file.
  std::printf("Saving %d %s %s\n",
              static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(
                  reinterpret_cast<std::uintptr_t>(HKEY_CURRENT_USER)))),
              ToUtf8(kSettingsKey).c_str(), ToUtf8(path).c_str());
  std::fflush(stdout);
  const std::wstring full = FullPath(path);
  // The new file is written whole under a working name beside the old one (so the rename stays
  // on one volume), then takes the name in one step: until then the old file keeps its name and
  // content, whatever stops the save.
  std::filesystem::path folder = std::filesystem::path(ToUtf8(full)).parent_path();
  std::wstring working = FromUtf8((folder / "fnXXXXXX").string());
  LONG r = ERROR_WRITE_FAULT;
  if (_wmktemp(working.data())) {
    r = SaveRegistryKeyToFile(HKEY_CURRENT_USER, kSettingsKey, working.c_str());
    if (r == ERROR_SUCCESS && _wrename(working.c_str(), full.c_str()) != 0) r = ERROR_WRITE_FAULT;
    if (r != ERROR_SUCCESS) _wremove(working.c_str());
  }
  RestorePrivileges(token, &previous);
  if (r != ERROR_SUCCESS && problem) *problem = full + L" cannot be written (" + ErrorText(r) + L")";
  return r == ERROR_SUCCESS ? OptionFileResult::Done : OptionFileResult::Failed;
}

OptionFileResult LoadSettingsFromFile(const std::wstring& path, std::wstring* problem) {
  auto refuse = [&](OptionFileResult result, const std::wstring& why) {
    if (problem) *problem = why;
    return result;
  };
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(ToUtf8(path), ec);
  if (!ec && size > kMaxOptionFileBytes)
    return refuse(OptionFileResult::NotSettings,
                  L"the file holds " + std::to_wstring(size) +
                      L" bytes, far more than an options file of this program (a few kilobytes)");
  reg::files::KeyTree tree;
  std::string why;
  if (!reg::files::ParseHive(ToUtf8(path), tree, why))
    return refuse(OptionFileResult::NotSettings,
                  L"the file is no options file (" + FromUtf8(why) + L")");
  std::wstring wrong;
  if (!IsOptionsTree(tree, wrong)) return refuse(OptionFileResult::NotSettings, wrong);
  if (!TreeInRange(tree, wrong)) return refuse(OptionFileResult::OutOfRange, wrong);
  HANDLE token = nullptr;
  BackupRestoreState previous;
  if (!EnableBackupRestorePrivileges(&token, &previous))
    return refuse(OptionFileResult::NoPrivileges, L"the restore privilege cannot be held");
  // A root where the settings were never written has no settings key yet: it is made.
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, &key, &disposition);
  if (r == ERROR_SUCCESS) {
    r = RegRestoreKeyW(key, path.c_str(), REG_FORCE_RESTORE);
    RegCloseKey(key);
  }
  RestorePrivileges(token, &previous);
  if (r != ERROR_SUCCESS)
    return refuse(OptionFileResult::Failed,
                  L"the settings cannot be replaced (" + ErrorText(r) + L")");
  return OptionFileResult::Done;
}

}  // namespace velk::corvane

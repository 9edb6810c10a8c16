/*
 * Fills LocalizedCoordinateSymbols with hemisphere letters from a resource module and number
 * symbols from the user-default locale, then builds the escaped alternation groups that the
 * validators splice into patterns. The resource module comes from an atomic hook that
 * SetSymbolResourceSource sets and each default construction reads. Each field keeps its English
 * default when its load fails. DmsTextForEngine and DmsTextForUser map DMS text between the user's
 * symbols and the engine's N, S, E, W and ".".
 */
#include "corvane/coordinates/notation/localized_coordinate_symbols.h"

#include <atomic>

#include "common/library_module.h"
#include "platform/win/locale_source.h"

namespace velk::corvane {

namespace {

// Read at each default construction, so a source set later affects only symbols built afterwards.
std::atomic<SymbolResourceSource> g_resourceSource{nullptr};

// The first character of a string-table entry, when the entry loads.
void LoadLetter(HINSTANCE resources, UINT id, std::wstring& letter) {
  wchar_t buf[64];
  // LoadStringW returns the copied length, so a missing entry or a null module leaves the English
  // letter; only the first character is kept.
  if (resources && LoadStringW(resources, id, buf, 64) > 0) letter.assign(1, buf[0]);
}

// A locale symbol replaces the default only when it is exactly one character.
void LoadLocaleSymbol(LCTYPE type, std::wstring& symbol) {
  wchar_t buf[16];
  // GetLocaleInfoW counts the terminating NUL, so 2 means a one-character symbol; a longer symbol
  // keeps the default.
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buf, 16) == 2) symbol.assign(1, buf[0]);
}

}  // namespace

void SetSymbolResourceSource(SymbolResourceSource source) { g_resourceSource.store(source); }

std::wstring EscapeForPattern(const std::wstring& symbol) {
  std::wstring out;
  for (wchar_t c : symbol) {
    // Example: "-" becomes "\-" and "." becomes "\.", while "N" or a non-ASCII letter stays bare.
    bool punctuation = c < 0x80 && c > L' ' && !(c >= L'0' && c <= L'9') &&
                       !(c >= L'A' && c <= L'Z') && !(c >= L'a' && c <= L'z') && c != L'_';
    if (punctuation) out += L'\\';
    out += c;
  }
  return out;
}

LocalizedCoordinateSymbols::LocalizedCoordinateSymbols() {
  SymbolResourceSource source = g_resourceSource.load();
  Load(source ? source() : ResourceInstance());
}

LocalizedCoordinateSymbols::LocalizedCoordinateSymbols(HINSTANCE resources) { Load(resources); }

void LocalizedCoordinateSymbols::Load(HINSTANCE resources) {
  LoadLetter(resources, IDS_NORTH_LETTER, north);
  LoadLetter(resources, IDS_SOUTH_LETTER, south);
  LoadLetter(resources, IDS_WEST_LETTER, west);
  LoadLetter(resources, IDS_EAST_LETTER, east);
  LoadLocaleSymbol(LOCALE_SDECIMAL, decimalSeparator);
  LoadLocaleSymbol(LOCALE_STHOUSAND, thousandsSeparator);
  LoadLocaleSymbol(LOCALE_SNEGATIVESIGN, negativeSign);
  // Built after the loads above, so the groups carry the localized symbols.
  signGroup = L"(\\+|" + EscapeForPattern(negativeSign) + L")";
  northSouthGroup = L"(" + EscapeForPattern(north) + L"|" + EscapeForPattern(south) + L")";
  eastWestGroup = L"(" + EscapeForPattern(east) + L"|" + EscapeForPattern(west) + L")";
}

namespace {

// The symbol's character; none for an empty symbol.
wchar_t OneChar(const std::wstring& symbol) { return symbol.empty() ? L'\0' : symbol[0]; }

}  // namespace

std::wstring DmsTextForEngine(const std::wstring& shown,
                              const LocalizedCoordinateSymbols& symbols) {
  const wchar_t north = OneChar(symbols.north), south = OneChar(symbols.south),
                east = OneChar(symbols.east), west = OneChar(symbols.west),
                decimal = OneChar(symbols.decimalSeparator);
  std::wstring out;
  out.reserve(shown.size());
  for (wchar_t c : shown) {
    // NUL is passed through before the comparisons because an empty symbol maps to NUL and would
    // otherwise capture it.
    if (c == L'\0')
      out += c;
    else if (c == north)
      out += L'N';
    else if (c == south)
      out += L'S';
    else if (c == east)
      out += L'E';
    else if (c == west)
      out += L'W';
    else if (c == decimal)
      out += L'.';
    else
      out += c;
  }
  return out;
}

std::wstring DmsTextForUser(const std::wstring& engine, const LocalizedCoordinateSymbols& symbols) {
  const wchar_t decimal = OneChar(symbols.decimalSeparator);
  std::wstring out = engine;
  if (decimal == L'\0') return out;
  for (wchar_t& c : out)
    if (c == L'.') c = decimal;
  return out;
}

}  // namespace velk::corvane

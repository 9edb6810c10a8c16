/*
 * Defines the DMS pair grammar twice: as a regular expression with nine groups built from the
 * localized symbols, and as a SequenceMatcher step list over the same group numbers, both given to
 * SetPattern. The step list is only built when every localized symbol is a single character;
 * otherwise SetPattern gets a null matcher. Normalize runs on the text separately and maps the
 * English hemisphere letters to the localized ones.
 */
#include "corvane/coordinates/notation/dms_validator.h"

namespace velk::corvane {

namespace {

using Step = SequenceMatcher::Step;
using C = SequenceMatcher::Class;
constexpr auto kMany = SequenceMatcher::kMany;

// The pattern's steps; only when every symbol is one character (each then stands for itself
// in the pattern).
std::unique_ptr<SequenceMatcher> MakeMatcher(const LocalizedCoordinateSymbols& s) {
  // Any symbol that is not exactly one character means no matcher at all.
  for (const std::wstring* one :
       {&s.north, &s.south, &s.east, &s.west, &s.decimalSeparator, &s.negativeSign})
    if (one->size() != 1) return nullptr;
  const wchar_t dec = s.decimalSeparator[0], neg = s.negativeSign[0];
  // A half is built at base group g: the sign gets g, the digits g + 1, the fraction g + 2 and the
  // letter g + 3; bases 1 and 6 give groups 1-4 and 6-9.
  auto half = [&](std::uint16_t g, wchar_t positive, wchar_t negative) {
    return std::vector<Step>{
        {C::kChars, 0, 1, 1, g, L'+', neg},
        {C::kSpace, 0, kMany},
        {C::kDigit, 1, 7, 1, static_cast<std::uint16_t>(g + 1)},
        {C::kChars, 0, 1, 1, 0, dec, dec},
        {C::kDigit, 0, kMany, 1, static_cast<std::uint16_t>(g + 2)},
        {C::kSpace, 0, kMany},
        {C::kChars, 0, 1, 1, static_cast<std::uint16_t>(g + 3), positive, negative},
        {C::kSpace, 0, kMany},
    };
  };
  std::vector<Step> steps{{C::kSpace, 0, kMany}};
  for (const Step& x : half(1, s.north[0], s.south[0])) steps.push_back(x);
  // The separator between the halves is group 5.
  steps.push_back({C::kSeparator, 1, 1, 1, 5});
  steps.push_back({C::kSpace, 0, kMany});
  for (const Step& x : half(6, s.east[0], s.west[0])) steps.push_back(x);
  auto matcher = std::make_unique<SequenceMatcher>();
  matcher->AddAlternative(std::move(steps));
  return matcher;
}

}  // namespace

DMSValidator::DMSValidator() {
  const auto& s = Symbols();
  // Escaped so that a separator such as "." matches only itself in the pattern.
  std::wstring dec = EscapeForPattern(s.decimalSeparator);
  SetPattern(L"^\\s*" + s.signGroup + L"?\\s*(\\d{1,7})" + dec + L"?(\\d*)\\s*" +
                 s.northSouthGroup + L"?\\s*(\\s|/|\\\\)\\s*" + s.signGroup + L"?\\s*(\\d{1,7})" +
                 dec + L"?(\\d*)\\s*" + s.eastWestGroup + L"?\\s*$",
             MakeMatcher(s));
}

void DMSValidator::Normalize(BSTR* text) {
  // A null or empty text is left as it is.
  if (!text || !*text || SysStringLen(*text) == 0) return;
  const auto& s = Symbols();
  std::wstring value = BstrToWstring(*text);
  for (auto& c : value) {
    switch (c) {
      // Only upper-case N, S, E and W are replaced, wherever they stand in the text.
      case L'N': c = s.north[0]; break;
      case L'S': c = s.south[0]; break;
      case L'E': c = s.east[0]; break;
      case L'W': c = s.west[0]; break;
      default: break;
    }
  }
  Store(text, value);
}

}  // namespace velk::corvane

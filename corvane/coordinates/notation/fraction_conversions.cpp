/*
 * Converts a decimal fraction, given only by its digits, into rounded sexagesimal parts.
 * RoundScaledFraction turns the digits into an exact 128-bit ratio and rounds its product with a
 * scale. The two conversions choose the scale in hundredths of a second, flag a carry when the
 * rounding reaches a whole unit, and split the count into two-digit texts.
 */
#include "corvane/coordinates/notation/fraction_conversions.h"

#include "platform/com/number_text.h"

namespace velk::corvane {

namespace {

// Digits read; later ones lie below 1e-18 of the unit and are dropped.
constexpr std::size_t kExactDigits = 18;

std::wstring TwoDigits(std::uint64_t v) {
  std::wstring out;
  AppendDecimal(out, v % 100, 2);
  return out;
}

}  // namespace

std::uint64_t RoundScaledFraction(std::wstring_view fractionDigits, std::uint32_t scale) {
  unsigned __int128 numerator = 0, denominator = 1;
  for (std::size_t i = 0; i < fractionDigits.size() && i < kExactDigits; ++i) {
    wchar_t c = fractionDigits[i];
    // A non-digit counts as 0 but still shifts the place value of the digits after it.
    unsigned d = (c >= L'0' && c <= L'9') ? static_cast<unsigned>(c - L'0') : 0;
    numerator = numerator * 10 + d;
    denominator *= 10;
  }
  // round(n * scale / den), half up, in integers: floor((2 n scale + den) / (2 den)).
  unsigned __int128 twice = 2 * numerator * scale + denominator;
  // Example: digits "5" with scale 6000 give numerator 5 and denominator 10, so (60000 + 10) / 20
  // = 3000 hundredths, that is 30.00 seconds.
  return static_cast<std::uint64_t>(twice / (2 * denominator));
}

SexagesimalParts FractionalDegreesToMinutesSeconds(std::wstring_view fractionDigits) {
  std::uint64_t hundredths = RoundScaledFraction(fractionDigits, 360000);  // of a second
  SexagesimalParts parts;
  // Example: 0.999999 of a degree gives (719999280000 + 1000000) / 2000000 = 360000, a full 60
  // minutes, so a carry.
  if (hundredths >= 360000) {
    parts.carry = true;
    hundredths = 0;
  }
  // Example: 0.11 gives 39600 hundredths: 39600 / 6000 = 6 minutes, 396 % 60 = 36 seconds,
  // fraction 00.
  std::uint64_t minutes = hundredths / 6000, seconds = (hundredths / 100) % 60;
  parts.digits = TwoDigits(minutes) + TwoDigits(seconds);
  parts.fraction = TwoDigits(hundredths % 100);
  return parts;
}

SexagesimalParts FractionalMinutesToSeconds(std::wstring_view fractionDigits) {
  std::uint64_t hundredths = RoundScaledFraction(fractionDigits, 6000);
  SexagesimalParts parts;
  if (hundredths >= 6000) {
    parts.carry = true;
    hundredths = 0;
  }
  parts.digits = TwoDigits(hundredths / 100);
  parts.fraction = TwoDigits(hundredths % 100);
  return parts;
}

}  // namespace velk::corvane

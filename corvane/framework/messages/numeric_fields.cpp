/*
 * Reads field numbers in the user-default locale, then in English, and writes them fixed-point
 * with the locale's decimal symbol, dropping decimals until the text fits the field limit.
 */
#include "corvane/framework/messages/numeric_fields.h"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "platform/com/variant.h"
#include "platform/win/locale_source.h"

namespace velk::corvane {

namespace {

constexpr std::size_t kFieldTextLimit = 255;

// The number in plain form (independent of the C library's locale), then the locale's
// decimal symbol in place of ".".
// decimals below 0: the shortest text that reads back to the same value.
std::wstring Printed(std::chars_format form, int decimals, double value,
                     const std::wstring& decimal) {
  char buf[512];
  // to_chars writes no terminator, so only buf up to end is copied below.
  auto [end, ec] = decimals < 0 ? std::to_chars(buf, buf + sizeof buf, value, form)
                                : std::to_chars(buf, buf + sizeof buf, value, form, decimals);
  // A failed conversion gives an empty text, not a cut one.
  if (ec != std::errc()) return {};
  std::wstring out;
  for (const char* p = buf; p != end; ++p) {
    char c = *p;
    if (c == '.')
      out += decimal;
    else
      out += static_cast<wchar_t>(c);
  }
  return out;
}

}  // namespace

void ParseLocaleDouble(std::wstring_view text, double* value) {
  if (!value) return;
  double v = 0.0;
  // An empty text skips both parsers and stays 0.0.
  if (!text.empty() && !velk::win::ParseNumberInLocale(text, LOCALE_USER_DEFAULT, v) &&
      !velk::win::ParseNumberInLocale(text, LOCALE_ENGLISH_US, v))
    v = 0.0;
  *value = v;
}

bool ParseFieldNumber(std::wstring_view text, double* value) {
  double v = 0.0;
  if (!velk::win::ParseNumberInLocale(text, LOCALE_USER_DEFAULT, v) &&
      !velk::win::ParseNumberInLocale(text, LOCALE_ENGLISH_US, v))
    return false;
  // An infinite or NaN result counts as unreadable, so value is only written for a finite number.
  if (!std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

std::wstring FormatFieldDouble(double value, int decimals, std::wstring_view fallback) {
  if (std::isnan(value)) return std::wstring(fallback.substr(0, kFieldTextLimit));
  decimals = std::clamp(decimals, 0, 15);
  std::wstring decimal = velk::win::UserLocale().decimal;
  // E.g. 1e250 has 251 integer digits: 15 decimals make 267 characters, and the loop stops at 3
  // decimals, exactly 255.
  for (int d = decimals; d >= 0; --d) {
    std::wstring text = Printed(std::chars_format::fixed, d, value, decimal);
    if (text.size() <= kFieldTextLimit) return text;
  }
  // Reached only when the integer part alone passes the limit; this is the shortest exponent form
  // that reads back to the same value.
  return Printed(std::chars_format::scientific, -1, value, decimal);
}

void FormatLongAsText(std::wstring& out, LONG value) {
  out = Variant(value).ToString(LOCALE_USER_DEFAULT);
}

void FormatDoubleAsText(std::wstring& out, double value) {
  out = Variant(value).ToString(LOCALE_USER_DEFAULT);
}

}  // namespace velk::corvane

/*
 * Reads the mosaic's storage settings from environment variables. ProcessEnvironment supplies each
 * variable's text, LeadingNumber turns that text into a number, and ReadStorageOverrides fills a
 * StorageOverrides, setting a field only for a variable that has a non-empty text.
 */
#include "corvane/catalog/mosaic/storage_overrides.h"

#include <cstdint>
#include <cstdlib>
#include <cwctype>

#include "platform/com/text.h"

namespace velk::corvane {

std::optional<std::wstring> ProcessEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  std::wstring text = FromUtf8(value);
  // Longer texts are cut to their first 259 characters.
  if (text.size() > 259) text.resize(259);
  return text;
}

long LeadingNumber(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // The loop stops once the value passes INT32_MAX + 1, so the long long cannot overflow. The
    // extra 1 lets "-2147483648" end exactly at INT32_MIN.
    if (value > static_cast<long long>(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  // "99999999999" stops after ten digits and comes out as INT32_MAX; "  -12ab" gives -12.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<long>(value);
}

StorageOverrides ReadStorageOverrides(const EnvironmentReader& read) {
  StorageOverrides o;
  auto take = [&](const char* name, std::optional<long>& into) {
    // A text with no leading digits, such as "abc", still sets the field, to 0.
    if (auto text = read(name); text && !text->empty()) into = LeadingNumber(*text);
  };
  take("DataLoading_Osk_TileCX", o.tileWidth);
  take("DataLoading_Osk_TileCY", o.tileHeight);
  take("DataLoading_ResamplingType", o.resampling);
  take("DataLoading_Osk_CompressionType", o.compression);
  take("DataLoading_Osk_PyramidsLevel", o.pyramidLevel);
  take("DataLoading_Osk_CompressionQuality", o.quality);
  return o;
}

}  // namespace velk::corvane

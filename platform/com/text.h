// Conversions between the runtime's wide strings and UTF-8 (file names, GDAL) or UTF-16LE
// (stored byte formats). The only place where text changes encoding.
#pragma once

#include <string>
#include <string_view>

namespace velk {

std::string ToUtf8(std::wstring_view w);
std::wstring FromUtf8(std::string_view s);
std::string ToUtf16Le(std::wstring_view w);        // bytes, little-endian, no terminator
std::wstring FromUtf16Le(std::string_view bytes);  // odd trailing byte is ignored

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(std::string_view s);
// Bytes of ISO 8859-1 (one byte a character) as UTF-8.
std::string Latin1ToUtf8(std::string_view s);

}  // namespace velk

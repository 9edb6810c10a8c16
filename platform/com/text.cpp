/*
 * Converts text between the runtime's wide strings, one code point per wchar_t, and UTF-8 or
 * UTF-16LE bytes. FromUtf8 decodes each well-formed sequence through DecodeOne and turns every
 * other byte into U+DC00 + byte. ToUtf8 writes those back as the raw byte, which makes the round
 * trip exact. IsUtf8 repeats DecodeOne's checks without building output, and the UTF-16LE pair
 * joins and splits surrogate pairs.
 */
#include "platform/com/text.h"

#include <cstdint>

namespace velk {

namespace {

// A byte that is not part of well-formed UTF-8 (a Latin-1 file name, say) becomes the lone
// surrogate U+DC00 + byte and back again, so that names pass through the wide strings byte for
// byte (ToUtf8(FromUtf8(s)) == s for any bytes); no well-formed text decodes to these.
constexpr std::uint32_t kEscapeBase = 0xDC00;
// Only U+DC80..U+DCFF count, since bytes below 0x80 always decode and so are never escaped. Byte
// 0xE9 standing alone becomes U+DCE9.
bool IsEscapedByte(std::uint32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

// The length of the well-formed UTF-8 sequence at s[i] and its code point; 0 when there is none.
int DecodeOne(std::string_view s, std::size_t i, std::uint32_t& c) {
  // Callers pass i < s.size().
  const auto b = static_cast<unsigned char>(s[i]);
  int extra = 0;
  std::uint32_t least = 0;
  if (b < 0x80) {
    c = b;
    return 1;
  }
  if ((b & 0xE0) == 0xC0) {
    c = b & 0x1F, extra = 1, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    c = b & 0x0F, extra = 2, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    c = b & 0x07, extra = 3, least = 0x10000;
  } else {
    return 0;
  }
  // All the continuation bytes must lie before the end, so a lone C3 as the last byte gives 0.
  if (i + static_cast<std::size_t>(extra) >= s.size()) return 0;
  for (int k = 1; k <= extra; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below 0x80), surrogates (ED A0 80 is U+D800) and
  // values past U+10FFFF.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return extra + 1;
}

}  // namespace

std::string ToUtf8(std::wstring_view w) {
  std::string out;
  out.reserve(w.size());
  for (wchar_t wc : w) {
    auto c = static_cast<std::uint32_t>(wc);
    // Checked before the surrogate test below, which would otherwise turn U+DCE9 into U+FFFD
    // instead of byte 0xE9.
    if (IsEscapedByte(c)) {
      out.push_back(static_cast<char>(c - kEscapeBase));
      continue;
    }
    // Any other surrogate or out-of-range value is written as U+FFFD (EF BF BD), so these do not
    // survive a round trip.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // Two bytes: U+00E9 gives C3 A9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::wstring FromUtf8(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint32_t c = 0;
    const int length = DecodeOne(s, i, c);
    if (length == 0) {
      // Only one byte is escaped and i moves by one, so a valid sequence starting right after a
      // bad lead byte is still decoded.
      out.push_back(static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(s[i])));
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += static_cast<std::size_t>(length);
  }
  return out;
}

bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    std::uint32_t c = 0, least = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, c = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // The same end check as DecodeOne's, written without i + extra.
    if (s.size() - i <= static_cast<std::size_t>(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      // Bytes 0x80..0xFF are U+0080..U+00FF and always take two bytes: 0xE9 gives C3 A9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

std::string ToUtf16Le(std::wstring_view w) {
  std::string out;
  out.reserve(w.size() * 2);
  auto put = [&](std::uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  for (wchar_t wc : w) {
    auto c = static_cast<std::uint32_t>(wc);
    // U+1F600 minus 0x10000 is 0xF600, giving D83D then DE00.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      // Lone surrogates and escaped bytes pass through as their own unit; only values past
      // U+10FFFF become U+FFFD.
      put(c > 0xFFFF ? 0xFFFD : c);
    }
  }
  return out;
}

std::wstring FromUtf16Le(std::string_view bytes) {
  std::wstring out;
  std::size_t n = bytes.size() / 2;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t u = static_cast<unsigned char>(bytes[2 * i]) |
                      (static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    // A high surrogate joins the next unit only when that unit exists and is a low surrogate;
    // otherwise it is kept alone.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      std::uint32_t lo = static_cast<unsigned char>(bytes[2 * i + 2]) |
                         (static_cast<unsigned char>(bytes[2 * i + 3]) << 8);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(u));
  }
  return out;
}

}  // namespace velk

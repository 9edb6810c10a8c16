// Text between the runtime's wide strings and UTF-8: well-formed text decodes to its code points,
// and any bytes at all (a Latin-1 file name, a cut or overlong sequence) come back byte for byte,
// checked against a decoder written apart and over every string of one and two bytes.
#include "platform/com/text.h"

#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(Utf8Text, WellFormedTextDecodesToItsCodePoints) {
  const struct {
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {"plain", L"plain"},
      {"caf\xc3\xa9", L"caf\u00e9"},
      {"\xe2\x82\xac", L"\u20ac"},
      {"\xf0\x9f\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {"\xf4\x8f\xbf\xbf", std::wstring(1, static_cast<wchar_t>(0x10FFFF))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromUtf8(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(ToUtf8(c.text), c.bytes);
  }
}

// Bytes that are not well-formed UTF-8, each kept as itself: a Latin-1 name, a sequence cut
// short, overlong forms, encoded surrogates and values past U+10FFFF.
TEST(Utf8Text, AnyBytesComeBackByteForByte) {
  const std::string cases[] = {std::string("a\xff") + "b.txt",
                               "caf\xe9",
                               "\xe2\x82",
                               "x\xe2\x82",
                               "\xc0\xaf",
                               "\xe0\x80\xaf",
                               "\xed\xa0\x80",
                               "\xed\xb2\x80",
                               "\xf4\x90\x80\x80",
                               "\xf8\x88\x80\x80\x80",
                               "\x80\xbf",
                               "\xc3",
                               "home/j\xf6rg/scratch"};
  for (const std::string& bytes : cases) {
    const std::wstring wide = FromUtf8(bytes);
    EXPECT_EQ(ToUtf8(wide), bytes);
    for (wchar_t c : wide) EXPECT_NE(c, L'\uFFFD') << bytes;
  }
  // The Latin-1 byte stays one character (the name keeps its length and its separators).
  EXPECT_EQ(FromUtf8("j\xf6rg/x").size(), 6u);
  EXPECT_EQ(FromUtf8("j\xf6rg/x")[4], L'/');
}

// An independent check of well-formedness: the byte patterns of the standard's table of
// well-formed sequences.
bool WellFormed(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned b = at(i);
    auto in = [&](std::size_t k, unsigned lo, unsigned hi) {
      return k < s.size() && at(k) >= lo && at(k) <= hi;
    };
    if (b <= 0x7F) {
      i += 1;
    } else if (b >= 0xC2 && b <= 0xDF && in(i + 1, 0x80, 0xBF)) {
      i += 2;
    } else if (b == 0xE0 && in(i + 1, 0xA0, 0xBF) && in(i + 2, 0x80, 0xBF)) {
      i += 3;
    } else if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && in(i + 1, 0x80, 0xBF) &&
               in(i + 2, 0x80, 0xBF)) {
      i += 3;
    } else if (b == 0xED && in(i + 1, 0x80, 0x9F) && in(i + 2, 0x80, 0xBF)) {
      i += 3;
    } else if (b == 0xF0 && in(i + 1, 0x90, 0xBF) && in(i + 2, 0x80, 0xBF) &&
               in(i + 3, 0x80, 0xBF)) {
      i += 4;
    } else if (b >= 0xF1 && b <= 0xF3 && in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) &&
               in(i + 3, 0x80, 0xBF)) {
      i += 4;
    } else if (b == 0xF4 && in(i + 1, 0x80, 0x8F) && in(i + 2, 0x80, 0xBF) &&
               in(i + 3, 0x80, 0xBF)) {
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

// Every string of one and two bytes and many random longer ones: back byte for byte, and
// escaped characters exactly where the text is not well-formed.
TEST(Utf8Text, EveryShortStringRoundTrips) {
  auto check = [](const std::string& s) {
    const std::wstring wide = FromUtf8(s);
    ASSERT_EQ(ToUtf8(wide), s);
    bool escaped = false;
    for (wchar_t c : wide) escaped = escaped || (c >= 0xDC80 && c <= 0xDCFF);
    ASSERT_EQ(escaped, !WellFormed(s)) << testing::PrintToString(s);
  };
  for (int a = 0; a < 256; ++a) {
    check(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b)});
  }
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0x70, 0xFF), length(3, 6);
  for (int n = 0; n < 200000; ++n) {
    std::string s(static_cast<std::size_t>(length(random)), ' ');
    for (char& c : s) c = static_cast<char>(byte(random));
    check(s);
  }
}

}  // namespace
}  // namespace velk

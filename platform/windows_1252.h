// Windows-1252, the ANSI code page of the POSIX console and the page the
// catalogue's names are written in: the one table of it. Header-only and
// constexpr, so that the glyph table is built from it at compile time.
#pragma once

#include <cstdint>

namespace platform {

namespace windows_1252_detail {
// 128-159; the five the page leaves undefined map to themselves.
inline constexpr std::uint16_t high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
}  // namespace windows_1252_detail

// The code point Windows' conversion gives byte `byte`: bytes below 128
// and from 160 on are their own; 128 to 159 are the page's own
// characters, but for the five it leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D), which come out as the C1 controls of the same value.
constexpr std::uint32_t CodePointOf1252(std::uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return windows_1252_detail::high[byte - 0x80];
  return byte;
}

// The byte of `codePoint` in the page; false when it has none. A C1
// control has a byte only where it stands for an undefined byte.
constexpr bool ByteOf1252(std::uint32_t codePoint, std::uint8_t* byte) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    *byte = static_cast<std::uint8_t>(codePoint);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (windows_1252_detail::high[i] == codePoint) {
      *byte = static_cast<std::uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

}  // namespace platform

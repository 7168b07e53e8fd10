// UTF-8, the one encoder and decoder: of the console emulation, of the
// catalogue checker's output and of the tests that read a terminal's cells. Header-only and constexpr, so that
// the glyph table is built at compile time and a test can use it without
// linking the core.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The largest code point and the longest encoding.
constexpr std::uint32_t maxCodePoint = 0x10FFFF;
constexpr int maxUtf8Length = 4;

struct Utf8Bytes {
  std::uint8_t length;  // 1 to 4
  char bytes[maxUtf8Length];
};

// The bytes of `codePoint`; a value past U+10FFFF, or a surrogate, is
// encoded as U+FFFD.
constexpr Utf8Bytes EncodeUtf8(std::uint32_t codePoint) {
  std::uint32_t c = codePoint;
  if (c > maxCodePoint || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) return Utf8Bytes{1, {static_cast<char>(c), 0, 0, 0}};
  if (c < 0x800) {
    return Utf8Bytes{2,
                     {static_cast<char>(0xC0 | (c >> 6)),
                      static_cast<char>(0x80 | (c & 0x3F)), 0, 0}};
  }
  if (c < 0x10000) {
    return Utf8Bytes{3,
                     {static_cast<char>(0xE0 | (c >> 12)),
                      static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (c & 0x3F)), 0}};
  }
  return Utf8Bytes{4,
                   {static_cast<char>(0xF0 | (c >> 18)),
                    static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F))}};
}

inline void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  Utf8Bytes encoded = EncodeUtf8(codePoint);
  out.append(encoded.bytes, encoded.length);
}

// What the front of some bytes holds.
enum class Utf8Kind : std::uint8_t {
  character,   // a well-formed character: codePoint, length bytes
  incomplete,  // a well-formed start that more bytes may complete
  malformed,   // no character: the first `length` bytes are to be dropped
};

struct Utf8Decoded {
  Utf8Kind kind;
  int length;
  std::uint32_t codePoint;
};

// Decodes the character at the front of bytes[0, count), count > 0.
// Strict: overlong forms, surrogates and values past U+10FFFF are
// malformed. The length of a malformed sequence is what to drop: the lead
// byte and the continuation bytes after it, up to the length it announced,
// so that a decoder goes on at the next byte that may start a character.
constexpr Utf8Decoded DecodeUtf8(const std::uint8_t* bytes, int count) {
  std::uint8_t lead = bytes[0];
  if (lead < 0x80) return Utf8Decoded{Utf8Kind::character, 1, lead};
  int length = 0;
  std::uint32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return Utf8Decoded{Utf8Kind::malformed, 1, 0};
  }
  int i = 1;
  for (; i < length && i < count; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) {
      return Utf8Decoded{Utf8Kind::malformed, i, 0};
    }
    codePoint = (codePoint << 6) | (bytes[i] & 0x3Fu);
  }
  if (i < length) return Utf8Decoded{Utf8Kind::incomplete, i, 0};
  bool overlong = (length == 3 && codePoint < 0x800) ||
                  (length == 4 && codePoint < 0x10000);
  bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (overlong || surrogate || codePoint > maxCodePoint) {
    return Utf8Decoded{Utf8Kind::malformed, length, 0};
  }
  return Utf8Decoded{Utf8Kind::character, length, codePoint};
}

}  // namespace platform

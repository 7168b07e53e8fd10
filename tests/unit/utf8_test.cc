// UTF-8: the encoder at each length's edges, and the decoder taking back
// every code point the encoder gives. The decoder's malformed forms are
// the input parser's table (input_parser_test.cc).
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::DecodeUtf8;
using platform::EncodeUtf8;
using platform::Utf8Decoded;
using platform::Utf8Kind;

TEST(Utf8, EncodesEachLengthToItsEdges) {
  struct Row {
    std::uint32_t codePoint;
    std::string bytes;
  };
  const Row rows[] = {
      {0x00, std::string("\0", 1)},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0x20AC, "\xe2\x82\xac"},
      {0xFFFF, "\xef\xbf\xbf"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
      // No character: the replacement character instead.
      {0xD800, "\xef\xbf\xbd"},
      {0x110000, "\xef\xbf\xbd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.codePoint);
    std::string out;
    platform::AppendUtf8(out, row.codePoint);
    EXPECT_EQ(out, row.bytes);
  }
}

TEST(Utf8, DecodesEveryCharacterItEncodes) {
  for (std::uint32_t c = 0; c <= platform::maxCodePoint; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    platform::Utf8Bytes encoded = EncodeUtf8(c);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(encoded.bytes);
    Utf8Decoded whole = DecodeUtf8(bytes, encoded.length);
    ASSERT_EQ(whole.kind, Utf8Kind::character) << c;
    ASSERT_EQ(whole.codePoint, c);
    ASSERT_EQ(whole.length, encoded.length) << c;
    if (encoded.length > 1) {
      Utf8Decoded cut = DecodeUtf8(bytes, encoded.length - 1);
      ASSERT_EQ(cut.kind, Utf8Kind::incomplete) << c;
    }
  }
}

}  // namespace

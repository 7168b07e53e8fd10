// The one table of Windows-1252: bytes of code points and back.
#include "platform/windows_1252.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// '?' stands for "no byte".
TEST(Windows1252, BytesOfCodePoints) {
  struct Row {
    std::uint32_t codePoint;
    std::uint8_t byte;
  };
  const Row rows[] = {
      {'A', 'A'},      {0xA0, 0xA0},  {0xF1, 0xF1},  {0xFF, 0xFF},
      {0x20AC, 0x80},  {0x0178, 0x9F}, {0x2014, 0x97}, {0x81, 0x81},
      {0x85, '?'},     {0x9F, '?'},   {0x100, '?'},  {0x263A, '?'},
      {0x1F600, '?'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.codePoint);
    std::uint8_t byte = '?';
    bool has = platform::ByteOf1252(row.codePoint, &byte);
    EXPECT_EQ(has, row.byte != '?');
    if (has) {
      EXPECT_EQ(byte, row.byte);
    }
  }
}

// Every byte comes back as itself.
TEST(Windows1252, EveryByteRoundTrips) {
  for (int byte = 0; byte < 256; ++byte) {
    std::uint8_t back = 0;
    ASSERT_TRUE(platform::ByteOf1252(
        platform::CodePointOf1252(static_cast<std::uint8_t>(byte)), &back))
        << byte;
    EXPECT_EQ(back, byte);
  }
}

}  // namespace

/*
 * Builds, at compile time, two 256-entry tables giving each cell byte's shown code point and its
 * UTF-8 bytes, both filled from CodePoint so they cannot disagree. CellByteShowing answers the
 * reverse, from a character to a byte, using those tables.
 */
#include "platform/glyphs.h"

#include "platform/windows_1252.h"

namespace platform {
namespace {

constexpr std::uint32_t unassigned = 0xFFFD;

// 0-31: the glyphs of the console font for the control bytes.
constexpr std::uint32_t lowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr std::uint32_t CodePoint(std::uint8_t byte) {
  // Byte 0 maps to U+0020, so an empty cell shows a blank.
  if (byte < 32) return lowGlyphs[byte];
  if (byte == 127) return 0x2302;
  if (byte < 128) return byte;
  std::uint32_t point = CodePointOf1252(byte);
  // The page's undefined bytes, which convert to C1 controls.
  return point >= 0x80 && point < 0xA0 ? unassigned : point;
}

constexpr std::array<std::uint32_t, 256> MakeCodePoints() {
  std::array<std::uint32_t, 256> points{};
  for (int byte = 0; byte < 256; ++byte) {
    // The loop counter is an int so it can reach 256 and stop; a uint8_t would wrap.
    points[byte] = CodePoint(static_cast<std::uint8_t>(byte));
  }
  return points;
}

constexpr std::array<Glyph, 256> MakeGlyphs() {
  std::array<Glyph, 256> glyphs{};
  for (int byte = 0; byte < 256; ++byte) {
    glyphs[byte] = EncodeUtf8(CodePoint(static_cast<std::uint8_t>(byte)));
  }
  return glyphs;
}

}  // namespace

constinit const std::array<std::uint32_t, 256> cellCodePoints = MakeCodePoints();
constinit const std::array<Glyph, 256> cellGlyphs = MakeGlyphs();

std::uint8_t CellByteShowing(std::uint32_t codePoint) {
  std::uint32_t shown = CodePointShown(codePoint);
  if (shown >= 0x20 && shown < 0x7F) return static_cast<std::uint8_t>(shown);
  std::uint8_t byte = 0;
  // The Windows-1252 byte wins: U+2022 gives 0x95 rather than 7.
  if (ByteOf1252(shown, &byte) && cellCodePoints[byte] == shown) return byte;
  // The console font's glyphs of the control bytes, and U+FFFD.
  for (int b = 0; b < 256; ++b) {
    // Scanning upward makes the lowest byte win, so U+FFFD gives 129.
    if (cellCodePoints[b] == shown) return static_cast<std::uint8_t>(b);
  }
  // For example, U+4E00, which no byte shows.
  return '?';
}

}  // namespace platform

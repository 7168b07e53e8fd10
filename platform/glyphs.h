// What a console cell shows on a UTF-8 terminal: how the POSIX console
// emulation draws a cell, and how the catalogue checker shows the menu and
// the bytes of names.
//
// A cell holds one byte of the ANSI code page (Windows-1252). It shows as
// exactly one single-width character, and never as a control byte, so that
// no text written into cells can reach the terminal as part of an escape
// sequence:
//   0            a blank, as a console shows it;
//   1-31, 127    the classic console glyphs (1 ☺, 2 ☻, ... 24 ↑, 25 ↓,
//                26 →, 27 ←, ... 127 ⌂);
//   32-126       themselves;
//   128-255      their Windows-1252 characters, and U+FFFD for the five
//                bytes that Windows-1252 leaves unassigned (129, 141, 143,
//                144, 157).
#pragma once

#include <array>
#include <cstdint>

#include "platform/utf8.h"

namespace platform {

// 1 to 3 bytes of UTF-8.
using Glyph = Utf8Bytes;

// Both by table, each cell's entry made once, at compile time; inline,
// since the renderer asks them several times for every cell it compares.
extern const std::array<std::uint32_t, 256> cellCodePoints;
extern const std::array<Glyph, 256> cellGlyphs;

inline std::uint32_t CodePointOfCell(std::uint8_t byte) {
  return cellCodePoints[byte];
}

inline const Glyph& GlyphOfCell(std::uint8_t byte) { return cellGlyphs[byte]; }

// What a console cell holding character `codePoint` shows: a C0 control
// or DEL as the console font's glyph for its byte, a C1 control as
// U+FFFD, any other character as itself; so that no control reaches a
// terminal from a cell.
inline std::uint32_t CodePointShown(std::uint32_t codePoint) {
  if (codePoint < 0x20 || codePoint == 0x7F) return cellCodePoints[codePoint];
  if (codePoint >= 0x80 && codePoint < 0xA0) return 0xFFFD;
  return codePoint;
}

// The cell byte that shows character `codePoint` (a UTF-16 unit a console
// call wrote into a cell): a control first as CodePointShown shows it,
// then the byte whose cellCodePoints entry that is, ASCII being itself;
// '?' when no byte shows it. Where several bytes show the same character
// (the blank, U+2022, U+00B6, U+00A7 and U+FFFD) the byte of Windows-1252
// that is the character wins, or else the lowest byte; the round trip
// through cellCodePoints gives back every byte but the others of these.
std::uint8_t CellByteShowing(std::uint32_t codePoint);

}  // namespace platform

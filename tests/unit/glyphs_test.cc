// What a console cell shows and back: the cell byte that shows a UTF-16
// character written into a cell (CellByteShowing) against the table of
// what each byte shows (cellCodePoints).
#include "platform/glyphs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace {

using platform::CellByteShowing;
using platform::cellCodePoints;

// Every byte's character comes back as that byte, but where two bytes show
// the same character: then as the one named here, which shows it too.
TEST(Glyphs, EveryByteShownComesBackAsAByteShowingTheSame) {
  const std::map<int, int> shared = {
      {0x00, ' '},   // a blank, as the space
      {0x07, 0x95},  // U+2022, Windows-1252's bullet
      {0x14, 0xB6},  // U+00B6
      {0x15, 0xA7},  // U+00A7
      {0x8D, 0x81},  // U+FFFD, the page's five undefined bytes
      {0x8F, 0x81},
      {0x90, 0x81},
      {0x9D, 0x81},
  };
  for (int byte = 0; byte < 256; ++byte) {
    std::uint8_t back = CellByteShowing(cellCodePoints[byte]);
    auto at = shared.find(byte);
    EXPECT_EQ(back, at == shared.end() ? byte : at->second) << "byte " << byte;
    EXPECT_EQ(cellCodePoints[back], cellCodePoints[byte]) << "byte " << byte;
  }
}

// Characters that are no byte's glyph: a control shows as the glyph a cell
// shows for it, a C1 control as U+FFFD; anything else no byte shows is '?'.
TEST(Glyphs, ACharacterNoByteShowsAsItselfBecomesTheByteShowingItsGlyph) {
  struct Row {
    const char* name;
    std::uint32_t character;
    std::uint8_t byte;
  };
  const Row rows[] = {
      {"ESC shows the console font's arrow", 0x1B, 27},
      {"NUL shows as a blank", 0x00, ' '},
      {"LF shows as its glyph", 0x0A, 10},
      {"DEL shows the house", 0x7F, 127},
      {"CSI, a C1 control, shows U+FFFD", 0x9B, 0x81},
      {"NEL, a C1 control, shows U+FFFD", 0x85, 0x81},
      {"a Latin-1 letter is its byte", 0xF1, 0xF1},
      {"the euro sign is Windows-1252's 0x80", 0x20AC, 0x80},
      {"U+FFFD itself", 0xFFFD, 0x81},
      {"a character outside the page", 0x4E2D, '?'},
      {"a lone surrogate", 0xD800, '?'},
      {"a character beyond the BMP", 0x1F600, '?'},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(CellByteShowing(row.character), row.byte) << row.name;
  }
}

}  // namespace

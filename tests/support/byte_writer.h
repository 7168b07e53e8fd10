// The console window writer's reference: it writes one console call per
// cell, on a ConsoleModel, what the writer of textio/ must leave. The
// window writer's tests run it on one console beside the writer of textio/
// on another, and compare the two consoles.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "tests/support/console_model.h"

namespace support {

// The console window writer as it scrolls the way a console's own output
// does, one console call per cell: the reference for the writer that keeps
// every row scrolled off (above the window in the buffer, or in the
// terminal's scrollback). At the start of each write it takes the window
// and the cursor from the console, and brings the window to the cursor
// first (SetConsoleWindowInfo) when the cursor is outside it. Then, per
// byte: 7 nothing; 8 one cell left, never past the window's left edge; 10
// one row down; 13 to the left edge; any other byte one WriteConsoleOutputW
// of one cell, the byte's character (below) in the start-up attribute, and
// the cursor one cell on. Past the right edge the cursor goes to the left
// edge one row down; below the bottom row it stays on the bottom row,
// where the console's own line feed (WriteConsoleW "\n", the console
// cursor on the bottom row) made room: the window moved down a row while
// the buffer had rows below it, else the whole buffer moved up a row. The
// window's part of that row is then written as the writer's own blank row.
//
// A byte's character: 0-31 and 127 the console font's glyphs for them
// (platform::cellCodePoints), any other its Windows-1252 character, U+FFFD
// for the five the page leaves undefined. Positions are 1-based, as the
// writer's own.
class LineFeedByteWriter {
 public:
  // Takes the start-up attribute from the console.
  explicit LineFeedByteWriter(ConsoleModel& console);

  // One write-out of ConsoleOutput's held bytes, the console cursor put
  // where the last byte left the writer's.
  void Write(std::string_view bytes);
  // Blanks the window the console shows, row by row, and puts the cursor
  // at its top-left cell.
  void ClearScreen();

  // The window of the last write or clear.
  const platform::Rect& Window() const { return window_; }

  static char16_t CharacterOf(std::uint8_t byte);

 private:
  void TakeWindow();
  void BringWindowToCursor();
  void PutByte(std::uint8_t byte);
  void LineFeedOnBottomRow();
  void BlankRow(std::int32_t row);

  ConsoleModel& console_;
  platform::Rect window_{};
  std::int32_t bufferRows_ = 0;
  std::uint8_t cellAttribute_;
  std::int32_t cursorColumn_ = 0;
  std::int32_t cursorRow_ = 0;
};

}  // namespace support

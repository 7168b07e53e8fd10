// The window writer's rules for its cursor, apart from any console: what
// a byte does to the cursor in a window, where the cursor wraps and when
// the window scrolls. Pure. The writer (textio/window_writer.cc) follows
// them over the console's window; the catalogue checker draws the menu's
// picture by them (checker/menu.cc).
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Bytes 7, 8, 10 and 13 move the cursor, or do nothing; every other byte
// fills the cell under the cursor and then steps right.
inline bool FillsCell(std::uint8_t byte) {
  return byte != '\a' && byte != '\b' && byte != '\n' && byte != '\r';
}

// Past the right edge of `window`: the left edge one row down. Below its
// bottom row: `scrollUp()` once for each row the window scrolls up, the
// cursor going up one row with it, until the cursor is on the bottom row.
// `scrollUp` may move the window and the cursor together (the writer
// follows the console's window): both are read anew after each call.
template <typename ScrollUp>
void KeepCursorInWindow(const platform::Rect& window, std::int32_t& column,
                        std::int32_t& row, ScrollUp scrollUp) {
  if (column > window.right) {
    column = window.left;
    ++row;
  }
  while (row > window.bottom) {
    scrollUp();
    --row;
  }
}

// The cursor past `byte`, its cell already filled if the byte fills one
// (FillsCell): 7 leaves it, 8 moves it one cell left (never past the left
// edge), 10 one row down in the same column, 13 to the left edge, and
// every other byte one cell right; then it is kept in the window.
template <typename ScrollUp>
void MoveCursorPast(std::uint8_t byte, const platform::Rect& window,
                    std::int32_t& column, std::int32_t& row, ScrollUp scrollUp) {
  switch (byte) {
    case '\a':
      break;
    case '\b':
      if (column > window.left) --column;
      break;
    case '\n':
      ++row;
      break;
    case '\r':
      column = window.left;
      break;
    default:
      ++column;
      break;
  }
  KeepCursorInWindow(window, column, row, scrollUp);
}

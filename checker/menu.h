// The menu as the program shows it in a console window of a given size:
// what the window shows after the menu and the prompt are written, and
// which entries scrolled up above it.
//
// The program clears the window and writes, for each entry, its menu line
// and a line end, then an empty line and the prompt (app/rules.h). Each
// byte moves the cursor by the console window writer's own rules
// (textio/window_cursor.h): it wraps at the right edge, and past the
// bottom row the output scrolls up one row, as the console's own does: the
// window's top row goes above the window (into the console's buffer, or a
// terminal's scrollback), where the user scrolls back to it. The
// end-to-end tests run the program beside this picture and compare them
// cell for cell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace checker {

struct ConsoleSize {
  int columns;
  int rows;
};

// The size the checker assumes when none is given: a console's classic
// window.
constexpr ConsoleSize defaultConsole{80, 25};

// What the program writes for one entry before the line end.
std::string MenuLine(std::uint8_t key, std::string_view name);

struct MenuEntryText {
  std::uint8_t key;
  std::string name;
};

struct MenuPicture {
  ConsoleSize size;
  // The window's rows, top to bottom, `size.columns` cell bytes each.
  std::vector<std::string> rows;
  // The cursor after the prompt, 0-based in the window.
  int cursorRow;
  int cursorColumn;
  // Rows that scrolled up above the window: the window's top row is row
  // `scrolledRows` of the whole menu (row 0 the one the clear left the
  // cursor on).
  int scrolledRows;
  // Of each entry (index 0 for entry 1): the first and the last row of the
  // whole menu where it wrote a cell, -1 when it wrote none.
  std::vector<int> firstRow;
  std::vector<int> lastRow;
};

MenuPicture DrawMenu(const std::vector<MenuEntryText>& entries, ConsoleSize size);

// What the entries' rows came to: those wholly above the window, and those
// cut by its top edge. Entry numbers count from 1, in order.
struct MenuSight {
  std::vector<int> above;
  std::vector<int> partlyAbove;
};

MenuSight SightOf(const MenuPicture& picture);

// A row of the picture as a terminal shows it: each cell's character in
// UTF-8, trailing blanks dropped.
std::string ShownRow(std::string_view row);

// The row the program shows for one menu line, in a window wide enough
// that nothing wraps: what the line's control bytes make of it.
std::string ShownMenuRow(std::uint8_t key, std::string_view name);

// The lines of the report that show the menu in its console window: a
// heading, one line per row of the window ("  7 |" and the row as shown),
// and which entries scrolled up above the window.
std::vector<std::string> DescribeMenu(const MenuPicture& picture);

}  // namespace checker

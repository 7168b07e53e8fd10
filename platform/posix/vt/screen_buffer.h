// The console's screen buffer: cells in memory, changed by the console
// calls exactly as the Windows calls change a console's cells. Pure: no
// I/O; the renderer brings the terminal up to date with it.
//
// The buffer is the terminal's screen: columns x rows cells from the
// terminal's size, the window (0,0)-(columns-1, rows-1).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace platform::vt {

// The attribute a console starts with: the terminal's default colours.
constexpr std::uint16_t defaultAttribute = 7;

struct ScreenCell {
  std::uint8_t character;  // a byte of the ANSI code page
  // False while the terminal shows, in this cell, whatever another writer
  // (a child process, a write to a standard handle) left there: the layer
  // does not know it, and the renderer leaves the cell alone until a call
  // writes it.
  bool defined;
  std::uint16_t attribute;

  bool operator==(const ScreenCell&) const = default;
};

constexpr ScreenCell blankCell{' ', true, defaultAttribute};
constexpr ScreenCell undefinedCell{' ', false, defaultAttribute};

struct ScreenBuffer {
  int columns = 0;
  int rows = 0;
  // Row r of the screen is physical row (r + firstRow) % rows, so that a
  // scroll of the whole buffer moves no cells.
  std::vector<ScreenCell> cells;
  int firstRow = 0;

  bool cursorKnown = false;
  int cursorColumn = 0;
  int cursorRow = 0;

  // For the renderer, since it last painted: whether anything changed,
  // and the rows that scrolls of the whole buffer pushed off its top,
  // oldest first, `columns` cells each, as they were when they went. The
  // renderer lets the terminal scroll too, so that these rows reach its
  // scrollback, instead of painting every moved cell.
  bool changed = false;
  std::vector<ScreenCell> scrolledOff;
};

inline int ScrolledOffRows(const ScreenBuffer& screen) {
  return screen.columns == 0
             ? 0
             : static_cast<int>(screen.scrolledOff.size() /
                                static_cast<std::size_t>(screen.columns));
}

inline const ScreenCell* ScrolledOffRow(const ScreenBuffer& screen, int row) {
  return &screen.scrolledOff[static_cast<std::size_t>(row * screen.columns)];
}

// A buffer of the given size, every cell undefined, the cursor unknown.
void ResetScreen(ScreenBuffer& screen, int columns, int rows);

// Something else wrote to the terminal: no cell and not the cursor are
// known any more.
void ForgetScreen(ScreenBuffer& screen);

inline ScreenCell* RowCells(ScreenBuffer& screen, int row) {
  int physical = row + screen.firstRow;
  if (physical >= screen.rows) physical -= screen.rows;
  return &screen.cells[static_cast<std::size_t>(physical * screen.columns)];
}

inline const ScreenCell* RowCells(const ScreenBuffer& screen, int row) {
  return RowCells(const_cast<ScreenBuffer&>(screen), row);
}

inline bool InScreen(const ScreenBuffer& screen, Coord cell) {
  return cell.X >= 0 && cell.Y >= 0 && cell.X < screen.columns &&
         cell.Y < screen.rows;
}

// A cell as the console's calls of single-byte characters take it
// (CHAR_INFO with a byte of the ANSI code page).
struct CharInfo {
  char AsciiChar;
  std::uint16_t Attributes;
};

// The changes the console's cell calls make, on the buffer. Each returns
// false, with the Windows error code in *error, where Windows fails;
// *written counts the cells changed, which stop at the end of the buffer
// as on Windows. The programs change cells only through the rectangle of
// UTF-16 cells (WriteWideCellRectangle), the cursor and the console's own
// output; the runs of bytes and attributes, the rectangle of bytes and the
// scroll are how the renderer's tests and fuzz target lay out a screen.
bool FillCharacters(ScreenBuffer& screen, std::uint8_t character,
                    std::uint32_t length, Coord first, std::uint32_t* written,
                    std::uint32_t* error);
bool FillAttributes(ScreenBuffer& screen, std::uint16_t attribute,
                    std::uint32_t length, Coord first, std::uint32_t* written,
                    std::uint32_t* error);
bool WriteCharacters(ScreenBuffer& screen, const char* characters,
                     std::uint32_t length, Coord first, std::uint32_t* written,
                     std::uint32_t* error);
bool WriteAttributes(ScreenBuffer& screen, const std::uint16_t* attributes,
                     std::uint32_t length, Coord first, std::uint32_t* written,
                     std::uint32_t* error);
bool WriteCellRectangle(ScreenBuffer& screen, const CharInfo* cells,
                        Coord cellsSize, Coord cellsFirst,
                        SmallRect* region, std::uint32_t* error);
// WriteCellRectangle with UTF-16 characters, each kept as the cell byte
// that shows it (CellByteShowing, platform/glyphs.h).
bool WriteWideCellRectangle(ScreenBuffer& screen, const WideCharInfo* cells,
                            Coord cellsSize, Coord cellsFirst,
                            SmallRect* region, std::uint32_t* error);
bool ScrollScreen(ScreenBuffer& screen, const SmallRect& scroll,
                  const SmallRect* clip, Coord destination,
                  const CharInfo& fill, std::uint32_t* error);
bool SetCursor(ScreenBuffer& screen, Coord position, std::uint32_t* error);

// The console's own output of `length` UTF-16 characters at its cursor
// (WriteConsoleW), in the attribute the buffer reports (defaultAttribute):
// a character goes into the cursor's cell, as the byte that shows it, and
// the cursor one cell on, from the last column to the first of the next
// row; "\r" to the first column, "\n" to the first of the next row, "\b"
// one column left but not past the first, "\a" nothing, "\t" blanks up to
// the next column that is a multiple of 8. Past the bottom row every row
// moves up one: the top row goes to scrolledOff, for the terminal's
// scrollback, and a blank row comes in at the bottom. `beforeScroll`, when
// given, is called just before each such scroll, when the rows it pushes
// off are whole. An unknown cursor is taken as the top-left cell.
bool WriteProcessedText(ScreenBuffer& screen, const char16_t* text,
                        std::uint32_t length, void (*beforeScroll)(),
                        std::uint32_t* written);

// SetConsoleWindowInfo: the window is the whole buffer and cannot move or
// shrink; a request for exactly that window succeeds, changing nothing,
// and any other fails with ERROR_INVALID_PARAMETER. `absolute`: `window`
// holds the window's cells; else the change to each edge.
bool SetWindow(const ScreenBuffer& screen, bool absolute,
               const SmallRect& window, std::uint32_t* error);

}  // namespace platform::vt

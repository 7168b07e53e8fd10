#include "platform/posix/vt/screen_buffer.h"

#include <algorithm>

#include "platform/glyphs.h"

namespace platform::vt {
namespace {

bool Intersect(const Rect& a, const Rect& b, Rect* result) {
  *result = Rect{std::max(a.left, b.left), std::max(a.top, b.top),
                 std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return result->left <= result->right && result->top <= result->bottom;
}

bool Contains(const Rect& r, int column, int row) {
  return column >= r.left && column <= r.right && row >= r.top &&
         row <= r.bottom;
}

Rect FromSmallRect(const SmallRect& r) {
  return Rect{r.Left, r.Top, r.Right, r.Bottom};
}

// Applies `change` to up to `length` cells from `first` on, row after row,
// stopping at the end of the buffer. Fails like Windows for a first cell
// outside the buffer.
template <typename Change>
bool ChangeRun(ScreenBuffer& screen, std::uint32_t length, Coord first,
               std::uint32_t* written, std::uint32_t* error, Change change) {
  *written = 0;
  if (!InScreen(screen, first)) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  std::uint32_t done = 0;
  int column = first.X;
  for (int row = first.Y; row < screen.rows && done < length; ++row) {
    ScreenCell* cells = RowCells(screen, row) + column;
    std::uint32_t count =
        std::min(static_cast<std::uint32_t>(screen.columns - column), length - done);
    for (std::uint32_t i = 0; i < count; ++i) change(cells[i], done + i);
    done += count;
    column = 0;
  }
  *written = done;
  if (done > 0) screen.changed = true;
  return true;
}

}  // namespace

void ResetScreen(ScreenBuffer& screen, int columns, int rows) {
  screen.columns = columns;
  screen.rows = rows;
  screen.cells.assign(static_cast<std::size_t>(columns * rows), undefinedCell);
  screen.firstRow = 0;
  screen.cursorKnown = false;
  screen.cursorColumn = 0;
  screen.cursorRow = 0;
  screen.changed = false;
  screen.scrolledOff.clear();
}

void ForgetScreen(ScreenBuffer& screen) {
  std::fill(screen.cells.begin(), screen.cells.end(), undefinedCell);
  screen.cursorKnown = false;
  screen.scrolledOff.clear();
}

bool FillCharacters(ScreenBuffer& screen, std::uint8_t character,
                    std::uint32_t length, Coord first, std::uint32_t* written,
                    std::uint32_t* error) {
  return ChangeRun(screen, length, first, written, error,
                   [&](ScreenCell& cell, std::uint32_t) {
                     cell.character = character;
                     cell.defined = true;
                   });
}

bool FillAttributes(ScreenBuffer& screen, std::uint16_t attribute,
                    std::uint32_t length, Coord first, std::uint32_t* written,
                    std::uint32_t* error) {
  return ChangeRun(screen, length, first, written, error,
                   [&](ScreenCell& cell, std::uint32_t) {
                     cell.attribute = attribute;
                     cell.defined = true;
                   });
}

bool WriteCharacters(ScreenBuffer& screen, const char* characters,
                     std::uint32_t length, Coord first, std::uint32_t* written,
                     std::uint32_t* error) {
  return ChangeRun(screen, length, first, written, error,
                   [&](ScreenCell& cell, std::uint32_t i) {
                     cell.character = static_cast<std::uint8_t>(characters[i]);
                     cell.defined = true;
                   });
}

bool WriteAttributes(ScreenBuffer& screen, const std::uint16_t* attributes,
                     std::uint32_t length, Coord first, std::uint32_t* written,
                     std::uint32_t* error) {
  return ChangeRun(screen, length, first, written, error,
                   [&](ScreenCell& cell, std::uint32_t i) {
                     cell.attribute = attributes[i];
                     cell.defined = true;
                   });
}

namespace {

// The cells from `cellsFirst` of `cells` (cellsSize.X by cellsSize.Y, row
// after row) go to `region`, cut to the buffer, a cut on its left or top
// moving the first cell taken with it, and to what `cells` holds from
// there, each through `toCell`. `region` becomes what was written: empty
// (right before left) when nothing was.
template <typename Cell, typename ToCell>
void WriteRectangle(ScreenBuffer& screen, const Cell* cells, Coord cellsSize,
                    Coord cellsFirst, SmallRect* region, ToCell toCell) {
  const Rect whole{0, 0, screen.columns - 1, screen.rows - 1};
  const Rect asked = FromSmallRect(*region);
  Rect target;
  bool any = Intersect(asked, whole, &target);
  int fromColumn = cellsFirst.X + (target.left - asked.left);
  int fromRow = cellsFirst.Y + (target.top - asked.top);
  if (any) {
    target.right = std::min(target.right, target.left + (cellsSize.X - fromColumn) - 1);
    target.bottom = std::min(target.bottom, target.top + (cellsSize.Y - fromRow) - 1);
    any = fromColumn >= 0 && fromRow >= 0 && target.left <= target.right &&
          target.top <= target.bottom;
  }
  if (!any) {
    *region = SmallRect{region->Left, region->Top,
                        static_cast<std::int16_t>(region->Left - 1),
                        static_cast<std::int16_t>(region->Top - 1)};
    return;
  }
  for (int row = target.top; row <= target.bottom; ++row) {
    const Cell* from =
        cells + static_cast<std::size_t>((fromRow + row - target.top) * cellsSize.X +
                                         fromColumn);
    ScreenCell* to = RowCells(screen, row) + target.left;
    for (int column = target.left; column <= target.right; ++column) {
      *to++ = toCell(*from++);
    }
  }
  screen.changed = true;
  *region = SmallRect{static_cast<std::int16_t>(target.left),
                      static_cast<std::int16_t>(target.top),
                      static_cast<std::int16_t>(target.right),
                      static_cast<std::int16_t>(target.bottom)};
}

}  // namespace

bool WriteCellRectangle(ScreenBuffer& screen, const CharInfo* cells,
                        Coord cellsSize, Coord cellsFirst, SmallRect* region,
                        std::uint32_t* error) {
  (void)error;
  WriteRectangle(screen, cells, cellsSize, cellsFirst, region,
                 [](const CharInfo& cell) {
                   return ScreenCell{static_cast<std::uint8_t>(cell.AsciiChar),
                                     true, cell.Attributes};
                 });
  return true;
}

bool WriteWideCellRectangle(ScreenBuffer& screen, const WideCharInfo* cells,
                            Coord cellsSize, Coord cellsFirst,
                            SmallRect* region, std::uint32_t* error) {
  (void)error;
  WriteRectangle(screen, cells, cellsSize, cellsFirst, region,
                 [](const WideCharInfo& cell) {
                   return ScreenCell{CellByteShowing(cell.UnicodeChar), true,
                                     cell.Attributes};
                 });
  return true;
}

namespace {

// A scroll of the whole buffer up by `count` rows (the console writer's
// scroll): the ring of rows turns instead of the cells moving, and the
// rows pushed off the top are kept for the renderer, which lets the
// terminal scroll too. As in any scroll, only the rows of the source that
// the move leaves take the fill: with count above rows - count, rows
// rows - count to count - 1 are neither moved into nor filled, and keep
// what they held, which the ring brought from the rows pushed off.
void ScrollWholeBufferUp(ScreenBuffer& screen, int count, ScreenCell fill) {
  std::size_t pushedOff = screen.scrolledOff.size();
  for (int row = 0; row < count; ++row) {
    const ScreenCell* cells = RowCells(screen, row);
    screen.scrolledOff.insert(screen.scrolledOff.end(), cells,
                              cells + screen.columns);
  }
  screen.firstRow = (screen.firstRow + count) % screen.rows;
  int kept = screen.rows - count;
  for (int row = kept; row < count; ++row) {
    const ScreenCell* held =
        &screen.scrolledOff[pushedOff + static_cast<std::size_t>(row * screen.columns)];
    std::copy_n(held, screen.columns, RowCells(screen, row));
  }
  for (int row = std::max(kept, count); row < screen.rows; ++row) {
    std::fill_n(RowCells(screen, row), screen.columns, fill);
  }
}

// Moves the cells of `source` so that its top-left cell lands on
// (toColumn, toRow), as if through a copy; the cells of `source` that the
// move leaves behind take `fill`. Only cells inside `bounds` change.
void MoveCells(ScreenBuffer& screen, const Rect& source, int toColumn,
               int toRow, const Rect& bounds, ScreenCell fill) {
  int width = source.right - source.left + 1;
  int height = source.bottom - source.top + 1;
  std::vector<ScreenCell> moved(static_cast<std::size_t>(width * height));
  for (int row = 0; row < height; ++row) {
    const ScreenCell* from = RowCells(screen, source.top + row) + source.left;
    std::copy_n(from, width, &moved[static_cast<std::size_t>(row * width)]);
  }
  for (int row = source.top; row <= source.bottom; ++row) {
    ScreenCell* cells = RowCells(screen, row);
    for (int column = source.left; column <= source.right; ++column) {
      if (Contains(bounds, column, row)) cells[column] = fill;
    }
  }
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      int r = toRow + row;
      int c = toColumn + column;
      if (!Contains(bounds, c, r)) continue;
      ScreenCell cell = moved[static_cast<std::size_t>(row * width + column)];
      // What another writer left can only move with the terminal's own
      // scroll; moved elsewhere it becomes a blank that the layer knows.
      if (!cell.defined) cell = blankCell;
      RowCells(screen, r)[c] = cell;
    }
  }
}

}  // namespace

// Moves the cells of `scroll` so that its top-left cell lands on
// `destination`, as if through a copy; the cells of `scroll` that the move
// leaves behind take `fill`. Only cells inside `clip` (the whole buffer
// when null) change. Both rectangles are first cut to the buffer; a
// scroll rectangle cut on its left or top moves the destination with it.
//
//        scroll                     destination
//   +--------------+           +--------------+
//   | A            |    -->    | A            |   clip: the cells that
//   |   B          |           |   B          |   may change at all
//   +--------------+           +--------------+
//   cells of scroll not covered by the destination: fill
//
// Only a scroll of the whole buffer up keeps the rows it pushes off the
// top (ScrollWholeBufferUp); a scroll of any smaller part loses them, as
// in a console.
bool ScrollScreen(ScreenBuffer& screen, const SmallRect& scroll,
                  const SmallRect* clip, Coord destination,
                  const CharInfo& fill, std::uint32_t* error) {
  (void)error;
  const Rect whole{0, 0, screen.columns - 1, screen.rows - 1};
  Rect source;
  if (!Intersect(FromSmallRect(scroll), whole, &source)) return true;
  int toColumn = destination.X + (source.left - scroll.Left);
  int toRow = destination.Y + (source.top - scroll.Top);
  Rect bounds = whole;
  if (clip != nullptr && !Intersect(FromSmallRect(*clip), whole, &bounds)) {
    return true;
  }
  const ScreenCell fillCell{static_cast<std::uint8_t>(fill.AsciiChar), true,
                            fill.Attributes};
  bool wholeBufferUp = source.left == 0 && source.right == whole.right &&
                       source.bottom == whole.bottom && source.top > 0 &&
                       toColumn == 0 && toRow == 0 && bounds.left == 0 &&
                       bounds.top == 0 && bounds.right == whole.right &&
                       bounds.bottom == whole.bottom;
  if (wholeBufferUp) {
    ScrollWholeBufferUp(screen, source.top, fillCell);
  } else {
    MoveCells(screen, source, toColumn, toRow, bounds, fillCell);
  }
  screen.changed = true;
  return true;
}

bool SetCursor(ScreenBuffer& screen, Coord position, std::uint32_t* error) {
  if (!InScreen(screen, position)) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (!screen.cursorKnown || screen.cursorColumn != position.X ||
      screen.cursorRow != position.Y) {
    screen.changed = true;
  }
  screen.cursorKnown = true;
  screen.cursorColumn = position.X;
  screen.cursorRow = position.Y;
  return true;
}

// ---------------------------------------------------------------------------
// The console's own output
// ---------------------------------------------------------------------------

namespace {

// The line feed on the bottom row: every row moves up one, the top row
// kept for the renderer (the ring of rows turns, no cell moves), and a
// blank row comes in:
//
//   row 0       | A |  -> scrolledOff
//   row 1       | B |      | B |  row 0
//   ...                    ...
//   row rows-1  | Z |      | Z |  row rows-2
//                          |   |  row rows-1, blanks
void ScrollUpOneRow(ScreenBuffer& screen, ScreenCell blank) {
  const ScreenCell* top = RowCells(screen, 0);
  screen.scrolledOff.insert(screen.scrolledOff.end(), top, top + screen.columns);
  screen.firstRow = (screen.firstRow + 1) % screen.rows;
  std::fill_n(RowCells(screen, screen.rows - 1), screen.columns, blank);
}

// The column after which a tab leaves the cursor: the next multiple of 8.
constexpr int tabWidth = 8;

}  // namespace

bool WriteProcessedText(ScreenBuffer& screen, const char16_t* text,
                        std::uint32_t length, void (*beforeScroll)(),
                        std::uint32_t* written) {
  *written = 0;
  if (screen.columns == 0 || screen.rows == 0) return true;
  const ScreenCell blank{' ', true, defaultAttribute};
  if (!screen.cursorKnown) {
    screen.cursorKnown = true;
    screen.cursorColumn = 0;
    screen.cursorRow = 0;
  }
  screen.cursorColumn = std::clamp(screen.cursorColumn, 0, screen.columns - 1);
  screen.cursorRow = std::clamp(screen.cursorRow, 0, screen.rows - 1);
  int& column = screen.cursorColumn;
  int& row = screen.cursorRow;
  auto lineFeed = [&] {
    column = 0;
    if (row < screen.rows - 1) {
      ++row;
      return;
    }
    if (beforeScroll != nullptr) beforeScroll();
    ScrollUpOneRow(screen, blank);
  };
  auto put = [&](std::uint8_t byte) {
    RowCells(screen, row)[column] = ScreenCell{byte, true, defaultAttribute};
    if (++column == screen.columns) lineFeed();
  };
  for (std::uint32_t i = 0; i < length; ++i) {
    switch (text[i]) {
      case u'\a':
        break;
      case u'\b':
        if (column > 0) --column;
        break;
      case u'\t':
        do {
          put(' ');
        } while (column % tabWidth != 0);
        break;
      case u'\n':
        lineFeed();
        break;
      case u'\r':
        column = 0;
        break;
      default:
        put(CellByteShowing(text[i]));
        break;
    }
  }
  if (length > 0) screen.changed = true;
  *written = length;
  return true;
}

bool SetWindow(const ScreenBuffer& screen, bool absolute,
               const SmallRect& window, std::uint32_t* error) {
  const SmallRect whole{0, 0, static_cast<std::int16_t>(screen.columns - 1),
                        static_cast<std::int16_t>(screen.rows - 1)};
  bool same = absolute ? window.Left == whole.Left && window.Top == whole.Top &&
                             window.Right == whole.Right &&
                             window.Bottom == whole.Bottom
                       : window.Left == 0 && window.Top == 0 &&
                             window.Right == 0 && window.Bottom == 0;
  if (!same) *error = ERROR_INVALID_PARAMETER;
  return same;
}

}  // namespace platform::vt

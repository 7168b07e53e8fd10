#include "textio/window_writer.h"

#include <algorithm>

#include "platform/glyphs.h"
#include "textio/code_page.h"
#include "textio/window_cursor.h"

using platform::Coord;

WindowWriter windowWriter;

const StreamDevice consoleOutputDevice{RefillNothing, WriteWindow, WriteWindow,
                                       CloseNothing};

namespace {

// Every console call is given the standard output handle, asked anew.
platform::Handle ConsoleHandle() {
  return platform::GetStdHandle(platform::STD_OUTPUT_HANDLE);
}

// 1-based writer cells to the console's 0-based coordinates.
Coord CellAt(std::int32_t column, std::int32_t row) {
  return Coord{static_cast<std::int16_t>(column - 1),
               static_cast<std::int16_t>(row - 1)};
}

bool Contains(const platform::Rect& rect, std::int32_t column,
              std::int32_t row) {
  return column >= rect.left && column <= rect.right && row >= rect.top &&
         row <= rect.bottom;
}

// The console's window in `info` as 1-based writer cells.
platform::Rect WindowOf(const platform::ConsoleScreenBufferInfo& info) {
  return platform::Rect{info.srWindow.Left + 1, info.srWindow.Top + 1,
                        info.srWindow.Right + 1, info.srWindow.Bottom + 1};
}

// 1-based writer cells to the console's 0-based rectangle.
platform::SmallRect CellsOf(const platform::Rect& rect) {
  return platform::SmallRect{static_cast<std::int16_t>(rect.left - 1),
                             static_cast<std::int16_t>(rect.top - 1),
                             static_cast<std::int16_t>(rect.right - 1),
                             static_cast<std::int16_t>(rect.bottom - 1)};
}

bool SameRect(const platform::Rect& a, const platform::Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right &&
         a.bottom == b.bottom;
}

// ---------------------------------------------------------------------------
// Taking the console, and showing what the image holds
// ---------------------------------------------------------------------------

// A window of the same size as `window` over the cell (column, row),
// moved as little as it can and kept inside the buffer, as the console
// moves its window to show the cursor.
platform::Rect WindowOver(platform::Rect window, std::int32_t column,
                          std::int32_t row, platform::Coord bufferSize) {
  auto shift = [](std::int32_t& low, std::int32_t& high, std::int32_t at,
                  std::int32_t limit) {
    std::int32_t by = at < low ? at - low : at > high ? at - high : 0;
    by = std::min(by, limit - high);
    by = std::max(by, 1 - low);
    low += by;
    high += by;
  };
  shift(window.left, window.right, column, bufferSize.X);
  shift(window.top, window.bottom, row, bufferSize.Y);
  return window;
}

// The window the console shows now, from `info`; if the console cursor is
// outside it, brought to the cursor first.
platform::Rect ShownWindow(const platform::ConsoleScreenBufferInfo& info) {
  platform::Rect window = WindowOf(info);
  std::int32_t column = info.dwCursorPosition.X + 1;
  std::int32_t row = info.dwCursorPosition.Y + 1;
  if (Contains(window, column, row)) return window;
  platform::Rect moved = WindowOver(window, column, row, info.dwSize);
  platform::SmallRect target = CellsOf(moved);
  return platform::SetConsoleWindowInfo(ConsoleHandle(), true, &target) ? moved
                                                                        : window;
}

// The part of ConsoleWindow inside a buffer of `bufferSize`.
platform::Rect RegionIn(const platform::Rect& window, platform::Coord bufferSize) {
  return platform::Rect{std::max(window.left, 1), std::max(window.top, 1),
                        std::min(window.right, std::int32_t{bufferSize.X}),
                        std::min(window.bottom, std::int32_t{bufferSize.Y})};
}

// The window, and with it the writer's cursor, the console cursor and
// the image's cells, now stand at `moved`: the same cells of the window
// are that much further down (or along) the buffer.
void FollowWindow(const platform::Rect& moved) {
  WindowWriter& w = windowWriter;
  std::int32_t across = moved.left - w.ConsoleWindow.left;
  std::int32_t down = moved.top - w.ConsoleWindow.top;
  w.ConsoleWindow = moved;
  w.region = platform::Rect{w.region.left + across, w.region.top + down,
                            w.region.right + across, w.region.bottom + down};
  w.cursorColumn += across;
  w.cursorRow += down;
  w.consoleColumn += across;
  w.consoleRow += down;
}

// The window the console shows and the cursor from the console cursor
// (brought into the window if it was not, by moving the window, or else by
// the cursor's moving into it), and the image sized to the window.
void TakeConsole() {
  WindowWriter& w = windowWriter;
  if (w.holding) return;
  platform::ConsoleScreenBufferInfo info{};
  platform::GetConsoleScreenBufferInfo(ConsoleHandle(), &info);
  platform::Rect window = ShownWindow(info);
  w.ConsoleWindow = window;
  w.cursorColumn = std::clamp(info.dwCursorPosition.X + 1, window.left, window.right);
  w.cursorRow = std::clamp(info.dwCursorPosition.Y + 1, window.top, window.bottom);
  w.consoleColumn = info.dwCursorPosition.X + 1;
  w.consoleRow = info.dwCursorPosition.Y + 1;
  platform::Rect region = RegionIn(window, info.dwSize);
  int columns = std::max(region.right - region.left + 1, 0);
  int height = std::max(region.bottom - region.top + 1, 0);
  if (columns == 0 || height == 0) columns = height = 0;
  if (columns != w.image.columns || height != w.image.height) {
    ResetImage(w.image, columns, height);
  }
  if (w.windowCleared && SameRect(w.clearedWindow, window)) {
    KnowImageBlank(w.image);
  }
  w.windowCleared = false;
  w.region = region;
  w.holding = true;
}

// The cells of `rect` (image rows counted from the console's window row
// 0) in one call.
void ShowRectangle(const ImageRect& rect) {
  WindowWriter& w = windowWriter;
  int width = rect.right - rect.left + 1;
  int height = rect.bottom - rect.top + 1;
  w.rectangleCells.resize(static_cast<std::size_t>(width * height));
  platform::WideCharInfo* cell = w.rectangleCells.data();
  for (int row = rect.top; row <= rect.bottom; ++row) {
    for (int column = rect.left; column <= rect.right; ++column) {
      *cell++ = platform::WideCharInfo{
          w.cellCharacters[CharacterAt(w.image, column, row)], w.cellAttribute};
    }
  }
  platform::SmallRect target = CellsOf(
      platform::Rect{w.region.left + rect.left, w.region.top + rect.top,
                     w.region.left + rect.right, w.region.top + rect.bottom});
  platform::WriteConsoleOutputW(
      ConsoleHandle(), w.rectangleCells.data(),
      Coord{static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)},
      Coord{0, 0}, &target);
  MarkImageShown(w.image, rect);
}

void ShowRows(int first, int last) {
  PendingRectangles(windowWriter.image, first, last, ShowRectangle);
}

// Scrolls the window up by `count` rows with the console's own line
// feed, on the window's bottom row, as the console's output scrolls:
//
//   buffer with rows below the window       window at the buffer's end
//   +-----------+                            +-----------+  top row dropped
//   |           |  stays above               |           |  (or into the
//   |...........|  ..........                |...........|  terminal's
//   | window    |  +-----------+             | window    |  scrollback)
//   |           |  | window    |  moved      |           |  rows move up,
//   +-----------+  |           |  down       +-----------+  blanks come in
//   | below     |  +-----------+               at the bottom
//
// Either way the window's rows move up by `count` within it and every row
// that leaves it is kept. What comes in at the bottom is the buffer's and
// is shown from the image afterwards.
void ScrollConsole(int count) {
  WindowWriter& w = windowWriter;
  static const char16_t lineFeeds[32] = {
      u'\n', u'\n', u'\n', u'\n', u'\n', u'\n', u'\n', u'\n',
      u'\n', u'\n', u'\n', u'\n', u'\n', u'\n', u'\n', u'\n',
      u'\n', u'\n', u'\n', u'\n', u'\n', u'\n', u'\n', u'\n',
      u'\n', u'\n', u'\n', u'\n', u'\n', u'\n', u'\n', u'\n'};
  platform::SetConsoleCursorPosition(ConsoleHandle(),
                                     CellAt(w.region.left, w.region.bottom));
  for (int left = count; left > 0;) {
    auto part = static_cast<std::uint32_t>(std::min(left, 32));
    std::uint32_t written = 0;
    platform::WriteConsoleW(ConsoleHandle(), lineFeeds, part, &written);
    left -= static_cast<int>(part);
  }
  // The console's window now stands as far down as its own output took
  // it. The line feeds also took the console cursor to the buffer's first
  // column, and a window that does not reach that column followed it
  // there: it goes back to the writer's columns.
  platform::ConsoleScreenBufferInfo info{};
  if (platform::GetConsoleScreenBufferInfo(ConsoleHandle(), &info)) {
    platform::Rect shown = ShownWindow(info);
    platform::Rect kept{w.ConsoleWindow.left, shown.top, w.ConsoleWindow.right,
                        shown.bottom};
    if (shown.left != kept.left) {
      platform::SmallRect target = CellsOf(kept);
      platform::SetConsoleWindowInfo(ConsoleHandle(), true, &target);
    }
    FollowWindow(kept);
  }
  DropImageRows(w.image, count);
  MarkImageRowsPending(w.image, w.image.height - count, w.image.height - 1);
}

// The console's window scrolled by as many of the image's pending scrolls
// as one call may make, the rows it pushes off shown first, whole.
void ScrollConsoleOnce() {
  int count = ScrollStep(windowWriter.image);
  ShowRows(0, count - 1);
  ScrollConsole(count);
}

// The cursor is always in the window; a window with no cell in the buffer
// (no console) takes nothing.
void WriteCell(std::uint8_t byte) {
  WindowWriter& w = windowWriter;
  if (Contains(w.region, w.cursorColumn, w.cursorRow)) {
    WriteImageCells(w.image, w.cursorColumn - w.region.left,
                    w.cursorRow - w.region.top, &byte, 1);
  }
}

// The window up by one row: in the image, the console later. A window
// with no cell in the buffer has nothing to scroll.
void ScrollWindowUp() {
  WindowImage& image = windowWriter.image;
  if (image.height == 0) return;
  if (!ImageCanScroll(image)) ScrollConsoleOnce();
  ScrollImage(image);
}

// Bytes from `bytes` on that fill cells (FillsCell) and land in the image,
// on the cursor's row up to the window's right edge, all at once: how many
// were written (0 when the first cannot be written so).
std::uint32_t PutRun(const std::uint8_t* bytes, std::uint32_t count) {
  WindowWriter& w = windowWriter;
  if (!Contains(w.region, w.cursorColumn, w.cursorRow)) return 0;
  std::uint32_t room =
      static_cast<std::uint32_t>(std::min(w.region.right, w.ConsoleWindow.right) -
                                 w.cursorColumn + 1);
  std::uint32_t run = 0;
  while (run < count && run < room && FillsCell(bytes[run])) ++run;
  if (run == 0) return 0;
  WriteImageCells(w.image, w.cursorColumn - w.region.left,
                  w.cursorRow - w.region.top, bytes, static_cast<int>(run));
  w.cursorColumn += static_cast<std::int32_t>(run);
  KeepCursorInWindow(w.ConsoleWindow, w.cursorColumn, w.cursorRow, ScrollWindowUp);
  return run;
}

// Where a write-out ends, the console cursor follows the writer's, if the
// console has that cell; if not (no console), the console cursor stays
// and the writer's goes back to it, as the next write would take it.
void SettleCursor() {
  WindowWriter& w = windowWriter;
  if (Contains(w.region, w.cursorColumn, w.cursorRow)) {
    w.consoleColumn = w.cursorColumn;
    w.consoleRow = w.cursorRow;
  } else {
    w.cursorColumn = w.consoleColumn;
    w.cursorRow = w.consoleRow;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The writer
// ---------------------------------------------------------------------------

// A row's run of plain bytes goes into the image at once; every other byte
// through PutByte, with the same result.
void WriteWindow(TextStream& stream) {
  if (stream.bufIndex > 0) TakeConsole();
  std::uint32_t i = 0;
  while (i < stream.bufIndex) {
    std::uint32_t written = PutRun(stream.buffer + i, stream.bufIndex - i);
    if (written == 0) {
      PutByte(stream.buffer[i]);
      written = 1;
    }
    i += written;
  }
  if (windowWriter.holding) SettleCursor();
  stream.bufIndex = 0;
}

// The cell written into the image, the cursor moved by the writer's rules
// (textio/window_cursor.h); a scroll costs the image a row.
void PutByte(std::uint8_t byte) {
  WindowWriter& w = windowWriter;
  TakeConsole();
  if (FillsCell(byte)) WriteCell(byte);
  MoveCursorPast(byte, w.ConsoleWindow, w.cursorColumn, w.cursorRow, ScrollWindowUp);
}

// One rectangle of blanks over the window the console shows now, which
// may not be the one the writer last wrote in: another program's output
// moves it, and so may the user.
void ClearScreen() {
  WindowWriter& w = windowWriter;
  ShowConsoleOutput();
  platform::ConsoleScreenBufferInfo info{};
  platform::GetConsoleScreenBufferInfo(ConsoleHandle(), &info);
  platform::Rect window = WindowOf(info);
  int width = window.right - window.left + 1;
  int height = window.bottom - window.top + 1;
  w.rectangleCells.assign(static_cast<std::size_t>(width * height),
                          platform::WideCharInfo{u' ', w.cellAttribute});
  platform::SmallRect target = CellsOf(window);
  platform::WriteConsoleOutputW(
      ConsoleHandle(), w.rectangleCells.data(),
      Coord{static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)},
      Coord{0, 0}, &target);
  platform::SetConsoleCursorPosition(ConsoleHandle(), CellAt(window.left, window.top));
  w.ConsoleWindow = window;
  w.windowCleared = true;
  w.clearedWindow = window;
}

void ShowConsoleOutput() {
  WindowWriter& w = windowWriter;
  if (w.showing) {
    // A stop came in the middle of showing: what is left is dropped.
    w.showing = false;
    w.holding = false;
    ForgetImage(w.image);
    return;
  }
  if (w.holding) {
    w.showing = true;
    while (w.image.pendingScrolls > 0) ScrollConsoleOnce();
    ShowRows(0, w.image.height - 1);
    SettleCursor();
    platform::SetConsoleCursorPosition(ConsoleHandle(),
                                       CellAt(w.cursorColumn, w.cursorRow));
    ForgetImage(w.image);
    w.holding = false;
    w.showing = false;
  }
  // What another writer does next is not known to the writer.
  w.windowCleared = false;
}

// Each byte's character: control bytes (0-31, 127) as the console font
// draws them, which no terminal takes for a control; the others as the
// display page has them, and U+FFFD for a byte it does not define or
// makes a control of.
void LearnCellCharacters() {
  WindowWriter& w = windowWriter;
  std::uint32_t page = DisplayCodePage();
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    char16_t character = 0xFFFD;
    if (b < 0x20 || b == 0x7F) {
      character = static_cast<char16_t>(platform::CodePointOfCell(b));
    } else {
      char in = static_cast<char>(b);
      char16_t out = 0;
      if (platform::MultiByteToWideChar(page, 0, &in, 1, &out, 1) == 1) {
        character = static_cast<char16_t>(platform::CodePointShown(out));
      }
    }
    w.cellCharacters[byte] = character;
  }
}

void StartConsoleOutput() {
  platform::SetActiveWindow(nullptr);

  platform::ConsoleScreenBufferInfo info{};
  platform::GetConsoleScreenBufferInfo(ConsoleHandle(), &info);
  windowWriter.cellAttribute =
      static_cast<std::uint8_t>(info.wAttributes & 0xFF);
  windowWriter.ConsoleWindow = WindowOf(info);
  LearnCellCharacters();

  BindDeviceStream(ConsoleOutput, consoleOutputDevice, ConsoleHandle(),
                   StreamState::writing);
}

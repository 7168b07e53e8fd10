#include "textio/window_writer.h"

#include <algorithm>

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

// ---------------------------------------------------------------------------
// The console's code page
// ---------------------------------------------------------------------------

// A console control event (Ctrl+C, the window closed) that ends the process
// while the writer has the page switched: the page goes back first.
bool RestoreCodePageAtEnd(std::uint32_t) {
  const WindowWriter& w = windowWriter;
  if (w.codePageSwitched) platform::SetConsoleOutputCP(w.foundCodePage);
  return false;
}

// The writer's characters are bytes of the ANSI code page.
void SwitchCodePage() {
  WindowWriter& w = windowWriter;
  if (w.codePageSwitched) return;
  w.foundCodePage = platform::GetConsoleOutputCP();
  w.codePageSwitched = true;
  platform::SetConsoleCtrlHandler(RestoreCodePageAtEnd, true);
  platform::SetConsoleOutputCP(platform::GetACP());
}

void RestoreCodePage() {
  WindowWriter& w = windowWriter;
  if (!w.codePageSwitched) return;
  platform::SetConsoleOutputCP(w.foundCodePage);
  w.codePageSwitched = false;
  platform::SetConsoleCtrlHandler(RestoreCodePageAtEnd, false);
}

// ---------------------------------------------------------------------------
// Taking the console, and showing what the image holds
// ---------------------------------------------------------------------------

// The cursor from the console cursor, and the image sized to the part of
// the window inside the buffer as it is now.
void TakeConsole() {
  WindowWriter& w = windowWriter;
  if (w.holding) return;
  platform::ConsoleScreenBufferInfo info{};
  platform::GetConsoleScreenBufferInfo(ConsoleHandle(), &info);
  w.cursorColumn = info.dwCursorPosition.X + 1;
  w.cursorRow = info.dwCursorPosition.Y + 1;
  w.consoleColumn = w.cursorColumn;
  w.consoleRow = w.cursorRow;
  const platform::Rect& window = w.ConsoleWindow;
  platform::Rect region{std::max(window.left, 1), std::max(window.top, 1),
                        std::min(window.right, std::int32_t{info.dwSize.X}),
                        std::min(window.bottom, std::int32_t{info.dwSize.Y})};
  int columns = std::max(region.right - region.left + 1, 0);
  int height = std::max(region.bottom - region.top + 1, 0);
  if (columns == 0 || height == 0) columns = height = 0;
  if (columns != w.image.columns || height != w.image.height) {
    ResetImage(w.image, columns, height);
  }
  if (w.windowCleared) KnowImageBlank(w.image);
  w.windowCleared = false;
  w.region = region;
  w.bufferSize = info.dwSize;
  w.outsideLength = 0;
  w.holding = true;
}

// The cells of `rect` (image rows counted from the console's window row
// 0) in one call.
void ShowRectangle(const ImageRect& rect) {
  WindowWriter& w = windowWriter;
  SwitchCodePage();
  int width = rect.right - rect.left + 1;
  int height = rect.bottom - rect.top + 1;
  w.rectangleCells.resize(static_cast<std::size_t>(width * height));
  platform::CharInfo* cell = w.rectangleCells.data();
  for (int row = rect.top; row <= rect.bottom; ++row) {
    for (int column = rect.left; column <= rect.right; ++column) {
      *cell++ = platform::CharInfo{
          static_cast<char>(CharacterAt(w.image, column, row)), w.cellAttribute};
    }
  }
  platform::SmallRect target{
      static_cast<std::int16_t>(w.region.left - 1 + rect.left),
      static_cast<std::int16_t>(w.region.top - 1 + rect.top),
      static_cast<std::int16_t>(w.region.left - 1 + rect.right),
      static_cast<std::int16_t>(w.region.top - 1 + rect.bottom)};
  platform::WriteConsoleOutputA(
      ConsoleHandle(), w.rectangleCells.data(),
      Coord{static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)},
      Coord{0, 0}, &target);
  MarkImageShown(w.image, rect);
}

void ShowRows(int first, int last) {
  PendingRectangles(windowWriter.image, first, last, ShowRectangle);
}

// Scrolls the console's window up by `count` rows, as `count` scrolls of
// one row would; 0-based cells, w = ConsoleWindow:
//
//   top-1        +-----------+          +-----------+
//                | lost      |          | moved up  |
//   top-1+count  |...........|   --->   |           |
//                | source    |          |...........|
//   bottom-1     +-----------+          | blanks    |
//              left-1     right-1       +-----------+
//
// The source is the window without its top `count` rows, the destination
// its top left cell, the clip the whole window, so nothing outside it
// changes. Then the image drops the rows that left.
void ScrollConsole(int count) {
  WindowWriter& w = windowWriter;
  const platform::Rect& window = w.ConsoleWindow;
  platform::SmallRect source{static_cast<std::int16_t>(window.left - 1),
                             static_cast<std::int16_t>(window.top - 1 + count),
                             static_cast<std::int16_t>(window.right - 1),
                             static_cast<std::int16_t>(window.bottom - 1)};
  platform::SmallRect clip{static_cast<std::int16_t>(window.left - 1),
                           static_cast<std::int16_t>(window.top - 1),
                           static_cast<std::int16_t>(window.right - 1),
                           static_cast<std::int16_t>(window.bottom - 1)};
  platform::CharInfo fill{' ', w.cellAttribute};
  platform::ScrollConsoleScreenBufferA(ConsoleHandle(), &source, &clip,
                                       CellAt(window.left, window.top), &fill);
  DropImageRows(w.image, count);
  // The fill goes only to the rows of the source that the move left: with
  // count above height - count, rows height - count to count - 1 are
  // neither moved into nor filled and keep what the console had, so their
  // cells are shown again.
  MarkImageRowsPending(w.image, w.image.height - count, count - 1);
}

// The console's window scrolled by as many of the image's pending scrolls
// as one call may make, the rows it pushes off shown first, whole.
void ScrollConsoleOnce() {
  int count = ScrollStep(windowWriter.image);
  ShowRows(0, count - 1);
  ScrollConsole(count);
}

// ---------------------------------------------------------------------------
// Cells outside the window
// ---------------------------------------------------------------------------

// A cursor that something else put outside the window writes there, where
// nothing but another write changes a cell: a run of such cells on one row
// waits, and goes to the console in one call.
void ShowOutsideRun() {
  WindowWriter& w = windowWriter;
  if (w.outsideLength == 0) return;
  SwitchCodePage();
  std::uint32_t written = 0;
  platform::WriteConsoleOutputCharacterA(ConsoleHandle(), w.outsideBytes,
                                         w.outsideLength, w.outsideStart,
                                         &written);
  platform::FillConsoleOutputAttribute(ConsoleHandle(), w.cellAttribute,
                                       w.outsideLength, w.outsideStart,
                                       &written);
  w.outsideLength = 0;
}

// A cell outside the buffer does not exist: a write there changes nothing.
void WriteOutside(std::int32_t column, std::int32_t row, std::uint8_t byte) {
  WindowWriter& w = windowWriter;
  if (column < 1 || row < 1 || column > w.bufferSize.X || row > w.bufferSize.Y) {
    return;
  }
  Coord cell = CellAt(column, row);
  bool continues = w.outsideLength > 0 && w.outsideLength < sizeof w.outsideBytes &&
                   cell.Y == w.outsideStart.Y &&
                   cell.X == w.outsideStart.X + static_cast<std::int32_t>(w.outsideLength);
  if (!continues) {
    ShowOutsideRun();
    w.outsideStart = cell;
  }
  w.outsideBytes[w.outsideLength++] = static_cast<char>(byte);
}

void WriteCell(std::uint8_t byte) {
  WindowWriter& w = windowWriter;
  if (Contains(w.region, w.cursorColumn, w.cursorRow)) {
    WriteImageCells(w.image, w.cursorColumn - w.region.left,
                    w.cursorRow - w.region.top, &byte, 1);
  } else if (!Contains(w.ConsoleWindow, w.cursorColumn, w.cursorRow)) {
    WriteOutside(w.cursorColumn, w.cursorRow, byte);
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

// Past the right edge: the left edge one row down; below the bottom row:
// the window scrolls up until the cursor is on it.
void KeepCursorInWindow() {
  WindowWriter& w = windowWriter;
  if (w.cursorColumn > w.ConsoleWindow.right) {
    w.cursorColumn = w.ConsoleWindow.left;
    ++w.cursorRow;
  }
  while (w.cursorRow > w.ConsoleWindow.bottom) {
    ScrollWindowUp();
    --w.cursorRow;
  }
}

bool IsControl(std::uint8_t byte) {
  return byte == '\a' || byte == '\b' || byte == '\n' || byte == '\r';
}

// Bytes from `bytes` on that are no control and land in the image, on the
// cursor's row up to the window's right edge, all at once: how many were
// written (0 when the first cannot be written so).
std::uint32_t PutRun(const std::uint8_t* bytes, std::uint32_t count) {
  WindowWriter& w = windowWriter;
  if (!Contains(w.region, w.cursorColumn, w.cursorRow)) return 0;
  std::uint32_t room =
      static_cast<std::uint32_t>(std::min(w.region.right, w.ConsoleWindow.right) -
                                 w.cursorColumn + 1);
  std::uint32_t run = 0;
  while (run < count && run < room && !IsControl(bytes[run])) ++run;
  if (run == 0) return 0;
  WriteImageCells(w.image, w.cursorColumn - w.region.left,
                  w.cursorRow - w.region.top, bytes, static_cast<int>(run));
  w.cursorColumn += static_cast<std::int32_t>(run);
  KeepCursorInWindow();
  return run;
}

// Where a write-out or a clear ends, the console cursor follows the
// writer's, if the console has that cell; if not, the console cursor stays
// and the writer's goes back to it, as the next write would take it.
void SettleCursor() {
  WindowWriter& w = windowWriter;
  if (w.cursorColumn >= 1 && w.cursorRow >= 1 && w.cursorColumn <= w.bufferSize.X &&
      w.cursorRow <= w.bufferSize.Y) {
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

void PutByte(std::uint8_t byte) {
  WindowWriter& w = windowWriter;
  TakeConsole();
  switch (byte) {
    case '\a':
      break;
    case '\b':
      if (w.cursorColumn > w.ConsoleWindow.left) --w.cursorColumn;
      break;
    case '\n':
      ++w.cursorRow;
      break;
    case '\r':
      w.cursorColumn = w.ConsoleWindow.left;
      break;
    default:
      WriteCell(byte);
      ++w.cursorColumn;
      break;
  }
  KeepCursorInWindow();
}

// One rectangle of blanks over the window, which the console cuts to its
// buffer: a blank is the same byte in every code page. It asks the console
// nothing, so that the next write takes the cursor put here rather than
// one that something else (a child) may have left unknown.
void ClearScreen() {
  WindowWriter& w = windowWriter;
  ShowConsoleOutput();
  const platform::Rect& window = w.ConsoleWindow;
  int width = window.right - window.left + 1;
  int height = window.bottom - window.top + 1;
  w.rectangleCells.assign(static_cast<std::size_t>(width * height),
                          platform::CharInfo{' ', w.cellAttribute});
  platform::SmallRect target{static_cast<std::int16_t>(window.left - 1),
                             static_cast<std::int16_t>(window.top - 1),
                             static_cast<std::int16_t>(window.right - 1),
                             static_cast<std::int16_t>(window.bottom - 1)};
  platform::WriteConsoleOutputA(
      ConsoleHandle(), w.rectangleCells.data(),
      Coord{static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)},
      Coord{0, 0}, &target);
  platform::SetConsoleCursorPosition(ConsoleHandle(), CellAt(window.left, window.top));
  w.windowCleared = true;
}

void ShowConsoleOutput() {
  WindowWriter& w = windowWriter;
  if (w.showing) {
    // A stop came in the middle of showing: what is left is dropped, and
    // the console gets its code page back.
    w.showing = false;
    w.holding = false;
    w.outsideLength = 0;
    ForgetImage(w.image);
    RestoreCodePage();
    return;
  }
  if (w.holding) {
    w.showing = true;
    ShowOutsideRun();
    while (w.image.pendingScrolls > 0) ScrollConsoleOnce();
    ShowRows(0, w.image.height - 1);
    SettleCursor();
    platform::SetConsoleCursorPosition(ConsoleHandle(),
                                       CellAt(w.cursorColumn, w.cursorRow));
    ForgetImage(w.image);
    w.holding = false;
    w.showing = false;
  }
  w.windowCleared = false;
  RestoreCodePage();
}

void StartConsoleOutput() {
  platform::SetActiveWindow(nullptr);

  platform::ConsoleScreenBufferInfo info{};
  platform::GetConsoleScreenBufferInfo(ConsoleHandle(), &info);
  windowWriter.cellAttribute =
      static_cast<std::uint8_t>(info.wAttributes & 0xFF);
  windowWriter.ConsoleWindow =
      platform::Rect{info.srWindow.Left + 1, info.srWindow.Top + 1,
                     info.srWindow.Right + 1, info.srWindow.Bottom + 1};

  BindStream(ConsoleOutput, ShortText{});
  ConsoleOutput.device = &consoleOutputDevice;
  ConsoleOutput.state = StreamState::writing;
  ConsoleOutput.bufIndex = 0;
  ConsoleOutput.bufCount = 0;
  ConsoleOutput.handle = ConsoleHandle();
}

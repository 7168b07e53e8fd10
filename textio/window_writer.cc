#include "textio/window_writer.h"

#include "textio/line_editor.h"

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

}  // namespace

void TakeConsoleCursor() {
  windowWriter.console = ConsoleHandle();
  platform::ConsoleScreenBufferInfo info{};
  platform::GetConsoleScreenBufferInfo(windowWriter.console, &info);
  windowWriter.cursorColumn = info.dwCursorPosition.X + 1;
  windowWriter.cursorRow = info.dwCursorPosition.Y + 1;
}

void PutConsoleCursor() {
  const WindowWriter& w = windowWriter;
  platform::SetConsoleCursorPosition(ConsoleHandle(),
                                     CellAt(w.cursorColumn, w.cursorRow));
}

void WriteWindow(TextStream& stream) {
  std::uint32_t savedPage = platform::GetConsoleOutputCP();
  platform::SetConsoleOutputCP(platform::GetACP());
  TakeConsoleCursor();
  for (std::uint32_t i = 0; i < stream.bufIndex; ++i) {
    PutByte(stream.buffer[i]);
  }
  PutConsoleCursor();
  platform::SetConsoleOutputCP(savedPage);
  stream.bufIndex = 0;
}

void PutByte(std::uint8_t byte) {
  WindowWriter& w = windowWriter;
  switch (byte) {
    case 7:
      break;
    case 8:
      if (w.cursorColumn > w.ConsoleWindow.left) --w.cursorColumn;
      break;
    case 10:
      ++w.cursorRow;
      break;
    case 13:
      w.cursorColumn = w.ConsoleWindow.left;
      break;
    default: {
      Coord cell = CellAt(w.cursorColumn, w.cursorRow);
      char character = static_cast<char>(byte);
      std::uint16_t attribute = w.cellAttribute;
      std::uint32_t written = 0;
      platform::WriteConsoleOutputCharacterA(w.console, &character, 1, cell,
                                             &written);
      platform::WriteConsoleOutputAttribute(w.console, &attribute, 1, cell,
                                            &written);
      ++w.cursorColumn;
      break;
    }
  }
  // Past the right edge: the left edge one row down; below the bottom row:
  // the window scrolls up until the cursor is on it.
  if (w.cursorColumn > w.ConsoleWindow.right) {
    w.cursorColumn = w.ConsoleWindow.left;
    ++w.cursorRow;
  }
  while (w.cursorRow > w.ConsoleWindow.bottom) {
    ScrollWindowUp();
    --w.cursorRow;
  }
}

// Moves the window's rows up by one; 0-based cells, w = ConsoleWindow:
//
//   top-1    +-----------+        +-----------+
//            | row A     |  lost  | row B     |
//            | row B     |  --->  | row C     |
//   bottom-1 | row C     |        | (spaces)  |
//            +-----------+        +-----------+
//           left-1   right-1
//
// The source is the window without its top row, the destination its top
// left cell, the clip the whole window, so nothing outside it changes.
void ScrollWindowUp() {
  const platform::Rect& w = windowWriter.ConsoleWindow;
  platform::SmallRect source{static_cast<std::int16_t>(w.left - 1),
                             static_cast<std::int16_t>(w.top),
                             static_cast<std::int16_t>(w.right - 1),
                             static_cast<std::int16_t>(w.bottom - 1)};
  platform::SmallRect clip{static_cast<std::int16_t>(w.left - 1),
                           static_cast<std::int16_t>(w.top - 1),
                           static_cast<std::int16_t>(w.right - 1),
                           static_cast<std::int16_t>(w.bottom - 1)};
  platform::CharInfo fill{' ', windowWriter.cellAttribute};
  platform::ScrollConsoleScreenBufferA(windowWriter.console, &source, &clip,
                                       CellAt(w.left, w.top), &fill);
}

void ClearScreen() {
  const platform::Rect& w = windowWriter.ConsoleWindow;
  std::uint8_t attribute = windowWriter.cellAttribute;
  platform::Handle console = ConsoleHandle();
  std::uint32_t width = static_cast<std::uint32_t>(w.right - w.left + 1);
  std::uint32_t written = 0;
  for (std::int32_t row = w.top; row <= w.bottom; ++row) {
    platform::FillConsoleOutputAttribute(console, attribute, width,
                                         CellAt(w.left, row), &written);
    platform::FillConsoleOutputCharacterA(console, ' ', width,
                                          CellAt(w.left, row), &written);
  }
  platform::SetConsoleCursorPosition(console, CellAt(w.left, w.top));
}

void StartConsole() {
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

  StartConsoleInput();
}

#include "tests/support/byte_writer.h"

#include <vector>

#include "platform/glyphs.h"
#include "platform/windows_1252.h"

namespace support {

using platform::Coord;

namespace {

Coord CellAt(std::int32_t column, std::int32_t row) {
  return Coord{static_cast<std::int16_t>(column - 1),
               static_cast<std::int16_t>(row - 1)};
}

}  // namespace

char16_t LineFeedByteWriter::CharacterOf(std::uint8_t byte) {
  if (byte < 32 || byte == 127) {
    return static_cast<char16_t>(platform::cellCodePoints[byte]);
  }
  std::uint32_t character = platform::CodePointOf1252(byte);
  // The page's undefined bytes come out of its table as C1 controls.
  if (character >= 0x80 && character < 0xA0) return u'\xfffd';
  return static_cast<char16_t>(character);
}

LineFeedByteWriter::LineFeedByteWriter(ConsoleModel& console) : console_(console) {
  platform::ConsoleScreenBufferInfo info{};
  console_.GetConsoleScreenBufferInfo(&info);
  cellAttribute_ = static_cast<std::uint8_t>(info.wAttributes & 0xFF);
}

// The window the console shows, and the buffer's height, as they are now.
void LineFeedByteWriter::TakeWindow() {
  platform::ConsoleScreenBufferInfo info{};
  console_.GetConsoleScreenBufferInfo(&info);
  window_ = platform::Rect{info.srWindow.Left + 1, info.srWindow.Top + 1,
                           info.srWindow.Right + 1, info.srWindow.Bottom + 1};
  bufferRows_ = info.dwSize.Y;
  cursorColumn_ = info.dwCursorPosition.X + 1;
  cursorRow_ = info.dwCursorPosition.Y + 1;
}

// The window moved as little as it takes to hold the cursor, its size
// kept, as the console moves it for its own output.
void LineFeedByteWriter::BringWindowToCursor() {
  auto shift = [](std::int32_t low, std::int32_t high, std::int32_t at) {
    return at < low ? at - low : at > high ? at - high : 0;
  };
  std::int32_t across = shift(window_.left, window_.right, cursorColumn_);
  std::int32_t down = shift(window_.top, window_.bottom, cursorRow_);
  if (across == 0 && down == 0) return;
  window_ = platform::Rect{window_.left + across, window_.top + down,
                           window_.right + across, window_.bottom + down};
  platform::SmallRect moved{static_cast<std::int16_t>(window_.left - 1),
                            static_cast<std::int16_t>(window_.top - 1),
                            static_cast<std::int16_t>(window_.right - 1),
                            static_cast<std::int16_t>(window_.bottom - 1)};
  console_.SetConsoleWindowInfo(true, &moved);
}

void LineFeedByteWriter::Write(std::string_view bytes) {
  // A write of nothing (a push of an empty stream) takes nothing: it
  // moves no window.
  if (bytes.empty()) return;
  TakeWindow();
  BringWindowToCursor();
  for (char byte : bytes) PutByte(static_cast<std::uint8_t>(byte));
  console_.SetConsoleCursorPosition(CellAt(cursorColumn_, cursorRow_));
}

void LineFeedByteWriter::PutByte(std::uint8_t byte) {
  switch (byte) {
    case 7:
      break;
    case 8:
      if (cursorColumn_ > window_.left) --cursorColumn_;
      break;
    case 10:
      ++cursorRow_;
      break;
    case 13:
      cursorColumn_ = window_.left;
      break;
    default: {
      Coord cell = CellAt(cursorColumn_, cursorRow_);
      platform::WideCharInfo character{CharacterOf(byte), cellAttribute_};
      platform::SmallRect region{cell.X, cell.Y, cell.X, cell.Y};
      console_.WriteConsoleOutputW(&character, Coord{1, 1}, Coord{0, 0}, &region);
      ++cursorColumn_;
      break;
    }
  }
  if (cursorColumn_ > window_.right) {
    cursorColumn_ = window_.left;
    ++cursorRow_;
  }
  if (cursorRow_ > window_.bottom) LineFeedOnBottomRow();
}

// The console's own line feed on the window's bottom row. With rows of the
// buffer below the window (1-based rows, the buffer's last bufferRows_):
//
//   window.top    | A |           | A |   stays above the window
//                 | B |   --->    | B |   window.top
//   window.bottom | C |           | C |
//                 | D |           | D |   window.bottom: the writer's blanks
//
// At the buffer's last row every row of the buffer moves up one instead,
// the top one dropped, and the window stays where it is.
void LineFeedByteWriter::LineFeedOnBottomRow() {
  console_.SetConsoleCursorPosition(CellAt(window_.left, window_.bottom));
  const char16_t lineFeed = u'\n';
  std::uint32_t written = 0;
  console_.WriteConsoleW(&lineFeed, 1, &written);
  if (window_.bottom < bufferRows_) {
    ++window_.top;
    ++window_.bottom;
  }
  // The line feed took the console cursor to the buffer's first column,
  // and the console's window with it where the window does not reach that
  // column: the window goes back to the writer's columns.
  platform::ConsoleScreenBufferInfo info{};
  console_.GetConsoleScreenBufferInfo(&info);
  if (info.srWindow.Left + 1 != window_.left) {
    platform::SmallRect kept{static_cast<std::int16_t>(window_.left - 1),
                             static_cast<std::int16_t>(window_.top - 1),
                             static_cast<std::int16_t>(window_.right - 1),
                             static_cast<std::int16_t>(window_.bottom - 1)};
    console_.SetConsoleWindowInfo(true, &kept);
  }
  cursorRow_ = window_.bottom;
  BlankRow(window_.bottom);
}

// The window's part of `row` as blanks in the start-up attribute.
void LineFeedByteWriter::BlankRow(std::int32_t row) {
  std::vector<platform::WideCharInfo> blanks(
      static_cast<std::size_t>(window_.right - window_.left + 1),
      platform::WideCharInfo{u' ', cellAttribute_});
  Coord first = CellAt(window_.left, row);
  Coord last = CellAt(window_.right, row);
  platform::SmallRect region{first.X, first.Y, last.X, last.Y};
  console_.WriteConsoleOutputW(
      blanks.data(), Coord{static_cast<std::int16_t>(blanks.size()), 1},
      Coord{0, 0}, &region);
}

void LineFeedByteWriter::ClearScreen() {
  TakeWindow();
  for (std::int32_t row = window_.top; row <= window_.bottom; ++row) BlankRow(row);
  console_.SetConsoleCursorPosition(CellAt(window_.left, window_.top));
}

}  // namespace support

#include "tests/support/byte_writer.h"

namespace support {

using platform::Coord;

namespace {

Coord CellAt(std::int32_t column, std::int32_t row) {
  return Coord{static_cast<std::int16_t>(column - 1),
               static_cast<std::int16_t>(row - 1)};
}

}  // namespace

ByteWriter::ByteWriter(ConsoleModel& console) : console_(console) {
  platform::ConsoleScreenBufferInfo info{};
  console_.GetConsoleScreenBufferInfo(&info);
  cellAttribute_ = static_cast<std::uint8_t>(info.wAttributes & 0xFF);
  window_ = platform::Rect{info.srWindow.Left + 1, info.srWindow.Top + 1,
                           info.srWindow.Right + 1, info.srWindow.Bottom + 1};
}

void ByteWriter::Write(std::string_view bytes) {
  std::uint32_t savedPage = console_.GetConsoleOutputCP();
  console_.SetConsoleOutputCP(ansiPage);  // GetACP
  platform::ConsoleScreenBufferInfo info{};
  console_.GetConsoleScreenBufferInfo(&info);
  cursorColumn_ = info.dwCursorPosition.X + 1;
  cursorRow_ = info.dwCursorPosition.Y + 1;
  for (char byte : bytes) PutByte(static_cast<std::uint8_t>(byte));
  console_.SetConsoleCursorPosition(CellAt(cursorColumn_, cursorRow_));
  console_.SetConsoleOutputCP(savedPage);
}

void ByteWriter::PutByte(std::uint8_t byte) {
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
      char character = static_cast<char>(byte);
      std::uint16_t attribute = cellAttribute_;
      std::uint32_t written = 0;
      console_.WriteConsoleOutputCharacterA(&character, 1, cell, &written);
      console_.WriteConsoleOutputAttribute(&attribute, 1, cell, &written);
      ++cursorColumn_;
      break;
    }
  }
  if (cursorColumn_ > window_.right) {
    cursorColumn_ = window_.left;
    ++cursorRow_;
  }
  while (cursorRow_ > window_.bottom) {
    ScrollWindowUp();
    --cursorRow_;
  }
}

// The window without its top row moves up one row; its bottom row takes
// blanks. 0-based cells:
//
//   top-1    +-----------+        +-----------+
//            | row A     |  lost  | row B     |
//            | row B     |  --->  | row C     |
//   bottom-1 | row C     |        | (spaces)  |
//            +-----------+        +-----------+
//           left-1   right-1
void ByteWriter::ScrollWindowUp() {
  const platform::Rect& w = window_;
  platform::SmallRect source{static_cast<std::int16_t>(w.left - 1),
                             static_cast<std::int16_t>(w.top),
                             static_cast<std::int16_t>(w.right - 1),
                             static_cast<std::int16_t>(w.bottom - 1)};
  platform::SmallRect clip{static_cast<std::int16_t>(w.left - 1),
                           static_cast<std::int16_t>(w.top - 1),
                           static_cast<std::int16_t>(w.right - 1),
                           static_cast<std::int16_t>(w.bottom - 1)};
  platform::CharInfo fill{' ', cellAttribute_};
  console_.ScrollConsoleScreenBufferA(&source, &clip, CellAt(w.left, w.top),
                                      &fill);
}

void ByteWriter::ClearScreen() {
  const platform::Rect& w = window_;
  auto width = static_cast<std::uint32_t>(w.right - w.left + 1);
  std::uint32_t written = 0;
  for (std::int32_t row = w.top; row <= w.bottom; ++row) {
    console_.FillConsoleOutputAttribute(cellAttribute_, width, CellAt(w.left, row),
                                        &written);
    console_.FillConsoleOutputCharacterA(' ', width, CellAt(w.left, row), &written);
  }
  console_.SetConsoleCursorPosition(CellAt(w.left, w.top));
}

}  // namespace support

// The console window writer as it was before it kept an image of the
// window: one console call per cell written, one scroll per line, the
// console cursor taken at the start of each write and put back at its end.
// The console writer's tests run it on a ConsoleModel beside the writer of
// textio/ on another, and compare the two consoles: the writer's contract
// is to leave exactly the cells and cursor this one leaves.
//
// The window and the attribute are taken from the console when the
// writer is made, as the start-up took them; positions are 1-based, as
// the writer's own. The system's ANSI page (GetACP) is ansiPage.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "tests/support/console_model.h"

namespace support {

class ByteWriter {
 public:
  explicit ByteWriter(ConsoleModel& console);

  // One write-out of ConsoleOutput's held bytes: the output page switched
  // to the ANSI page, the cursor taken from the console, each byte put,
  // the cursor put back, the page found restored.
  void Write(std::string_view bytes);
  // Blanks the window, row by row, and puts the cursor at its top-left.
  void ClearScreen();

  const platform::Rect& Window() const { return window_; }

 private:
  void PutByte(std::uint8_t byte);
  void ScrollWindowUp();

  ConsoleModel& console_;
  platform::Rect window_;
  std::uint8_t cellAttribute_;
  std::int32_t cursorColumn_ = 0;
  std::int32_t cursorRow_ = 0;
};

}  // namespace support

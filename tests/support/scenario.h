// The steps of a run driven in a real terminal: one row type for the
// end-to-end tables of both builds (the fault matrix, the Wine scenarios).
#pragma once

#include <optional>
#include <string>

#include "tests/support/terminal.h"

namespace support {

class Stage;

// Waits until a row of the screen shows `row` whole (trailing blanks
// aside; no wait when `row` is empty), with the cursor at `cursorAt` when
// given, then acts. A program draws a screen in many writes: the cursor's
// final place tells that a screen is whole. Keys are typed only once the
// program reads keys (the terminal no longer echoes): under Wine, keys that
// come earlier are echoed by the terminal behind the console's back. A step
// with neither a row nor a cursor types at once.
struct Step {
  enum class Act { type, resize, stopServer };

  std::string row;
  std::string keys = {};
  std::optional<Position> cursorAt = {};
  Act act = Act::type;
  int rows = 0;     // Act::resize
  int columns = 0;
};

// The prompt below a menu of `menuLines` lines: the row ">" after an empty
// line, with the cursor behind "> ".
inline Position Prompt(std::size_t menuLines) {
  return {static_cast<int>(menuLines) + 1, 2};
}

// At the prompt below `menuLines` menu lines, types `keys`.
inline Step AtPrompt(std::size_t menuLines, const std::string& keys) {
  return {">", keys, Prompt(menuLines)};
}

// Does `step` in `terminal`, whose program runs on `stage` (for
// Act::stopServer). Returns "" when its waits held, else what did not come.
std::string Drive(Terminal& terminal, const Step& step, Stage* stage);

}  // namespace support

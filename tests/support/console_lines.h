// The line editor's test program, tests/drivers/console_lines, started in
// a terminal: it writes the prompt "> ", reads a line from ConsoleInput and
// writes "[line]" on the standard output, `lines` times or until the input
// ends, and then "end". The including test target defines TEST_DRIVER_DIR.
#pragma once

#include <string>

#include "tests/support/terminal.h"

namespace support {

inline const std::string consoleLinesProgram =
    std::string(TEST_DRIVER_DIR) + "/console_lines";

// A run of the program in a terminal of `rows` by `columns`.
inline Options ConsoleLinesRun(int lines, int rows = 6, int columns = 30) {
  Options options;
  options.argv = {consoleLinesProgram, std::to_string(lines)};
  options.rows = rows;
  options.columns = columns;
  return options;
}

}  // namespace support

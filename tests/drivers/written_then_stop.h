// A run that writes to the console and then stops, for the programs that
// test where the report lands after what was written: tests/drivers/
// runtime_stops on POSIX and tests/wine/windows/runtime_faults in the
// Windows build.
#pragma once

#include <string>

#include "runtime/run.h"
#include "textio/console_start.h"
#include "textio/text_stream.h"

namespace {

// Writes "linea 1" to "linea COUNT" on ConsoleOutput, each pushed by its
// line end, and "fin" pushed without one, so that the console writer holds
// them and the cursor stands after "fin"; then a check fails with code 2,
// as a failed open would.
OWN_FRAME void WriteLinesThenStop(long count) {
  StartConsole();
  CheckIo();
  for (long line = 1; line <= count; ++line) {
    WriteText(ConsoleOutput, MakeText("linea " + std::to_string(line)), 0);
    CheckIo();
    WriteLine(ConsoleOutput);
    CheckIo();
  }
  WriteText(ConsoleOutput, MakeText("fin"), 0);
  CheckIo();
  PushStream(ConsoleOutput);
  CheckIo();
  pendingIoCode = 2;
  CheckIo();
}

}  // namespace

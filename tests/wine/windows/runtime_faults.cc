// A small Windows program on the real runtime that ends its run in the
// way its first argument names, for the Wine tests of the fault filter and
// the report:
//
//   null-write, division-by-zero, quotient-overflow, illegal-instruction,
//   privileged-instruction, stack-overflow
//                          the processor fault of that name
//   written-then-check COUNT
//                          COUNT lines and "fin" written to ConsoleOutput,
//                          then a failed check (code 2)
//   line-then-check        the prompt "> ", a line typed at it, then a
//                          failed check (code 2)
#include <cstdlib>
#include <cstring>

#include "runtime/run.h"
#include "tests/drivers/processor_faults.h"
#include "tests/drivers/written_then_stop.h"
#include "textio/text_stream.h"

namespace {

int argumentCount;
char** arguments;

// A stop right after a line edit.
OWN_FRAME void ReadLineThenStop() {
  StartConsole();
  CheckIo();
  WriteText(ConsoleOutput, MakeText("> "), 0);
  CheckIo();
  PushStream(ConsoleOutput);
  CheckIo();
  SkipLine(ConsoleInput);
  CheckIo();
  pendingIoCode = 2;
  CheckIo();
}

OWN_FRAME void DriverBody() {
  BindStandardStreams();
  if (argumentCount > 2 && std::strcmp(arguments[1], "written-then-check") == 0) {
    WriteLinesThenStop(std::atol(arguments[2]));
  }
  if (argumentCount > 1 && std::strcmp(arguments[1], "line-then-check") == 0) {
    ReadLineThenStop();
  }
  if (argumentCount > 1) CauseFaultNamed(arguments[1]);
  EndRun();
}

}  // namespace

int main(int argc, char** argv) {
  argumentCount = argc;
  arguments = argv;
  StartRun(DriverBody);
}

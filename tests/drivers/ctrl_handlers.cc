// Console control handlers called by a signal that ends the process:
//
//   ctrl_handlers FILE READY
//
// Starts the platform as a run does, registers three handlers and removes
// the second again, makes the file READY and waits for a signal. Each handler called appends its letter and the
// control type it was given to FILE: "A0" for the first handler and
// CTRL_C_EVENT. The last registered ("C") answers true, which ends the
// chain, for CTRL_C_EVENT only; the first ("A") always answers false.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "platform/platform.h"

namespace {

int file = -1;

void Note(char letter, std::uint32_t ctrlType) {
  char mark[2] = {letter, static_cast<char>('0' + ctrlType)};
  if (write(file, mark, sizeof mark) != sizeof mark) _exit(3);
}

bool First(std::uint32_t ctrlType) {
  Note('A', ctrlType);
  return false;
}

bool Removed(std::uint32_t ctrlType) {
  Note('B', ctrlType);
  return false;
}

bool Last(std::uint32_t ctrlType) {
  Note('C', ctrlType);
  return ctrlType == platform::CTRL_C_EVENT;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  file = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (file < 0) return 2;
  platform::StartPlatform();
  if (!platform::SetConsoleCtrlHandler(First, true) ||
      !platform::SetConsoleCtrlHandler(Removed, true) ||
      !platform::SetConsoleCtrlHandler(Last, true) ||
      !platform::SetConsoleCtrlHandler(Removed, false) ||
      platform::SetConsoleCtrlHandler(Removed, false)) {
    return 1;
  }
  int ready = open(argv[2], O_WRONLY | O_CREAT, 0644);
  if (ready < 0) return 1;
  close(ready);
  for (;;) pause();
}

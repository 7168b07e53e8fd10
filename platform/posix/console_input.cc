// Console input: events from the terminal.
//
// The console's input is the terminal behind the standard input, when it is
// the terminal of the standard output too. The terminal's one reader
// (terminal.cc) parses its bytes into the key events a Windows console
// would deliver and queues them; the queue is what
// GetNumberOfConsoleInputEvents counts and ReadConsoleInputA takes from. Any
// other handle, and the standard input when it is no such terminal, is no
// console: both calls fail, as on Windows.
//
// The key reader polls every millisecond while it waits for a key, so a
// poll that finds nothing costs one read of the terminal and nothing more.
// The sleep between two such polls waits on the terminal's input instead
// (see Sleep in platform.h).
#include <time.h>

#include "platform/platform.h"
#include "platform/posix/handles.h"
#include "platform/posix/terminal.h"

namespace platform {
namespace {

// How long a sleep of the key reader waits for the terminal's input at
// most: a bound, in case anything but a byte on the input should make a
// poll worth while.
constexpr int keyWaitMs = 50;

// The last event count found the console's queue empty: the key reader is
// waiting for a key, and its next sleep may wait on the input.
bool awaitingKey;

bool IsConsoleInput(Handle handle) {
  static const bool inputIsTerminal = posix::InputIsTerminal();
  return inputIsTerminal && handle == posix::StandardHandle(0);
}

}  // namespace

bool GetNumberOfConsoleInputEvents(Handle console, std::uint32_t* count) {
  *count = 0;
  if (!IsConsoleInput(console)) {
    posix::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (posix::QueuedInputEvents() == 0 && !posix::FillInputEvents(0)) {
    posix::SetLastError(ERROR_BROKEN_PIPE);
    return false;
  }
  int queued = posix::QueuedInputEvents();
  *count = static_cast<std::uint32_t>(queued);
  awaitingKey = queued == 0;
  return true;
}

// Waits until at least one event is there, as on Windows.
bool ReadConsoleInputA(Handle console, InputRecord* records,
                       std::uint32_t length, std::uint32_t* read) {
  *read = 0;
  if (!IsConsoleInput(console)) {
    posix::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  while (posix::QueuedInputEvents() == 0) {
    if (!posix::FillInputEvents(1000)) {
      posix::SetLastError(ERROR_BROKEN_PIPE);
      return false;
    }
  }
  int max = length < 0x7FFFFFFFu ? static_cast<int>(length) : 0x7FFFFFFF;
  *read = static_cast<std::uint32_t>(posix::TakeInputEvents(records, max));
  return true;
}

// A sleep right after an empty event count is the key reader's wait for a
// key: it waits on the terminal's input for keyWaitMs (or `milliseconds`
// when longer) and ends as soon as a byte arrives, which is parsed for the
// next count. Every other sleep lasts its time.
void Sleep(std::uint32_t milliseconds) {
  if (awaitingKey) {
    awaitingKey = false;
    int wait = milliseconds > keyWaitMs ? static_cast<int>(milliseconds)
                                        : keyWaitMs;
    if (posix::AwaitInput(wait)) return;
  }
  timespec delay{static_cast<time_t>(milliseconds / 1000),
                 static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0) {
  }
}

}  // namespace platform

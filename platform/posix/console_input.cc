// Console input: events from the terminal.
//
// The console's input is the terminal behind the standard input, when it is
// the terminal of the standard output too. The terminal's one reader
// (terminal_input.cc) parses its bytes into the key events a Windows
// console would deliver and queues them; the queue is what
// GetNumberOfConsoleInputEvents counts, ReadConsoleInputW takes from and a
// wait on the input handle waits for. Any other handle, and the standard
// input when it is no such terminal, is no console: the calls fail, as on
// Windows.
#include <atomic>

#include "platform/platform.h"
#include "platform/posix/handles.h"
#include "platform/posix/terminal.h"

namespace platform {
namespace {

bool IsConsoleInput(Handle handle) {
  static const bool inputIsTerminal = posix::InputIsTerminal();
  return inputIsTerminal && handle == posix::StandardHandle(0);
}

// The console input's mode, as a new Windows console's input starts. Only
// remembered: see GetConsoleMode. Lock-free, so that a console control
// handler may set it from a signal handler.
std::atomic<std::uint32_t> consoleInputMode{
    ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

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
  *count = static_cast<std::uint32_t>(posix::QueuedInputEvents());
  return true;
}

// Waits until at least one event is there, as on Windows.
bool ReadConsoleInputW(Handle console, InputRecord* records,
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

bool GetConsoleMode(Handle console, std::uint32_t* mode) {
  *mode = 0;
  if (!IsConsoleInput(console)) {
    posix::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *mode = consoleInputMode.load();
  return true;
}

// Echo without line input fails, as on Windows.
bool SetConsoleMode(Handle console, std::uint32_t mode) {
  if (!IsConsoleInput(console)) {
    posix::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if ((mode & ENABLE_ECHO_INPUT) && !(mode & ENABLE_LINE_INPUT)) {
    posix::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  consoleInputMode.store(mode);
  return true;
}

namespace posix {

// Signalled while an event is queued, and once the input has gone away, so
// that the caller's next count learns it.
bool WaitForConsoleInput(Handle handle, std::uint32_t milliseconds,
                         std::uint32_t* result) {
  if (!IsConsoleInput(handle)) return false;
  int timeout = milliseconds == INFINITE ? -1
                : milliseconds > 0x7FFFFFFFu ? 0x7FFFFFFF
                                             : static_cast<int>(milliseconds);
  *result = AwaitInputEvents(timeout) == 0 ? WAIT_TIMEOUT : WAIT_OBJECT_0;
  return true;
}

}  // namespace posix
}  // namespace platform

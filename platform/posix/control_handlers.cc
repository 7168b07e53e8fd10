// The console control handlers (SetConsoleCtrlHandler), which the handler
// of a signal that ends the process calls (start_and_end.cc) with the
// control event that stands for the signal.
#include <signal.h>

#include "platform/platform.h"
#include "platform/posix/handles.h"
#include "platform/posix/signals.h"

namespace platform {
namespace posix {
namespace {

// Changed with the terminating signals blocked (SetConsoleCtrlHandler),
// read by their handlers.
constexpr int handlerSlots = 8;
HandlerRoutine volatile ctrlHandlers[handlerSlots];
volatile sig_atomic_t ctrlHandlerCount = 0;

}  // namespace

bool ConsoleCtrlHandlersRegistered() { return ctrlHandlerCount > 0; }

void CallConsoleCtrlHandlers(int signalNumber) {
  std::uint32_t ctrlType = signalNumber == SIGINT    ? CTRL_C_EVENT
                           : signalNumber == SIGQUIT ? CTRL_BREAK_EVENT
                           : signalNumber == SIGHUP  ? CTRL_CLOSE_EVENT
                                                     : CTRL_SHUTDOWN_EVENT;
  for (int slot = ctrlHandlerCount - 1; slot >= 0; --slot) {
    if (ctrlHandlers[slot](ctrlType)) return;
  }
}

}  // namespace posix

bool SetConsoleCtrlHandler(HandlerRoutine handler, bool add) {
  if (handler == nullptr) {
    posix::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  sigset_t terminating;
  sigset_t previousMask;
  sigemptyset(&terminating);
  posix::AddTerminatingSignals(&terminating);
  pthread_sigmask(SIG_BLOCK, &terminating, &previousMask);
  bool done = false;
  int count = posix::ctrlHandlerCount;
  if (add) {
    if (count < posix::handlerSlots) {
      posix::ctrlHandlers[count] = handler;
      posix::ctrlHandlerCount = count + 1;
      done = true;
    } else {
      posix::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
  } else {
    for (int slot = count - 1; slot >= 0 && !done; --slot) {
      if (posix::ctrlHandlers[slot] != handler) continue;
      for (int later = slot; later + 1 < count; ++later) {
        posix::ctrlHandlers[later] = posix::ctrlHandlers[later + 1];
      }
      posix::ctrlHandlerCount = count - 1;
      done = true;
    }
    if (!done) posix::SetLastError(ERROR_INVALID_PARAMETER);
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return done;
}

}  // namespace platform

// The console control handlers (SetConsoleCtrlHandler): ours, behind one
// handler registered with the system, which ends the children waited for
// (process.cc) before it calls them.

// platform.h first: <windows.h> defines some of its names as macros.
#include "platform/platform.h"

#include <windows.h>

#include "platform/windows/waited.h"

namespace platform {
namespace {

// Our handlers, last added last. Dispatch is registered with the system
// once, at the first add, and stays: with no handler of ours it passes
// every event on, as if it were not there. The system calls it on a
// thread of its own while holding its own lock of the handler list, so
// no call of ours into the system's handler list may wait for ours.
constexpr int handlerSlots = 8;
HandlerRoutine ctrlHandlers[handlerSlots];
int ctrlHandlerCount;
CRITICAL_SECTION ctrlHandlersLock;
INIT_ONCE ctrlHandlersReady = INIT_ONCE_STATIC_INIT;

BOOL WINAPI Dispatch(DWORD ctrlType) {
  ::EnterCriticalSection(&ctrlHandlersLock);
  HandlerRoutine handlers[handlerSlots];
  int count = ctrlHandlerCount;
  for (int slot = 0; slot < count; ++slot) handlers[slot] = ctrlHandlers[slot];
  ::LeaveCriticalSection(&ctrlHandlersLock);
  if (count == 0) return FALSE;
  EndWaited();
  for (int slot = count - 1; slot >= 0; --slot) {
    if (handlers[slot](ctrlType)) return TRUE;
  }
  return FALSE;
}

BOOL CALLBACK StartDispatch(PINIT_ONCE, PVOID, PVOID*) {
  ::InitializeCriticalSection(&ctrlHandlersLock);
  return ::SetConsoleCtrlHandler(Dispatch, TRUE);
}

}  // namespace

bool SetConsoleCtrlHandler(HandlerRoutine handler, bool add) {
  if (handler == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!::InitOnceExecuteOnce(&ctrlHandlersReady, StartDispatch, nullptr, nullptr)) {
    return false;
  }
  ::EnterCriticalSection(&ctrlHandlersLock);
  bool done = false;
  int count = ctrlHandlerCount;
  if (add) {
    if (count < handlerSlots) {
      ctrlHandlers[ctrlHandlerCount++] = handler;
      done = true;
    } else {
      ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
  } else {
    for (int slot = count - 1; slot >= 0 && !done; --slot) {
      if (ctrlHandlers[slot] != handler) continue;
      for (int later = slot; later + 1 < count; ++later) {
        ctrlHandlers[later] = ctrlHandlers[later + 1];
      }
      --ctrlHandlerCount;
      done = true;
    }
    if (!done) ::SetLastError(ERROR_INVALID_PARAMETER);
  }
  ::LeaveCriticalSection(&ctrlHandlersLock);
  return done;
}

}  // namespace platform

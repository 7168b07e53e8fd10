// The signals that end the process, the child they end with it, and what a
// fault signal says of its fault. Internal to platform/posix/.
#pragma once

#include <signal.h>

#include "platform/posix/faults/fault_kinds.h"

namespace platform::posix {

// Adds to `set` every signal that ends the process and that this layer
// handles (start_and_end.cc): all whose default action is to end the
// process, but for the processor faults and SIGKILL and SIGSTOP.
void AddTerminatingSignals(sigset_t* set);

// Ends the children started and not yet reaped (process.cc), so that
// none outlives the process. Async-signal-safe.
void EndRunningChildren();

// Waits for the children that EndRunningChildren ended, for at most two
// seconds in all, then kills those left. Async-signal-safe.
void AwaitRunningChildren();

// Whether a console control handler is registered (SetConsoleCtrlHandler),
// and calling them for a signal that ends the process (control_handlers.cc).
// Async-signal-safe.
bool ConsoleCtrlHandlersRegistered();
void CallConsoleCtrlHandlers(int signalNumber);

// What a fault signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE) and its si_code
// say of the fault, for the pure decision of its kind (faults/).
// Async-signal-safe.
faults::FaultSignal FaultSignalOf(int signal, int signalCode);

}  // namespace platform::posix

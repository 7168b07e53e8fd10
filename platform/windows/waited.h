// The child processes the console control handlers (control_handlers.cc)
// end first (process.cc). Internal to platform/windows/.
#pragma once

#include "platform/platform.h"

namespace platform {

// `handle` is being closed: if a wait took it in, it is no longer a child
// to end at a console control event. Called by CloseHandle (files.cc).
void ForgetWaitedProcess(Handle handle);

// Ends the children that a wait took in and whose handles are still open,
// and waits for them, for at most a second in all: the system gives the
// handlers of a closed console 5 seconds before it ends the process.
void EndWaited();

}  // namespace platform

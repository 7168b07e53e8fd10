// The signals that end the process, and the child they end with it.
// Internal to platform/posix/.
#pragma once

#include <signal.h>

namespace platform::posix {

// Adds to `set` every signal that ends the process and that this layer
// handles (faults.cc): all whose default action is to end the process,
// but for the processor faults and SIGKILL and SIGSTOP.
void AddTerminatingSignals(sigset_t* set);

// Ends the child being waited for, if there is one (process.cc), so that
// it does not outlive the process. Async-signal-safe.
void EndRunningChild();

}  // namespace platform::posix

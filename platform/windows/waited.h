// The child processes the console control handlers end first
// (process.cc). Internal to platform/windows/.
#pragma once

#include "platform/platform.h"

namespace platform {

// `handle` is being closed: if a wait took it in, it is no longer a child
// to end at a console control event. Called by CloseHandle (files.cc).
void ForgetWaitedProcess(Handle handle);

}  // namespace platform

// The places the fault filter resumes into when a fault comes while the
// run ends. Internal to runtime/.
#pragma once

#include <cstdint>

// The exit sequence from the empty line that closes the report on: the
// flushes, the filter unregistered, ExitProcess.
[[noreturn]] void FinishExitSequence();

// Ends the process after a fault or a stop that came while the run was
// already ending: nothing more is printed or flushed. A normal end turns
// into a failure with `code`; a stop keeps its exit status.
[[noreturn]] void ExitAfterFailureWhileEnding(std::uint16_t code);

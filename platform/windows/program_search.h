// The Windows side of the program search (program_search.cc), for
// CreateProcessA (process.cc). Internal to platform/windows/.
#pragma once

#include <string>

namespace platform {

// The full name of the program that `commandLine` names, found by the
// program search (which skips the current folder) when it is named without
// a folder; an empty text when it is named with one, which CreateProcessA
// then takes as it is. False, with ERROR_FILE_NOT_FOUND set, when the
// program is not found.
bool ProgramToRun(const char* commandLine, std::string* found);

}  // namespace platform

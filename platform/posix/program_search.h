// The POSIX side of the program search (program_search.cc), for
// CreateProcessA (process.cc). Internal to platform/posix/.
#pragma once

#include <cstdint>
#include <string>

namespace platform::posix {

// The file CreateProcessA runs: an application name as it is (a file
// name, never searched for), else the command line's program `name`: as
// it is when it has a folder in it ('\\' read as '/'), else found by the
// program search, which skips the current folder. 0 with the file in
// `*path`, or the Windows error code.
std::uint32_t ProgramToRun(const char* applicationName, const std::string& name,
                           std::string* path);

}  // namespace platform::posix

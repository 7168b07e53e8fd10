// Finding a program on the test's own PATH.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace support {

// The first directory of PATH that holds an executable `name`, joined with
// it; "" when none does. An empty entry stands for the current directory.
inline std::string FindOnPath(const std::string& name) {
  const char* variable = getenv("PATH");
  std::string path = variable != nullptr ? variable : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string directory = end > start ? path.substr(start, end - start) : ".";
    std::string candidate = directory + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace support

/*
 * Builds the ordered folder list from a system's own folders and its PATH entries, then probes
 * each name in each folder in turn and returns at the first file the probe accepts.
 */
#include "platform/program_search.h"

#include "platform/platform.h"

namespace platform {

std::vector<std::string> ProgramSearchFolders(const ProgramSearchSystem& system) {
  std::vector<std::string> folders = system.ownFolders;
  const std::string& path = system.path;
  std::size_t start = 0;
  // The <= lets the last entry be read even when it runs to the end: for "a:b:" the loop takes a
  // and b, and the empty tail adds nothing.
  while (start <= path.size()) {
    std::size_t end = path.find(system.pathSeparator, start);
    if (end == std::string::npos) end = path.size();
    // An empty entry would stand for the current folder.
    if (end > start) folders.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

std::uint32_t FindProgramSkippingCurrentFolder(const std::vector<std::string>& names,
                                               const ProgramSearchSystem& system,
                                               std::string* found) {
  const std::vector<std::string> folders = ProgramSearchFolders(system);
  std::uint32_t error = ERROR_FILE_NOT_FOUND;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    for (const std::string& folder : folders) {
      std::uint32_t code = system.probe(folder, name, found);
      if (code == 0) return 0;
      // A file that may not run is remembered, but the search goes on, so a file accepted later
      // still wins; other codes leave the result as it was.
      if (code == ERROR_ACCESS_DENIED) error = code;
    }
  }
  return error;
}

}  // namespace platform

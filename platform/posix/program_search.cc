// The program search on POSIX (platform/program_search.h has the rule),
// and SearchPathA over it.
//
// The folders are PATH's only, or the system's default path when PATH is
// unset. A file is a program when it is a regular file we may execute. A
// name ending in ".exe" that is not found is looked for without it, so
// that "wget.exe" finds the system's wget.
#include "platform/posix/program_search.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/handles.h"
#include "platform/program_search.h"

namespace platform {
namespace posix {
namespace {

bool EndsWithExe(std::string_view name) {
  if (name.size() <= 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  return tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' &&
         (tail[3] | 0x20) == 'e';
}

// 0 when `path` is a regular file that we may execute, else the Windows
// code for why not. `exactError` false lets a missing file cost one lookup:
// every failure of stat then reads ERROR_FILE_NOT_FOUND, without the second
// lookup that tells a missing directory (ERROR_PATH_NOT_FOUND) apart.
std::uint32_t CheckProgram(const std::string& path, bool exactError = true) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return exactError ? WindowsErrorFromErrno(errno, path.c_str())
                      : ERROR_FILE_NOT_FOUND;
  }
  if (!S_ISREG(info.st_mode)) return ERROR_ACCESS_DENIED;
  if (access(path.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
  return 0;
}

// The search's probe. Only a found program and ERROR_ACCESS_DENIED matter
// to the search; any other failure reads as not found.
std::uint32_t ProbeProgram(const std::string& folder, const std::string& name,
                           std::string* found) {
  std::string candidate = folder + "/" + name;
  std::uint32_t code = CheckProgram(candidate, false);
  if (code == 0) *found = candidate;
  return code;
}

ProgramSearchSystem ThisSystem() {
  ProgramSearchSystem system{{}, {}, ':', ProbeProgram};
  if (const char* variable = std::getenv("PATH")) {
    system.path = variable;
  } else {
    std::size_t size = confstr(_CS_PATH, nullptr, 0);
    if (size > 0) {
      system.path.resize(size);
      confstr(_CS_PATH, system.path.data(), size);
      system.path.resize(size - 1);
    }
  }
  return system;
}

// `name`, which has no folder in it, by the program search: as it is,
// then without ".exe".
std::uint32_t SearchProgram(const std::string& name, std::string* found) {
  std::vector<std::string> names{name};
  if (EndsWithExe(name)) names.push_back(name.substr(0, name.size() - 4));
  return FindProgramSkippingCurrentFolder(names, ThisSystem(), found);
}

}  // namespace

std::uint32_t ProgramToRun(const char* applicationName, const std::string& name,
                           std::string* path) {
  std::string file = applicationName != nullptr ? applicationName : name;
  for (char& c : file) {
    if (c == '\\') c = '/';
  }
  if (applicationName == nullptr && file.find('/') == std::string::npos) {
    return SearchProgram(file, path);
  }
  *path = file;
  return CheckProgram(file);
}

}  // namespace posix

std::uint32_t SearchPathA(const char* path, const char* fileName,
                          const char* extension, std::uint32_t bufferLength,
                          char* buffer, char** filePart) {
  if (path != nullptr || fileName == nullptr) {
    posix::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name = fileName;
  if (name.find_first_of("/\\") != std::string::npos) {
    posix::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (extension != nullptr && name.find('.') == std::string::npos) name += extension;
  std::string found;
  std::uint32_t error = posix::SearchProgram(name, &found);
  if (error != 0) {
    posix::SetLastError(error);
    return 0;
  }
  // PATH may name a folder relatively; the full name is from the root.
  if (found[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) {
      posix::SetLastError(posix::WindowsErrorFromErrno(errno));
      return 0;
    }
    found = std::string(here) + "/" + found;
  }
  auto length = static_cast<std::uint32_t>(found.size());
  if (length >= bufferLength) return length + 1;
  std::memcpy(buffer, found.c_str(), length + 1);
  if (filePart != nullptr) *filePart = std::strrchr(buffer, '/') + 1;
  return length;
}

}  // namespace platform

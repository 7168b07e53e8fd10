// The program search on Windows (platform/program_search.h has the rule),
// and SearchPathA over it.
//
// CreateProcessA, given a command line whose program has no folder, would
// also look in the current folder, where the program downloads files
// chosen by a server; a downloaded "wget.exe" must never run. So the
// program is found here, in the system's order without the current folder:
// the program's own folder, the system folder, the Windows folder, then
// the folders PATH names; and CreateProcessA is handed its full name. A
// file in a folder is tested by the system's own SearchPathA on that
// folder alone.

// platform.h first: <windows.h> defines some of its names as macros.
#include "platform/platform.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/command_line.h"
#include "platform/program_search.h"
#include "platform/windows/program_search.h"

namespace platform {
namespace {

std::string WithoutTrailingZeros(std::string text) {
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The search's probe: `name` in `folder`, and in no other folder.
std::uint32_t ProbeProgram(const std::string& folder, const std::string& name,
                           std::string* found) {
  DWORD room = ::SearchPathA(folder.c_str(), name.c_str(), nullptr, 0, nullptr, nullptr);
  if (room == 0) return ERROR_FILE_NOT_FOUND;
  std::string buffer(room, '\0');
  DWORD length =
      ::SearchPathA(folder.c_str(), name.c_str(), nullptr, room, buffer.data(), nullptr);
  if (length == 0 || length >= room) return ERROR_FILE_NOT_FOUND;
  buffer.resize(length);
  *found = buffer;
  return 0;
}

// The program's own folder, the system folder and the Windows folder; PATH
// and its separator.
ProgramSearchSystem ThisSystem() {
  ProgramSearchSystem system{{}, {}, ';', ProbeProgram};
  std::string buffer(MAX_PATH + 1, '\0');
  DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    std::string module = buffer.substr(0, length);
    std::size_t slash = module.find_last_of("\\/");
    if (slash != std::string::npos) system.ownFolders.push_back(module.substr(0, slash));
  }
  buffer.assign(MAX_PATH + 1, '\0');
  if (::GetSystemDirectoryA(buffer.data(), MAX_PATH) > 0) {
    system.ownFolders.push_back(WithoutTrailingZeros(buffer));
  }
  buffer.assign(MAX_PATH + 1, '\0');
  if (::GetWindowsDirectoryA(buffer.data(), MAX_PATH) > 0) {
    system.ownFolders.push_back(WithoutTrailingZeros(buffer));
  }
  DWORD size = ::GetEnvironmentVariableA("PATH", nullptr, 0);
  if (size > 0) {
    std::string path(size, '\0');
    ::GetEnvironmentVariableA("PATH", path.data(), size);
    system.path = WithoutTrailingZeros(path);
  }
  return system;
}

bool HasFolder(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos;
}

// `name`, `extension` appended when the name has none, by the program
// search.
std::uint32_t SearchProgram(std::string name, const char* extension, std::string* found) {
  if (extension != nullptr && name.find('.') == std::string::npos) name += extension;
  return FindProgramSkippingCurrentFolder({name}, ThisSystem(), found);
}

}  // namespace

bool ProgramToRun(const char* commandLine, std::string* found) {
  std::string name = SplitCommandLine(commandLine)[0];
  found->clear();
  if (HasFolder(name)) return true;
  std::string program;
  if (name.empty() || SearchProgram(name, ".exe", &program) != 0 || program.size() >= MAX_PATH) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  *found = program;
  return true;
}

// With a path, the system's own SearchPathA over it; the runtime never
// passes one.
std::uint32_t SearchPathA(const char* path, const char* fileName,
                          const char* extension, std::uint32_t bufferLength,
                          char* buffer, char** filePart) {
  if (path != nullptr) {
    return ::SearchPathA(path, fileName, extension, bufferLength, buffer, filePart);
  }
  if (fileName == nullptr || HasFolder(fileName)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string found;
  std::uint32_t error = SearchProgram(fileName, extension, &found);
  if (error != 0) {
    ::SetLastError(error);
    return 0;
  }
  auto length = static_cast<std::uint32_t>(found.size());
  if (length >= bufferLength) return length + 1;
  std::memcpy(buffer, found.c_str(), length + 1);
  if (filePart != nullptr) {
    std::size_t separator = found.find_last_of("\\/");
    *filePart = buffer + (separator == std::string::npos ? 0 : separator + 1);
  }
  return length;
}

}  // namespace platform

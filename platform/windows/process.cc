// Child processes: kernel32, with a program search of our own, and the
// console control handlers.
//
// For a command line whose program has no directory, CreateProcessA would
// also look in the current directory, where the program downloads files
// chosen by a server; a downloaded "wget.exe" must never run. So the
// program is looked up here (SearchPathA with a null path), in the
// system's order without the current directory, and handed to
// CreateProcessA by its full name.
#include "platform/platform.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/windows/waited.h"

namespace platform {
namespace {

std::string WithoutTrailingZeros(std::string text) {
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The directories of the system's program search, in its order, without
// the current directory: the program's own directory, the system
// directory, the Windows directory, then the entries of PATH (the current
// directory only where PATH names it; empty entries are dropped).
std::string SearchDirectories() {
  std::vector<std::string> directories;
  std::string buffer(MAX_PATH + 1, '\0');
  DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    std::string module = buffer.substr(0, length);
    std::size_t slash = module.find_last_of("\\/");
    if (slash != std::string::npos) directories.push_back(module.substr(0, slash));
  }
  buffer.assign(MAX_PATH + 1, '\0');
  if (::GetSystemDirectoryA(buffer.data(), MAX_PATH) > 0) {
    directories.push_back(WithoutTrailingZeros(buffer));
  }
  buffer.assign(MAX_PATH + 1, '\0');
  if (::GetWindowsDirectoryA(buffer.data(), MAX_PATH) > 0) {
    directories.push_back(WithoutTrailingZeros(buffer));
  }
  DWORD size = ::GetEnvironmentVariableA("PATH", nullptr, 0);
  if (size > 0) {
    std::string path(size, '\0');
    ::GetEnvironmentVariableA("PATH", path.data(), size);
    path = WithoutTrailingZeros(path);
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find(';', start);
      if (end == std::string::npos) end = path.size();
      if (end > start) directories.push_back(path.substr(start, end - start));
      start = end + 1;
    }
  }
  std::string list;
  for (const std::string& directory : directories) {
    if (!list.empty()) list += ';';
    list += directory;
  }
  return list;
}

// The full name of the program that the command line names, when it names
// one without a directory; an empty text when it names one with a
// directory, which CreateProcessA then takes as it is. False, with the
// error set, when the program is not found.
bool FindProgram(const char* commandLine, std::string* found) {
  std::string name = SplitCommandLine(commandLine)[0];
  found->clear();
  if (name.find_first_of("\\/:") != std::string::npos) return true;
  if (name.empty()) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::string buffer(MAX_PATH + 1, '\0');
  std::uint32_t length = platform::SearchPathA(nullptr, name.c_str(), ".exe",
                                               MAX_PATH, buffer.data(), nullptr);
  if (length == 0 || length >= MAX_PATH) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  *found = buffer.substr(0, length);
  return true;
}

// The child processes that a WaitForSingleObject or WaitForMultipleObjects
// has waited for and whose handles are still open, which a console control
// event ends before the handlers run: kept from the first wait to the
// handle's close, so that an event that comes between two waits, or just
// as one child's end ends a wait, still finds every child of the program.
// Dispatch holds the lock while it ends and awaits them, so that no handle
// is closed under it.
HANDLE waitedProcesses[MAXIMUM_WAIT_OBJECTS];
DWORD waitedCount;
CRITICAL_SECTION waitedLock;
INIT_ONCE waitedReady = INIT_ONCE_STATIC_INIT;

// How long Dispatch waits for the children it ended, in all: the system
// gives the handlers of a closed console 5 seconds before it ends the
// process, and they must run within them.
constexpr DWORD endedChildrenWait = 1000;

BOOL CALLBACK StartWaited(PINIT_ONCE, PVOID, PVOID*) {
  ::InitializeCriticalSection(&waitedLock);
  return TRUE;
}

void NoteWaited(const HANDLE* processes, DWORD count) {
  ::InitOnceExecuteOnce(&waitedReady, StartWaited, nullptr, nullptr);
  ::EnterCriticalSection(&waitedLock);
  for (DWORD i = 0; i < count; ++i) {
    bool known = false;
    for (DWORD slot = 0; slot < waitedCount && !known; ++slot) {
      known = waitedProcesses[slot] == processes[i];
    }
    if (!known && waitedCount < MAXIMUM_WAIT_OBJECTS) {
      waitedProcesses[waitedCount++] = processes[i];
    }
  }
  ::LeaveCriticalSection(&waitedLock);
}

// Ends the children waited for and waits for them, at most
// endedChildrenWait in all.
void EndWaited() {
  ::InitOnceExecuteOnce(&waitedReady, StartWaited, nullptr, nullptr);
  ::EnterCriticalSection(&waitedLock);
  if (waitedCount > 0) {
    for (DWORD i = 0; i < waitedCount; ++i) {
      ::TerminateProcess(waitedProcesses[i], CONTROL_C_EXIT);
    }
    ::WaitForMultipleObjects(waitedCount, waitedProcesses, TRUE, endedChildrenWait);
  }
  ::LeaveCriticalSection(&waitedLock);
}

// Our handlers, last added last. Dispatch is registered with the system
// once, at the first add, and stays: with no handler of ours it passes
// every event on, as if it were not there. The system calls it on a
// thread of its own while holding its own lock of the handler list, so
// no call of ours into the system's handler list may wait for ours.
constexpr int handlerSlots = 8;
HandlerRoutine ctrlHandlers[handlerSlots];
int ctrlHandlerCount;
CRITICAL_SECTION ctrlHandlersLock;
INIT_ONCE ctrlHandlersReady = INIT_ONCE_STATIC_INIT;

BOOL WINAPI Dispatch(DWORD ctrlType) {
  ::EnterCriticalSection(&ctrlHandlersLock);
  HandlerRoutine handlers[handlerSlots];
  int count = ctrlHandlerCount;
  for (int slot = 0; slot < count; ++slot) handlers[slot] = ctrlHandlers[slot];
  ::LeaveCriticalSection(&ctrlHandlersLock);
  if (count == 0) return FALSE;
  EndWaited();
  for (int slot = count - 1; slot >= 0; --slot) {
    if (handlers[slot](ctrlType)) return TRUE;
  }
  return FALSE;
}

BOOL CALLBACK StartDispatch(PINIT_ONCE, PVOID, PVOID*) {
  ::InitializeCriticalSection(&ctrlHandlersLock);
  return ::SetConsoleCtrlHandler(Dispatch, TRUE);
}

}  // namespace

void ForgetWaitedProcess(Handle handle) {
  ::InitOnceExecuteOnce(&waitedReady, StartWaited, nullptr, nullptr);
  ::EnterCriticalSection(&waitedLock);
  for (DWORD slot = 0; slot < waitedCount; ++slot) {
    if (waitedProcesses[slot] != handle) continue;
    waitedProcesses[slot] = waitedProcesses[--waitedCount];
    break;
  }
  ::LeaveCriticalSection(&waitedLock);
}

bool CreateProcessA(const char* applicationName, char* commandLine,
                    SecurityAttributes* processAttributes,
                    SecurityAttributes* threadAttributes, bool inheritHandles,
                    std::uint32_t creationFlags, void* environment,
                    const char* currentDirectory, StartupInfo* startupInfo,
                    ProcessInformation* processInformation) {
  (void)processAttributes;
  (void)threadAttributes;
  std::string program;
  if (applicationName == nullptr && commandLine != nullptr) {
    if (!FindProgram(commandLine, &program)) return false;
    if (!program.empty()) applicationName = program.c_str();
  }
  ::STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = startupInfo->dwFlags;
  startup.wShowWindow = startupInfo->wShowWindow;
  ::PROCESS_INFORMATION info{};
  BOOL ok = ::CreateProcessA(applicationName, commandLine, nullptr, nullptr,
                             inheritHandles ? TRUE : FALSE, creationFlags,
                             environment, currentDirectory, &startup, &info);
  processInformation->hProcess = info.hProcess;
  processInformation->hThread = info.hThread;
  processInformation->dwProcessId = info.dwProcessId;
  processInformation->dwThreadId = info.dwThreadId;
  return ok != FALSE;
}

std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
  // Only a process is ended before the handlers run; the console's input
  // is waited on too.
  HANDLE process = handle;
  if (::GetProcessId(process) != 0) NoteWaited(&process, 1);
  return ::WaitForSingleObject(handle, milliseconds);
}

std::uint32_t WaitForMultipleObjects(std::uint32_t count, const Handle* handles,
                                     bool waitAll, std::uint32_t milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  HANDLE processes[MAXIMUM_WAIT_OBJECTS];
  for (std::uint32_t i = 0; i < count; ++i) {
    processes[i] = handles[i];
    if (::GetProcessId(processes[i]) == 0) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  NoteWaited(processes, count);
  return ::WaitForMultipleObjects(count, processes, waitAll ? TRUE : FALSE, milliseconds);
}

bool TerminateProcess(Handle process, std::uint32_t exitCode) {
  return ::TerminateProcess(process, exitCode) != FALSE;
}

std::uint32_t SearchPathA(const char* path, const char* fileName,
                          const char* extension, std::uint32_t bufferLength,
                          char* buffer, char** filePart) {
  std::string directories;
  if (path == nullptr) {
    directories = SearchDirectories();
    path = directories.c_str();
  }
  return ::SearchPathA(path, fileName, extension, bufferLength, buffer, filePart);
}

std::uint32_t GetModuleFileNameA(Handle module, char* fileName, std::uint32_t size) {
  return ::GetModuleFileNameA(static_cast<HMODULE>(module), fileName, size);
}

bool SystemCertificatesReachPrograms() { return false; }

bool SetConsoleCtrlHandler(HandlerRoutine handler, bool add) {
  if (handler == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!::InitOnceExecuteOnce(&ctrlHandlersReady, StartDispatch, nullptr, nullptr)) {
    return false;
  }
  ::EnterCriticalSection(&ctrlHandlersLock);
  bool done = false;
  int count = ctrlHandlerCount;
  if (add) {
    if (count < handlerSlots) {
      ctrlHandlers[ctrlHandlerCount++] = handler;
      done = true;
    } else {
      ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
  } else {
    for (int slot = count - 1; slot >= 0 && !done; --slot) {
      if (ctrlHandlers[slot] != handler) continue;
      for (int later = slot; later + 1 < count; ++later) {
        ctrlHandlers[later] = ctrlHandlers[later + 1];
      }
      --ctrlHandlerCount;
      done = true;
    }
    if (!done) ::SetLastError(ERROR_INVALID_PARAMETER);
  }
  ::LeaveCriticalSection(&ctrlHandlersLock);
  return done;
}

bool GetExitCodeProcess(Handle process, std::uint32_t* exitCode) {
  DWORD code = 0;
  BOOL ok = ::GetExitCodeProcess(process, &code);
  *exitCode = code;
  return ok != FALSE;
}

std::uint32_t GetCurrentProcessId() { return ::GetCurrentProcessId(); }

}  // namespace platform

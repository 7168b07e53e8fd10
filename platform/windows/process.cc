// Child processes: kernel32, with a program search of our own
// (program_search.cc), and the children that the console control handlers
// (control_handlers.cc) end first.
//
// For a command line whose program has no folder, CreateProcessA would
// also look in the current folder, where the program downloads files
// chosen by a server; a downloaded "wget.exe" must never run. So the
// program is found first (ProgramToRun) and handed to CreateProcessA by
// its full name.
#include "platform/platform.h"

#include <windows.h>

#include <string>

#include "platform/windows/program_search.h"
#include "platform/windows/waited.h"

namespace platform {
namespace {

// The child processes that a WaitForSingleObject or WaitForMultipleObjects
// has waited for and whose handles are still open, which a console control
// event ends before the handlers run: kept from the first wait to the
// handle's close, so that an event that comes between two waits, or just
// as one child's end ends a wait, still finds every child of the program.
// EndWaited holds the lock while it ends and awaits them, so that no handle
// is closed under it.
HANDLE waitedProcesses[MAXIMUM_WAIT_OBJECTS];
DWORD waitedCount;
CRITICAL_SECTION waitedLock;
INIT_ONCE waitedReady = INIT_ONCE_STATIC_INIT;

// How long EndWaited waits for the children it ended, in all: the system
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

}  // namespace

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
    if (!ProgramToRun(commandLine, &program)) return false;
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

std::uint32_t GetModuleFileNameA(Handle module, char* fileName, std::uint32_t size) {
  return ::GetModuleFileNameA(static_cast<HMODULE>(module), fileName, size);
}

bool SystemCertificatesReachPrograms() { return false; }

bool GetExitCodeProcess(Handle process, std::uint32_t* exitCode) {
  DWORD code = 0;
  BOOL ok = ::GetExitCodeProcess(process, &code);
  *exitCode = code;
  return ok != FALSE;
}

std::uint32_t GetCurrentProcessId() { return ::GetCurrentProcessId(); }

}  // namespace platform

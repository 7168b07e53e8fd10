// Child processes: CreateProcessA, WaitForSingleObject,
// WaitForMultipleObjects, GetExitCodeProcess and TerminateProcess over
// posix_spawn, pidfd and waitpid, and the program's own file
// (GetModuleFileNameA). The program to run is found by the program search
// (program_search.cc), which skips the current folder.
//
// The command line is split by the Windows rules (platform/command_line.h),
// so a child gets the arguments that the same command line gives a Windows
// program. The child gets the program's environment and current folder:
// no program hands it others, so an environment block or a folder is
// refused rather than kept in step with Windows for nobody.
//
// The child shares the terminal and the standard descriptors. While it runs
// the terminal is in the mode it was found in; once it has ended (or the
// wait for it failed), the console layer knows that the cursor has moved.
//
// A child never outlives the process: a signal that ends the process
// ends every child started and not yet reaped too (EndRunningChildren). A
// hang-up is the process's to handle: the child starts with SIGHUP
// ignored, so that a child that takes a hang-up as a request to go on in
// the background (as wget does, writing a wget-log) is ended with the
// process instead.
//
// Handles: a process handle and a thread handle per child, both naming its
// pid. Closing either frees it (CloseHandle in files.cc); a child whose
// process handle is closed before it was waited for is not reaped.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/platform.h"
#include "platform/posix/handles.h"
#include "platform/posix/program_search.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

extern char** environ;

namespace platform {
namespace posix {
namespace {

// Exit code of a child ended by a signal: 128 + the signal number, as a
// shell reports it; never 0.
constexpr std::uint32_t signalExitBase = 128;

// The children started and not yet reaped, for the signal handlers; a
// slot of 0 is free. Filled with the terminating signals blocked (Spawn),
// emptied by a single store (Reaped), so that a handler reads whole pids.
constexpr int childSlots = MAXIMUM_WAIT_OBJECTS;
volatile sig_atomic_t runningChildren[childSlots];

// A free slot of runningChildren, or -1.
int FreeChildSlot() {
  for (int slot = 0; slot < childSlots; ++slot) {
    if (runningChildren[slot] == 0) return slot;
  }
  return -1;
}

void ForgetRunningChild(pid_t pid) {
  for (int slot = 0; slot < childSlots; ++slot) {
    if (runningChildren[slot] == pid) runningChildren[slot] = 0;
  }
}

std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::uint32_t ExitCodeOfStatus(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return signalExitBase + static_cast<std::uint32_t>(WTERMSIG(status));
  }
  return signalExitBase;
}

// Records the child's end; the terminal is the console layer's again. A
// child ended by TerminateProcess keeps the exit code given there.
void Reaped(HandleEntry* entry, int status) {
  entry->reaped = true;
  if (!entry->terminated) entry->exitCode = ExitCodeOfStatus(status);
  ForgetRunningChild(entry->pid);
  EndForeignOutput();
}

// Reaps the child of `entry` if it has ended; with `block`, waits for it.
// False when waitpid fails; the child may have written to the terminal all
// the same, so the console layer learns that it no longer knows its cells.
bool Reap(HandleEntry* entry, bool block) {
  if (entry->reaped) return true;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(entry->pid, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    SetLastError(WindowsErrorFromErrno(errno));
    EndForeignOutput();
    return false;
  }
  if (result == entry->pid) Reaped(entry, status);
  return true;
}

HandleEntry* LookUpProcess(Handle handle) {
  HandleEntry* entry = LookUpHandle(handle);
  if (entry == nullptr) return nullptr;
  if (entry->kind != HandleKind::process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return entry;
}

// posix_spawn with the child's signal mask empty and SIGPIPE, which this
// layer ignores, back to its default.
int SpawnWithAttributes(pid_t* pid, const std::string& path, char* const* argv) {
  posix_spawnattr_t attributes;
  int error = posix_spawnattr_init(&attributes);
  if (error != 0) return error;
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  error = posix_spawnattr_setsigmask(&attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &defaults);
  if (error == 0) {
    error = posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (error == 0) {
    error = posix_spawn(pid, path.c_str(), nullptr, &attributes, argv, environ);
  }
  posix_spawnattr_destroy(&attributes);
  return error;
}

// Starts the child and records it as running. The signals that end the
// process are blocked until then, so that none ends the process and leaves
// the child behind. A handled SIGHUP would reach the child at its default
// action, so it is ignored for the start; one that comes meanwhile stays
// pending for the handler.
int Spawn(pid_t* pid, const std::string& path, char* const* argv) {
  sigset_t terminating;
  sigset_t previousMask;
  sigemptyset(&terminating);
  AddTerminatingSignals(&terminating);
  pthread_sigmask(SIG_BLOCK, &terminating, &previousMask);

  struct sigaction hangUp {};
  bool hangUpHandled = sigaction(SIGHUP, nullptr, &hangUp) == 0 &&
                       ((hangUp.sa_flags & SA_SIGINFO) != 0 ||
                        (hangUp.sa_handler != SIG_DFL && hangUp.sa_handler != SIG_IGN));
  if (hangUpHandled) {
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    sigaction(SIGHUP, &ignored, nullptr);
  }
  // A child that could not be recorded could outlive the process.
  int slot = FreeChildSlot();
  int error = slot < 0 ? EAGAIN : SpawnWithAttributes(pid, path, argv);
  if (hangUpHandled) sigaction(SIGHUP, &hangUp, nullptr);
  if (error == 0) runningChildren[slot] = *pid;

  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return error;
}

// The monotonic clock in milliseconds.
std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Sleeps `milliseconds`, or less when a signal comes. Async-signal-safe.
void Pause(std::int64_t milliseconds) {
  timespec step{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000};
  nanosleep(&step, nullptr);
}

// Waits at most `milliseconds` (not INFINITE) for the child of `entry` to
// end. A descriptor of the process (pidfd), opened at the first such wait
// and kept in the entry until its handle is closed, wakes the wait at the
// child's end; where the system has none, the wait looks every 10 ms.
std::uint32_t TimedWait(HandleEntry* entry, std::uint32_t milliseconds) {
  const std::int64_t deadline = NowMs() + milliseconds;
  for (;;) {
    if (!Reap(entry, false)) return WAIT_FAILED;
    if (entry->reaped) return WAIT_OBJECT_0;
    std::int64_t left = deadline - NowMs();
    if (left <= 0) return WAIT_TIMEOUT;
    if (entry->fd < 0) {
      entry->fd = static_cast<int>(syscall(SYS_pidfd_open, entry->pid, 0));
    }
    if (entry->fd < 0) {
      Pause(left < 10 ? left : 10);
      continue;
    }
    pollfd end{entry->fd, POLLIN, 0};
    if (poll(&end, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
      SetLastError(WindowsErrorFromErrno(errno));
      return WAIT_FAILED;
    }
  }
}

// The result of a wait on `entries` as it stands: WAIT_OBJECT_0 (+ i), or
// WAIT_TIMEOUT when it must go on; WAIT_FAILED when a reap fails.
std::uint32_t WaitResult(HandleEntry* const* entries, std::uint32_t count, bool waitAll) {
  std::uint32_t ended = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!Reap(entries[i], false)) return WAIT_FAILED;
    if (!entries[i]->reaped) continue;
    if (!waitAll) return WAIT_OBJECT_0 + i;
    ++ended;
  }
  return ended == count ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// TimedWait for several children: poll on the pidfds of those still
// running; without pidfds it looks every 10 ms. INFINITE waits without end.
std::uint32_t WaitForChildren(HandleEntry* const* entries, std::uint32_t count,
                              bool waitAll, std::uint32_t milliseconds) {
  const bool endless = milliseconds == INFINITE;
  const std::int64_t deadline = NowMs() + (endless ? 0 : milliseconds);
  for (;;) {
    std::uint32_t result = WaitResult(entries, count, waitAll);
    if (result != WAIT_TIMEOUT) return result;
    std::int64_t left = endless ? -1 : deadline - NowMs();
    if (!endless && left <= 0) return WAIT_TIMEOUT;
    pollfd ends[MAXIMUM_WAIT_OBJECTS];
    nfds_t watched = 0;
    bool pidfds = true;
    for (std::uint32_t i = 0; i < count; ++i) {
      HandleEntry* entry = entries[i];
      if (entry->reaped) continue;
      if (entry->fd < 0) {
        entry->fd = static_cast<int>(syscall(SYS_pidfd_open, entry->pid, 0));
      }
      if (entry->fd < 0) pidfds = false;
      ends[watched++] = pollfd{entry->fd, POLLIN, 0};
    }
    if (!pidfds) {
      Pause(endless || left > 10 ? 10 : left);
      continue;
    }
    if (poll(ends, watched, static_cast<int>(left)) < 0 && errno != EINTR) {
      SetLastError(WindowsErrorFromErrno(errno));
      return WAIT_FAILED;
    }
  }
}

}  // namespace

void EndRunningChildren() {
  for (int slot = 0; slot < childSlots; ++slot) {
    pid_t child = runningChildren[slot];
    if (child > 0) kill(child, SIGTERM);
  }
}

// Children ended by EndRunningChildren end at once; those that do not
// within two seconds in all (stopped, say) are killed.
void AwaitRunningChildren() {
  pid_t children[childSlots];
  int count = 0;
  for (int slot = 0; slot < childSlots; ++slot) {
    pid_t child = runningChildren[slot];
    if (child > 0) children[count++] = child;
  }
  for (int step = 0; step < 200 && count > 0; ++step) {
    for (int i = 0; i < count;) {
      pid_t result = waitpid(children[i], nullptr, WNOHANG);
      if (result == children[i] || (result < 0 && errno != EINTR)) {
        children[i] = children[--count];
      } else {
        ++i;
      }
    }
    if (count > 0) Pause(10);
  }
  for (int i = 0; i < count; ++i) {
    kill(children[i], SIGKILL);
    while (waitpid(children[i], nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

// ---------------------------------------------------------------------------
// The steps of CreateProcessA
// ---------------------------------------------------------------------------

namespace {

// A process handle and a thread handle for a child not started yet; false,
// with the error set and neither taken, when the table has no room.
bool NewChildHandles(Handle* process, Handle* thread) {
  *process = NewHandle(HandleEntry{HandleKind::process, -1, 0, false, 0});
  if (*process == nullptr) return false;
  *thread = NewHandle(HandleEntry{HandleKind::thread, -1, 0, false, 0});
  if (*thread != nullptr) return true;
  FreeHandle(*process);
  return false;
}

// Starts the child: from then on the terminal is the child's too, and a
// descriptor it inherits stands where its handle does. 0, or the errno of
// the failed start.
int StartChild(pid_t* pid, const std::string& path, char* const* argv) {
  BeginForeignOutput();
  SettleReadAhead();
  int error = Spawn(pid, path, argv);
  if (error != 0) EndForeignOutput();
  return error;
}

}  // namespace

}  // namespace posix

using posix::HandleEntry;
using posix::HandleKind;
using posix::SetLastError;

// The security attributes, creation flags and startup record have no
// POSIX counterpart and are not looked at: no descriptor but the standard
// ones reaches the child (the layer opens every file close-on-exec unless
// asked to let it be inherited), and the child shares the terminal. An
// environment block or a current folder for the child is refused with
// ERROR_INVALID_PARAMETER: the child gets ours.
bool CreateProcessA(const char* applicationName, char* commandLine,
                    SecurityAttributes* processAttributes,
                    SecurityAttributes* threadAttributes, bool inheritHandles,
                    std::uint32_t creationFlags, void* environment,
                    const char* currentDirectory, StartupInfo* startupInfo,
                    ProcessInformation* processInformation) {
  (void)processAttributes;
  (void)threadAttributes;
  (void)inheritHandles;
  (void)creationFlags;
  (void)startupInfo;
  if ((applicationName == nullptr && commandLine == nullptr) ||
      environment != nullptr || currentDirectory != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }

  std::vector<std::string> arguments =
      SplitCommandLine(commandLine != nullptr ? commandLine : applicationName);
  std::string path;
  std::uint32_t error = posix::ProgramToRun(applicationName, arguments[0], &path);
  if (error != 0) {
    SetLastError(error);
    return false;
  }
  std::vector<char*> argv = posix::PointerArray(arguments);

  Handle process;
  Handle thread;
  if (!posix::NewChildHandles(&process, &thread)) return false;
  pid_t pid = 0;
  int startError = posix::StartChild(&pid, path, argv.data());
  if (startError != 0) {
    posix::FreeHandle(thread);
    posix::FreeHandle(process);
    SetLastError(posix::WindowsErrorFromErrno(startError, path.c_str()));
    return false;
  }
  posix::LookUpHandle(process)->pid = pid;
  posix::LookUpHandle(thread)->pid = pid;
  processInformation->hProcess = process;
  processInformation->hThread = thread;
  processInformation->dwProcessId = static_cast<std::uint32_t>(pid);
  processInformation->dwThreadId = static_cast<std::uint32_t>(pid);
  return true;
}

// Waits on a process handle: INFINITE until the child ends, 0 not at all.
// Thread handles cannot be waited on here.
std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
  std::uint32_t consoleInput = WAIT_FAILED;
  if (posix::WaitForConsoleInput(handle, milliseconds, &consoleInput)) {
    return consoleInput;
  }
  HandleEntry* entry = posix::LookUpProcess(handle);
  if (entry == nullptr) return WAIT_FAILED;
  if (milliseconds == INFINITE) {
    return posix::Reap(entry, true) ? WAIT_OBJECT_0 : WAIT_FAILED;
  }
  return posix::TimedWait(entry, milliseconds);
}

std::uint32_t WaitForMultipleObjects(std::uint32_t count, const Handle* handles,
                                     bool waitAll, std::uint32_t milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  HandleEntry* entries[MAXIMUM_WAIT_OBJECTS];
  for (std::uint32_t i = 0; i < count; ++i) {
    entries[i] = posix::LookUpProcess(handles[i]);
    if (entries[i] == nullptr) return WAIT_FAILED;
  }
  return posix::WaitForChildren(entries, count, waitAll, milliseconds);
}

// SIGKILL, which no child can catch or ignore, as nothing stops Windows'
// own TerminateProcess.
bool TerminateProcess(Handle process, std::uint32_t exitCode) {
  HandleEntry* entry = posix::LookUpProcess(process);
  if (entry == nullptr) return false;
  if (!posix::Reap(entry, false)) return false;
  if (entry->reaped) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (kill(entry->pid, SIGKILL) != 0) {
    SetLastError(posix::WindowsErrorFromErrno(errno));
    return false;
  }
  entry->terminated = true;
  entry->exitCode = exitCode;
  return true;
}

bool GetExitCodeProcess(Handle process, std::uint32_t* exitCode) {
  HandleEntry* entry = posix::LookUpProcess(process);
  if (entry == nullptr) return false;
  if (!posix::Reap(entry, false)) return false;
  *exitCode = entry->reaped ? entry->exitCode : STILL_ACTIVE;
  return true;
}

std::uint32_t GetCurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

// The system's certificate files (/etc/ssl/certs, say), which the TLS
// library of every program reads.
bool SystemCertificatesReachPrograms() { return true; }

// /proc/self/exe: the executable the process runs, by its full name.
std::uint32_t GetModuleFileNameA(Handle module, char* fileName, std::uint32_t size) {
  if (module != nullptr && module != GetModuleHandleA(nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) {
    SetLastError(length < 0 ? posix::WindowsErrorFromErrno(errno) : ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  if (static_cast<std::uint32_t>(length) >= size) {
    std::memcpy(fileName, path, size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, path, static_cast<std::size_t>(length));
  fileName[length] = 0;
  return static_cast<std::uint32_t>(length);
}

}  // namespace platform

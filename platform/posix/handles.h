// Windows handles over POSIX objects, and the last error (handles.cc).
// Internal to platform/posix/.
//
// A handle is a slot in one process-wide table; the standard handles are
// the slots of descriptors 0, 1 and 2. A handle's value is (slot + 1) * 4,
// so that it is never null and never INVALID_HANDLE_VALUE, as on Windows.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/platform.h"

namespace platform::posix {

enum class HandleKind : std::uint8_t { free = 0, file, process, thread };

struct ReadAhead;

struct HandleEntry {
  HandleKind kind;
  int fd;           // file: the descriptor; process: its pidfd, or -1
  pid_t pid;        // process: the child
  bool reaped;      // process: its exit status is known
  std::uint32_t exitCode;
  // file: bytes read from the descriptor ahead of the caller, for a regular
  // file opened for reading only and without sharing (files.cc); null for
  // every other handle.
  ReadAhead* readAhead = nullptr;
  // process: ended by TerminateProcess, whose exit code it keeps.
  bool terminated = false;
};

constexpr int handleSlots = 1024;
// Slots 0 to 2, the standard handles', are never freed.
constexpr int standardSlots = 3;

// Every handle's entry, a free one where kind is HandleKind::free.
extern HandleEntry handleTable[handleSlots];

// A new handle for `entry`, or null with ERROR_TOO_MANY_OPEN_FILES set when
// the table is full.
Handle NewHandle(const HandleEntry& entry);
// The entry of a live handle, or null with ERROR_INVALID_HANDLE set.
HandleEntry* LookUpHandle(Handle handle);
// Frees the entry of `handle`; a standard handle's stays.
void FreeHandle(Handle handle);

// The standard handle of descriptor `fd` (0, 1 or 2).
Handle StandardHandle(int fd);
bool IsStandardHandle(Handle handle);

// Puts every descriptor read ahead back at the position its caller has
// reached, dropping what was read ahead, so that a child that inherits one
// finds it where the handle stands (files.cc).
void SettleReadAhead();

// The calling thread's last error, as GetLastError reports it.
void SetLastError(std::uint32_t code);
std::uint32_t LastError();

// The Windows error code a Windows user would get for the failure that
// errno `error` reports. `path`, when given, tells a missing file (2) from a
// missing directory on the way (3). An errno with no Windows counterpart
// gives unknownErrnoCode.
std::uint32_t WindowsErrorFromErrno(int error, const char* path = nullptr);

// "A device attached to the system is not functioning".
constexpr std::uint32_t unknownErrnoCode = ERROR_GEN_FAILURE;

}  // namespace platform::posix

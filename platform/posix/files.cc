// Files and standard handles on POSIX descriptors.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/handles.h"
#include "platform/posix/terminal.h"

namespace platform {
namespace posix {
namespace {

bool IsTerminalHandle(int fd) { return (fd == 1 || fd == 2) && isatty(fd); }

constexpr std::size_t pathRoom = 4096;

// `fileName` with "\\" as the separator, as a path for the POSIX calls.
// False, with ERROR_FILENAME_EXCED_RANGE set, when it does not fit.
bool ToPosixPath(const char* fileName, char (&path)[pathRoom]) {
  std::size_t length = std::strlen(fileName);
  if (length >= pathRoom) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  for (std::size_t i = 0; i <= length; ++i) {
    path[i] = fileName[i] == '\\' ? '/' : fileName[i];
  }
  return true;
}

// True when another process holds the regular file at `path` open without
// sharing (an exclusive lock of CreateFileA's share mode 0), so that it may
// not be replaced or deleted, as on Windows.
bool HeldWithoutSharing(const char* path) {
  int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool held = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

// ---------------------------------------------------------------------------
// Read-ahead
// ---------------------------------------------------------------------------

// A caller that reads a file in small pieces (the text streams ask for 256
// bytes at a time) costs a system call per piece. A regular file opened for
// reading only and with share mode 0 holds the exclusive lock, so nothing
// that honours it changes the file meanwhile: its bytes can be read in
// larger blocks and handed out from memory. Terminals, pipes, sockets and
// shared opens are always read directly, a call for a call.
constexpr std::uint32_t readAheadSize = 16 * 1024;

}  // namespace

struct ReadAhead {
  std::uint32_t start;  // the next byte to hand out
  std::uint32_t count;  // bytes held
  bool endSeen;         // the last block read came back short
  std::uint8_t bytes[readAheadSize];
};

namespace {

// ReadFile on a handle with read-ahead: the same bytes and the same counts
// as one read of `bytesToRead` from the descriptor. A request is filled
// from the block, then from further blocks, until it is whole or the file
// ends; a block that came back short marks the end for this request, as a
// single read would have stopped there. A request at least a block long
// with nothing held goes straight to the descriptor.
bool ReadAheadRead(HandleEntry& entry, std::uint8_t* buffer,
                   std::uint32_t bytesToRead, std::uint32_t* bytesRead) {
  ReadAhead& held = *entry.readAhead;
  std::uint32_t done = 0;
  while (done < bytesToRead) {
    if (held.start == held.count) {
      if (held.endSeen && done > 0) break;
      std::uint32_t wanted = bytesToRead - done;
      bool direct = wanted >= readAheadSize;
      std::uint8_t* target = direct ? buffer + done : held.bytes;
      std::uint32_t size = direct ? wanted : readAheadSize;
      ssize_t count;
      do {
        count = read(entry.fd, target, size);
      } while (count < 0 && errno == EINTR);
      if (count < 0) {
        // What was already handed over stands; the failure comes with the
        // next call, which reads again.
        if (done > 0) break;
        SetLastError(WindowsErrorFromErrno(errno));
        return false;
      }
      held.endSeen = static_cast<std::uint32_t>(count) < size;
      if (count == 0) break;
      if (direct) {
        done += static_cast<std::uint32_t>(count);
        continue;
      }
      held.start = 0;
      held.count = static_cast<std::uint32_t>(count);
    }
    std::uint32_t piece = held.count - held.start;
    if (piece > bytesToRead - done) piece = bytesToRead - done;
    std::memcpy(buffer + done, held.bytes + held.start, piece);
    held.start += piece;
    done += piece;
  }
  *bytesRead = done;
  return true;
}

}  // namespace

void SettleReadAhead() {
  for (HandleEntry& entry : handleTable) {
    if (entry.readAhead == nullptr) continue;
    ReadAhead& held = *entry.readAhead;
    if (held.start < held.count) {
      lseek(entry.fd, -static_cast<off_t>(held.count - held.start), SEEK_CUR);
    }
    held.start = 0;
    held.count = 0;
    held.endSeen = false;
  }
}

// ---------------------------------------------------------------------------
// The steps of CreateFileA
// ---------------------------------------------------------------------------

namespace {

// The open(2) flags for CreateFileA's access and creation disposition, or
// -1 for a disposition it does not know. Never a controlling terminal;
// close-on-exec unless the handle is to be inherited.
int OpenFlags(std::uint32_t desiredAccess, std::uint32_t creationDisposition,
              bool inherit) {
  bool reading = (desiredAccess & GENERIC_READ) != 0;
  bool writing = (desiredAccess & GENERIC_WRITE) != 0;
  int flags = reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
  switch (creationDisposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case OPEN_EXISTING:
      break;
    default:
      return -1;
  }
  if (!inherit) flags |= O_CLOEXEC;
  return flags | O_NOCTTY;
}

// open(2), made again when a signal interrupts it.
int OpenFile(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether the file just opened on `fd` may be used as asked: not a
// directory but with FILE_FLAG_BACKUP_SEMANTICS, and a regular file locked
// by its share mode. 0 when it may, else the error; `info` describes it.
std::uint32_t AcceptOpenedFile(int fd, std::uint32_t shareMode,
                               std::uint32_t flagsAndAttributes,
                               struct stat* info) {
  if (fstat(fd, info) != 0) return WindowsErrorFromErrno(errno);
  if (S_ISDIR(info->st_mode) &&
      (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) == 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (S_ISREG(info->st_mode)) {
    int lock = (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (flock(fd, lock) != 0) {
      return errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION
                                  : WindowsErrorFromErrno(errno);
    }
  }
  return 0;
}

// An empty read-ahead record, or null without memory for one: the file is
// then simply read directly.
ReadAhead* NewReadAhead() {
  auto* held = static_cast<ReadAhead*>(std::malloc(sizeof(ReadAhead)));
  if (held != nullptr) {
    held->start = 0;
    held->count = 0;
    held->endSeen = false;
  }
  return held;
}

}  // namespace
}  // namespace posix

using posix::HandleEntry;
using posix::HandleKind;
using posix::LookUpHandle;
using posix::SetLastError;
using posix::WindowsErrorFromErrno;

Handle GetStdHandle(std::uint32_t which) {
  switch (which) {
    case STD_INPUT_HANDLE:
      return posix::StandardHandle(0);
    case STD_OUTPUT_HANDLE:
      return posix::StandardHandle(1);
    case STD_ERROR_HANDLE:
      return posix::StandardHandle(2);
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return INVALID_HANDLE_VALUE;
  }
}

// Share mode 0 (no sharing) takes an exclusive advisory lock on the file, a
// sharing open a shared one, so that a second open through this layer
// fails with ERROR_SHARING_VIOLATION while the first holds the file. The
// lock is advisory: it binds only processes that take it, that is, other
// programs built on this layer. A directory opens only with
// FILE_FLAG_BACKUP_SEMANTICS, and only to ask about it.
Handle CreateFileA(const char* fileName, std::uint32_t desiredAccess,
                   std::uint32_t shareMode, SecurityAttributes* security,
                   std::uint32_t creationDisposition,
                   std::uint32_t flagsAndAttributes, Handle templateFile) {
  (void)templateFile;
  char path[posix::pathRoom];
  if (!posix::ToPosixPath(fileName, path)) return INVALID_HANDLE_VALUE;
  bool inherit = security != nullptr && security->bInheritHandle;
  int flags = posix::OpenFlags(desiredAccess, creationDisposition, inherit);
  if (flags < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int fd = posix::OpenFile(path, flags);
  if (fd < 0) {
    SetLastError(WindowsErrorFromErrno(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info;
  std::uint32_t error =
      posix::AcceptOpenedFile(fd, shareMode, flagsAndAttributes, &info);
  if (error != 0) {
    close(fd);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }

  HandleEntry entry{HandleKind::file, fd, 0, false, 0};
  bool readOnly = (desiredAccess & GENERIC_READ) != 0 &&
                  (desiredAccess & GENERIC_WRITE) == 0;
  if (S_ISREG(info.st_mode) && shareMode == 0 && readOnly) {
    entry.readAhead = posix::NewReadAhead();
  }
  Handle handle = posix::NewHandle(entry);
  if (handle == nullptr) {
    std::free(entry.readAhead);
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

bool ReadFile(Handle handle, void* buffer, std::uint32_t bytesToRead,
              std::uint32_t* bytesRead) {
  *bytesRead = 0;
  HandleEntry* entry = LookUpHandle(handle);
  if (entry == nullptr) return false;
  if (entry->kind != HandleKind::file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (entry->readAhead != nullptr) {
    return posix::ReadAheadRead(*entry, static_cast<std::uint8_t*>(buffer),
                                bytesToRead, bytesRead);
  }
  ssize_t count;
  do {
    count = read(entry->fd, buffer, bytesToRead);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    SetLastError(WindowsErrorFromErrno(errno));
    return false;
  }
  *bytesRead = static_cast<std::uint32_t>(count);
  return true;
}

// Writes all the bytes or fails. A write to the terminal through a standard
// handle goes past the console layer, which paints first and afterwards no
// longer knows what the terminal shows.
bool WriteFile(Handle handle, const void* buffer, std::uint32_t bytesToWrite,
               std::uint32_t* bytesWritten) {
  *bytesWritten = 0;
  HandleEntry* entry = LookUpHandle(handle);
  if (entry == nullptr) return false;
  if (entry->kind != HandleKind::file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  bool terminal = posix::IsTerminalHandle(entry->fd);
  if (terminal) posix::BeginForeignOutput();
  const char* bytes = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  bool ok = true;
  while (done < bytesToWrite) {
    ssize_t count = write(entry->fd, bytes + done, bytesToWrite - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      SetLastError(WindowsErrorFromErrno(errno));
      ok = false;
      break;
    }
    done += static_cast<std::uint32_t>(count);
  }
  if (terminal) posix::EndForeignOutput();
  *bytesWritten = done;
  return ok;
}

bool CloseHandle(Handle handle) {
  HandleEntry* entry = LookUpHandle(handle);
  if (entry == nullptr) return false;
  // The standard handles stay open: the runtime never closes them, and a
  // child process or a later write may still need them.
  if (posix::IsStandardHandle(handle)) return true;
  if (entry->fd >= 0 && (entry->kind == HandleKind::file ||
                         entry->kind == HandleKind::process)) {
    close(entry->fd);
  }
  std::free(entry->readAhead);
  posix::FreeHandle(handle);
  return true;
}

std::uint32_t GetFileType(Handle handle) {
  HandleEntry* entry = LookUpHandle(handle);
  if (entry == nullptr) return FILE_TYPE_UNKNOWN;
  if (entry->kind != HandleKind::file) return FILE_TYPE_UNKNOWN;
  struct stat info;
  if (fstat(entry->fd, &info) != 0) {
    SetLastError(WindowsErrorFromErrno(errno));
    return FILE_TYPE_UNKNOWN;
  }
  if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_DISK;
}

std::uint32_t GetLastError() { return posix::LastError(); }

// rename(2), which replaces a file of the new name atomically. Without
// MOVEFILE_REPLACE_EXISTING an existing file of that name is kept.
bool MoveFileExA(const char* existingFileName, const char* newFileName,
                 std::uint32_t flags) {
  char from[posix::pathRoom];
  char to[posix::pathRoom];
  if (!posix::ToPosixPath(existingFileName, from) ||
      !posix::ToPosixPath(newFileName, to)) {
    return false;
  }
  if ((flags & MOVEFILE_REPLACE_EXISTING) != 0 && posix::HeldWithoutSharing(to)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  int result = (flags & MOVEFILE_REPLACE_EXISTING) != 0
                   ? rename(from, to)
                   : renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  if (result != 0) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS
                                 : WindowsErrorFromErrno(errno, from));
    return false;
  }
  return true;
}

// Makes no allocation and calls only async-signal-safe functions: the
// console control handler that a terminating signal calls deletes files.
bool DeleteFileA(const char* fileName) {
  char path[posix::pathRoom];
  if (!posix::ToPosixPath(fileName, path)) return false;
  if (posix::HeldWithoutSharing(path)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  if (unlink(path) != 0) {
    // A directory is not a file to delete.
    SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED
                                 : WindowsErrorFromErrno(errno, path));
    return false;
  }
  return true;
}

namespace {

std::uint32_t AttributesOf(const struct stat& info) {
  return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

// What the file of a Windows name is, for the attribute calls; false, with
// the last error set, when it cannot be learnt.
bool StatFileName(const char* fileName, struct stat* info) {
  char path[posix::pathRoom];
  if (!posix::ToPosixPath(fileName, path)) return false;
  if (stat(path, info) != 0) {
    SetLastError(WindowsErrorFromErrno(errno, path));
    return false;
  }
  return true;
}

}  // namespace

// The volume serial number is the device number folded to 32 bits, the
// file index the inode number.
bool GetFileInformationByHandle(Handle file, ByHandleFileInformation* information) {
  HandleEntry* entry = LookUpHandle(file);
  if (entry == nullptr) return false;
  struct stat info;
  if (entry->kind != HandleKind::file || fstat(entry->fd, &info) != 0) {
    SetLastError(entry->kind != HandleKind::file ? ERROR_INVALID_HANDLE
                                                 : WindowsErrorFromErrno(errno));
    return false;
  }
  auto device = static_cast<std::uint64_t>(info.st_dev);
  auto index = static_cast<std::uint64_t>(info.st_ino);
  auto size = static_cast<std::uint64_t>(info.st_size);
  information->dwFileAttributes = AttributesOf(info);
  information->dwVolumeSerialNumber = static_cast<std::uint32_t>(device ^ (device >> 32));
  information->nFileSizeHigh = static_cast<std::uint32_t>(size >> 32);
  information->nFileSizeLow = static_cast<std::uint32_t>(size);
  information->nNumberOfLinks = static_cast<std::uint32_t>(info.st_nlink);
  information->nFileIndexHigh = static_cast<std::uint32_t>(index >> 32);
  information->nFileIndexLow = static_cast<std::uint32_t>(index);
  return true;
}

bool GetFileAttributesExA(const char* fileName, std::uint32_t infoLevelId,
                          Win32FileAttributeData* fileInformation) {
  if (infoLevelId != GetFileExInfoStandard) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  struct stat info;
  if (!StatFileName(fileName, &info)) return false;
  auto size = static_cast<std::uint64_t>(info.st_size);
  fileInformation->dwFileAttributes = AttributesOf(info);
  fileInformation->nFileSizeHigh = static_cast<std::uint32_t>(size >> 32);
  fileInformation->nFileSizeLow = static_cast<std::uint32_t>(size);
  return true;
}

// A name that is there but no directory fails as on Windows, with
// ERROR_DIRECTORY rather than a missing path.
bool SetCurrentDirectoryA(const char* pathName) {
  char path[posix::pathRoom];
  if (!posix::ToPosixPath(pathName, path)) return false;
  if (chdir(path) != 0) {
    struct stat info;
    SetLastError(errno == ENOTDIR && stat(path, &info) == 0 && !S_ISDIR(info.st_mode)
                     ? ERROR_DIRECTORY
                     : WindowsErrorFromErrno(errno, path));
    return false;
  }
  return true;
}

// Directories and regular files only matter to the callers; every other
// kind of file reads as a plain one.
std::uint32_t GetFileAttributesA(const char* fileName) {
  struct stat info;
  if (!StatFileName(fileName, &info)) return INVALID_FILE_ATTRIBUTES;
  return AttributesOf(info);
}

}  // namespace platform

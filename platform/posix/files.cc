// Files and standard handles on POSIX descriptors.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/large_table.h"
#include "platform/platform.h"
#include "platform/posix/handles.h"
#include "platform/posix/terminal.h"

namespace platform {
namespace posix {
namespace {

constexpr int handleSlots = 1024;
// Slots from slotsInUse on have never held a handle: a walk over the
// handles stops there, and the table's far pages are never touched.
int slotsInUse = 3;
// The first slots, the standard handles' (0 to 2) and the few a run keeps
// open at once, are kept with the small records; the table of the others
// starts all free in zero-filled memory, laid out apart, and none of its
// pages is touched before its slots are used.
constexpr int nearSlots = 8;
HandleEntry nearEntries[nearSlots] = {
    {HandleKind::file, 0, 0, false, 0},
    {HandleKind::file, 1, 0, false, 0},
    {HandleKind::file, 2, 0, false, 0},
};
LARGE_TABLE constinit HandleEntry farEntries[handleSlots]{};  // from nearSlots on

HandleEntry& EntryOfSlot(int slot) {
  return slot < nearSlots ? nearEntries[slot] : farEntries[slot];
}

thread_local std::uint32_t lastError;

Handle HandleOfSlot(int slot) {
  return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(slot + 1) * 4);
}

int SlotOfHandle(Handle handle) {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  if (value == 0 || value % 4 != 0) return -1;
  std::uintptr_t slot = value / 4 - 1;
  return slot < handleSlots ? static_cast<int>(slot) : -1;
}

bool IsTerminalHandle(int fd) { return (fd == 1 || fd == 2) && isatty(fd); }

constexpr std::size_t pathRoom = 4096;

// `fileName` with "\\" as the separator, as a path for the POSIX calls: the
// name itself when it holds no backslash, else a copy in `converted`. Null,
// with ERROR_FILENAME_EXCED_RANGE set, when it is too long for a path.
const char* ToPosixPath(const char* fileName, std::string& converted) {
  std::size_t length = std::strlen(fileName);
  if (length >= pathRoom) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  if (std::memchr(fileName, '\\', length) == nullptr) return fileName;
  converted.assign(fileName, length);
  std::replace(converted.begin(), converted.end(), '\\', '/');
  return converted.c_str();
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

// True when the directory part of `path` exists, so that a missing path is
// a missing file rather than a missing directory on the way.
bool ParentDirectoryExists(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return true;
  std::size_t length = static_cast<std::size_t>(slash - path);
  if (length == 0) return true;
  char parent[4096];
  if (length >= sizeof parent) return false;
  std::memcpy(parent, path, length);
  parent[length] = 0;
  struct stat info;
  return stat(parent, &info) == 0 && S_ISDIR(info.st_mode);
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
//
// The block is the file's size and one byte more, so that the first read
// of a small file takes all of it and comes back short, which marks its
// end; but at least minReadAhead and at most maxReadAhead bytes.
constexpr std::uint32_t minReadAhead = 256;
constexpr std::uint32_t maxReadAhead = 16 * 1024;

}  // namespace

// The record, with its block after it in the same allocation.
struct ReadAhead {
  std::uint32_t start;  // the next byte to hand out
  std::uint32_t count;  // bytes held
  std::uint32_t size;   // of the block
  bool endSeen;         // the last block read came back short
  // The file's size at the open, and the bytes read from the descriptor
  // since: past that size, a short block is the end for certain.
  std::uint64_t sizeAtOpen;
  std::uint64_t readSoFar;

  std::uint8_t* Block() { return reinterpret_cast<std::uint8_t*>(this + 1); }
};

namespace {

// ReadFile on a handle with read-ahead: the same bytes and the same counts
// as one read of `bytesToRead` from the descriptor. A request is filled
// from the block, then from further blocks, until it is whole or the file
// ends; a block that came back short marks the end for this request, as a
// single read would have stopped there. Once the bytes read reach the size
// the file had at the open, nothing that honours the lock can have added
// to it, and later requests are answered with no bytes without asking the
// descriptor again (a file whose size says nothing of its bytes, as in
// /proc, is always asked). A request at least a block long with nothing
// held goes straight to the descriptor.
bool ReadAheadRead(HandleEntry& entry, std::uint8_t* buffer,
                   std::uint32_t bytesToRead, std::uint32_t* bytesRead) {
  ReadAhead& held = *entry.readAhead;
  std::uint32_t done = 0;
  while (done < bytesToRead) {
    if (held.start == held.count) {
      if (held.endSeen &&
          (done > 0 || (held.sizeAtOpen > 0 && held.readSoFar >= held.sizeAtOpen))) {
        break;
      }
      std::uint32_t wanted = bytesToRead - done;
      bool direct = wanted >= held.size;
      std::uint8_t* target = direct ? buffer + done : held.Block();
      std::uint32_t size = direct ? wanted : held.size;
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
      held.readSoFar += static_cast<std::uint64_t>(count);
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
    std::memcpy(buffer + done, held.Block() + held.start, piece);
    held.start += piece;
    done += piece;
  }
  *bytesRead = done;
  return true;
}

}  // namespace

void SettleReadAhead() {
  for (int slot = 3; slot < slotsInUse; ++slot) {
    HandleEntry& entry = EntryOfSlot(slot);
    if (entry.readAhead == nullptr) continue;
    ReadAhead& held = *entry.readAhead;
    if (held.start < held.count) {
      lseek(entry.fd, -static_cast<off_t>(held.count - held.start), SEEK_CUR);
      held.readSoFar -= held.count - held.start;
    }
    held.start = 0;
    held.count = 0;
    held.endSeen = false;
  }
}

Handle NewHandle(const HandleEntry& entry) {
  for (int slot = 3; slot < handleSlots; ++slot) {
    if (EntryOfSlot(slot).kind == HandleKind::free) {
      EntryOfSlot(slot) = entry;
      if (slot >= slotsInUse) slotsInUse = slot + 1;
      return HandleOfSlot(slot);
    }
  }
  SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  return nullptr;
}

HandleEntry* LookUpHandle(Handle handle) {
  int slot = SlotOfHandle(handle);
  if (slot < 0 || EntryOfSlot(slot).kind == HandleKind::free) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &EntryOfSlot(slot);
}

void FreeHandle(Handle handle) {
  int slot = SlotOfHandle(handle);
  if (slot >= 3) EntryOfSlot(slot) = HandleEntry{};
}

Handle StandardHandle(int fd) { return HandleOfSlot(fd); }

std::uint32_t FileTypeOf(const struct stat& info) {
  if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_DISK;
}

void SetLastError(std::uint32_t code) { lastError = code; }

std::uint32_t WindowsErrorFromErrno(int error, const char* path) {
  switch (error) {
    case ENOENT:
      if (path != nullptr && !ParentDirectoryExists(path)) {
        return ERROR_PATH_NOT_FOUND;
      }
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS:
      return 19;  // ERROR_WRITE_PROTECT
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
      return ERROR_SHARING_VIOLATION;
    case EEXIST:
      return 80;  // ERROR_FILE_EXISTS
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
      return 1921;  // ERROR_CANT_RESOLVE_FILENAME
    case EIO:
      return 1117;  // ERROR_IO_DEVICE
    default:
      return unknownErrnoCode;
  }
}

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

  std::string converted;
  const char* path = posix::ToPosixPath(fileName, converted);
  if (path == nullptr) return INVALID_HANDLE_VALUE;

  int flags = 0;
  bool reading = (desiredAccess & GENERIC_READ) != 0;
  bool writing = (desiredAccess & GENERIC_WRITE) != 0;
  if (reading && writing) {
    flags = O_RDWR;
  } else if (writing) {
    flags = O_WRONLY;
  } else {
    flags = O_RDONLY;
  }
  switch (creationDisposition) {
    case 1:  // CREATE_NEW
      flags |= O_CREAT | O_EXCL;
      break;
    case 2:  // CREATE_ALWAYS
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case 4:  // OPEN_ALWAYS
      flags |= O_CREAT;
      break;
    case 5:  // TRUNCATE_EXISTING
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  bool inherit = security != nullptr && security->bInheritHandle;
  if (!inherit) flags |= O_CLOEXEC;
  flags |= O_NOCTTY;

  int fd;
  do {
    fd = open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetLastError(WindowsErrorFromErrno(errno, path));
    return INVALID_HANDLE_VALUE;
  }

  struct stat info {};
  if ((flags & O_EXCL) != 0) {
    // The open made the file: a new regular file, nothing to ask of it.
    info.st_mode = S_IFREG;
  } else if (fstat(fd, &info) != 0) {
    std::uint32_t code = WindowsErrorFromErrno(errno);
    close(fd);
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
  }
  if (S_ISDIR(info.st_mode) && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) == 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (S_ISREG(info.st_mode)) {
    int lock = (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (flock(fd, lock) != 0) {
      std::uint32_t code = errno == EWOULDBLOCK
                               ? ERROR_SHARING_VIOLATION
                               : WindowsErrorFromErrno(errno);
      close(fd);
      SetLastError(code);
      return INVALID_HANDLE_VALUE;
    }
  }

  HandleEntry entry{HandleKind::file, fd, 0, false, 0};
  entry.fileType = posix::FileTypeOf(info);
  if (S_ISREG(info.st_mode) && shareMode == 0 && reading && !writing) {
    // Without memory for it the file is simply read directly.
    auto size = static_cast<std::uint32_t>(std::clamp<off_t>(
        info.st_size + 1, posix::minReadAhead, posix::maxReadAhead));
    entry.readAhead = static_cast<posix::ReadAhead*>(
        std::malloc(sizeof(posix::ReadAhead) + size));
    if (entry.readAhead != nullptr) {
      entry.readAhead->start = 0;
      entry.readAhead->count = 0;
      entry.readAhead->size = size;
      entry.readAhead->endSeen = false;
      entry.readAhead->sizeAtOpen = static_cast<std::uint64_t>(info.st_size);
      entry.readAhead->readSoFar = 0;
    }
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
  if (posix::SlotOfHandle(handle) < 3) return true;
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
  if (entry->fileType == FILE_TYPE_UNKNOWN) {
    struct stat info;
    if (fstat(entry->fd, &info) != 0) {
      SetLastError(WindowsErrorFromErrno(errno));
      return FILE_TYPE_UNKNOWN;
    }
    entry->fileType = posix::FileTypeOf(info);
  }
  return entry->fileType;
}

std::uint32_t GetLastError() { return posix::lastError; }

// rename(2), which replaces a file of the new name atomically. Without
// MOVEFILE_REPLACE_EXISTING an existing file of that name is kept.
bool MoveFileExA(const char* existingFileName, const char* newFileName,
                 std::uint32_t flags) {
  std::string convertedFrom;
  std::string convertedTo;
  const char* from = posix::ToPosixPath(existingFileName, convertedFrom);
  const char* to = posix::ToPosixPath(newFileName, convertedTo);
  if (from == nullptr || to == nullptr) return false;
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

// Makes no allocation for a name without a backslash, and calls only
// async-signal-safe functions.
bool DeleteFileA(const char* fileName) {
  std::string converted;
  const char* path = posix::ToPosixPath(fileName, converted);
  if (path == nullptr) return false;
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
  std::string converted;
  const char* path = posix::ToPosixPath(fileName, converted);
  if (path == nullptr) return false;
  struct stat info;
  if (stat(path, &info) != 0) {
    SetLastError(WindowsErrorFromErrno(errno, path));
    return false;
  }
  auto size = static_cast<std::uint64_t>(info.st_size);
  fileInformation->dwFileAttributes = AttributesOf(info);
  fileInformation->nFileSizeHigh = static_cast<std::uint32_t>(size >> 32);
  fileInformation->nFileSizeLow = static_cast<std::uint32_t>(size);
  return true;
}

// A name that is there but no directory fails as on Windows, with
// ERROR_DIRECTORY rather than a missing path.
bool SetCurrentDirectoryA(const char* pathName) {
  std::string converted;
  const char* path = posix::ToPosixPath(pathName, converted);
  if (path == nullptr) return false;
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
  std::string converted;
  const char* path = posix::ToPosixPath(fileName, converted);
  if (path == nullptr) return INVALID_FILE_ATTRIBUTES;
  struct stat info;
  if (stat(path, &info) != 0) {
    SetLastError(WindowsErrorFromErrno(errno, path));
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(info);
}

}  // namespace platform

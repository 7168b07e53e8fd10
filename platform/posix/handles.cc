// The handle table, the last error, and the Windows error of an errno.
#include "platform/posix/handles.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>

namespace platform::posix {

// Slots 0 to 2 stand for descriptors 0, 1 and 2; every later slot is zero-initialized, and a zero
// kind is HandleKind::free, so the rest of the table starts empty.
HandleEntry handleTable[handleSlots] = {
    {HandleKind::file, 0, 0, false, 0},
    {HandleKind::file, 1, 0, false, 0},
    {HandleKind::file, 2, 0, false, 0},
};

namespace {

// Each thread has its own copy, which starts at 0.
thread_local std::uint32_t lastError;

Handle HandleOfSlot(int slot) {
  // Slot 0 gives 4 and slot 5 gives 24, so no slot's handle is ever null.
  return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(slot + 1) * 4);
}

// The slot of `handle`, or -1 for a value that names none.
int SlotOfHandle(Handle handle) {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  // Null and any value that is not a multiple of 4 (6, say) name no slot.
  if (value == 0 || value % 4 != 0) return -1;
  // For 24 this gives slot 5; for 4100 it gives 1024, which the range check turns into -1.
  std::uintptr_t slot = value / 4 - 1;
  return slot < handleSlots ? static_cast<int>(slot) : -1;
}

// True when the directory part of `path` exists, so that a missing path is
// a missing file rather than a missing directory on the way.
bool ParentDirectoryExists(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return true;
  std::size_t length = static_cast<std::size_t>(slash - path);
  // For "/etc", the slash is the first character and the parent is the root, which is taken to
  // exist.
  if (length == 0) return true;
  char parent[4096];
  // A parent too long for the buffer counts as missing, which gives ERROR_PATH_NOT_FOUND.
  if (length >= sizeof parent) return false;
  std::memcpy(parent, path, length);
  parent[length] = 0;
  struct stat info;
  return stat(parent, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Handle NewHandle(const HandleEntry& entry) {
  // The scan starts past the standard slots and takes the first free one.
  for (int slot = standardSlots; slot < handleSlots; ++slot) {
    if (handleTable[slot].kind == HandleKind::free) {
      handleTable[slot] = entry;
      return HandleOfSlot(slot);
    }
  }
  SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  return nullptr;
}

HandleEntry* LookUpHandle(Handle handle) {
  int slot = SlotOfHandle(handle);
  if (slot < 0 || handleTable[slot].kind == HandleKind::free) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &handleTable[slot];
}

void FreeHandle(Handle handle) {
  int slot = SlotOfHandle(handle);
  // Out-of-range handles and standard handles leave the table as it is; a freed slot is reset to
  // the zero entry, whose kind is free.
  if (slot >= standardSlots) handleTable[slot] = HandleEntry{};
}

Handle StandardHandle(int fd) { return HandleOfSlot(fd); }

bool IsStandardHandle(Handle handle) {
  int slot = SlotOfHandle(handle);
  return slot >= 0 && slot < standardSlots;
}

void SetLastError(std::uint32_t code) { lastError = code; }

std::uint32_t LastError() { return lastError; }

std::uint32_t WindowsErrorFromErrno(int error, const char* path) {
  switch (error) {
    case ENOENT:
      // For "/no/such/dir/file", a missing "/no/such/dir" gives ERROR_PATH_NOT_FOUND rather than
      // ERROR_FILE_NOT_FOUND.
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
      return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
      return ERROR_SHARING_VIOLATION;
    case EEXIST:
      return ERROR_FILE_EXISTS;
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
      return ERROR_CANT_RESOLVE_FILENAME;
    case EIO:
      return ERROR_IO_DEVICE;
    default:
      return unknownErrnoCode;
  }
}

}  // namespace platform::posix

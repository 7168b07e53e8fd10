// Files and standard handles: kernel32 as it is.
//
// Our declarations come first: windows.h defines macros with the names of
// several of our constants, which must not reach platform.h.
#include "platform/platform.h"
#include "platform/windows/waited.h"

#include <windows.h>

namespace platform {

namespace {
::SECURITY_ATTRIBUTES* ToWindows(SecurityAttributes* ours,
                                 ::SECURITY_ATTRIBUTES* theirs) {
  // Null maps to null, so the system applies its default security and the handle is not inherited.
  if (ours == nullptr) return nullptr;
  // `theirs` is the caller's storage and the returned pointer points into it, so it must outlive
  // the system call. CreateFileA keeps it on its own stack for that.
  theirs->nLength = sizeof *theirs;
  theirs->lpSecurityDescriptor = ours->lpSecurityDescriptor;
  theirs->bInheritHandle = ours->bInheritHandle ? TRUE : FALSE;
  return theirs;
}
}  // namespace

Handle GetStdHandle(std::uint32_t which) { return ::GetStdHandle(which); }

Handle CreateFileA(const char* fileName, std::uint32_t desiredAccess,
                   std::uint32_t shareMode, SecurityAttributes* security,
                   std::uint32_t creationDisposition,
                   std::uint32_t flagsAndAttributes, Handle templateFile) {
  ::SECURITY_ATTRIBUTES attributes;
  // `attributes` is left uninitialized when `security` is null, since ToWindows then neither reads
  // nor fills it.
  return ::CreateFileA(fileName, desiredAccess, shareMode,
                       ToWindows(security, &attributes), creationDisposition,
                       flagsAndAttributes, templateFile);
}

bool ReadFile(Handle handle, void* buffer, std::uint32_t bytesToRead,
              std::uint32_t* bytesRead) {
  DWORD count = 0;
  // The read is synchronous, with no OVERLAPPED. `*bytesRead` is set even on failure, with
  // whatever count the system left.
  BOOL ok = ::ReadFile(handle, buffer, bytesToRead, &count, nullptr);
  *bytesRead = count;
  return ok != FALSE;
}

bool WriteFile(Handle handle, const void* buffer, std::uint32_t bytesToWrite,
               std::uint32_t* bytesWritten) {
  DWORD count = 0;
  // As in ReadFile, the count is reported even when the write fails, so a partial write shows how
  // far it got.
  BOOL ok = ::WriteFile(handle, buffer, bytesToWrite, &count, nullptr);
  *bytesWritten = count;
  return ok != FALSE;
}

bool CloseHandle(Handle handle) {
  // The handle leaves the waited list before it is closed. Otherwise a console control event could
  // end or await a closed handle, or a new handle that reused its value.
  ForgetWaitedProcess(handle);
  return ::CloseHandle(handle) != FALSE;
}

std::uint32_t GetFileType(Handle handle) { return ::GetFileType(handle); }

// This reads the thread's last error, which the functions here also set on their own rejections,
// such as ERROR_INVALID_PARAMETER below.
std::uint32_t GetLastError() { return ::GetLastError(); }

bool MoveFileExA(const char* existingFileName, const char* newFileName,
                 std::uint32_t flags) {
  return ::MoveFileExA(existingFileName, newFileName, flags) != FALSE;
}

bool DeleteFileA(const char* fileName) { return ::DeleteFileA(fileName) != FALSE; }

bool SetCurrentDirectoryA(const char* pathName) {
  return ::SetCurrentDirectoryA(pathName) != FALSE;
}

std::uint32_t GetFileAttributesA(const char* fileName) {
  return ::GetFileAttributesA(fileName);
}

bool GetFileInformationByHandle(Handle file, ByHandleFileInformation* information) {
  ::BY_HANDLE_FILE_INFORMATION theirs{};
  // On failure `information` is left untouched. On success only these seven fields are copied.
  if (!::GetFileInformationByHandle(file, &theirs)) return false;
  information->dwFileAttributes = theirs.dwFileAttributes;
  information->dwVolumeSerialNumber = theirs.dwVolumeSerialNumber;
  information->nFileSizeHigh = theirs.nFileSizeHigh;
  information->nFileSizeLow = theirs.nFileSizeLow;
  information->nNumberOfLinks = theirs.nNumberOfLinks;
  information->nFileIndexHigh = theirs.nFileIndexHigh;
  information->nFileIndexLow = theirs.nFileIndexLow;
  return true;
}

bool GetFileAttributesExA(const char* fileName, std::uint32_t infoLevelId,
                          Win32FileAttributeData* fileInformation) {
  // Only the standard level fills the record we give.
  if (infoLevelId != platform::GetFileExInfoStandard) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    // The error is set here so that GetLastError reports the rejection the same way as a failure
    // of the system call.
    return false;
  }
  ::WIN32_FILE_ATTRIBUTE_DATA theirs{};
  // The system's own enumerator is passed, not our constant, whose value is ours.
  if (!::GetFileAttributesExA(fileName, ::GetFileExInfoStandard, &theirs)) {
    return false;
  }
  // Only the attributes and the two halves of the size are copied.
  fileInformation->dwFileAttributes = theirs.dwFileAttributes;
  fileInformation->nFileSizeHigh = theirs.nFileSizeHigh;
  fileInformation->nFileSizeLow = theirs.nFileSizeLow;
  return true;
}

}  // namespace platform

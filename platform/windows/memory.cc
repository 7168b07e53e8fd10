// Memory: kernel32 as it is. PrefetchVirtualMemory came with Windows 8; it
// is looked up, so that the program still starts on an older Windows,
// where the hint is simply not taken.
#include "platform/platform.h"

#include <windows.h>

namespace platform {

Handle GetCurrentProcess() { return ::GetCurrentProcess(); }

bool PrefetchVirtualMemory(Handle process, std::uintptr_t numberOfEntries,
                           MemoryRangeEntry* virtualAddresses,
                           std::uint32_t flags) {
  struct Range {
    PVOID VirtualAddress;
    SIZE_T NumberOfBytes;
  };
  using Prefetch = BOOL(WINAPI*)(HANDLE, ULONG_PTR, Range*, ULONG);
  static const auto prefetch = reinterpret_cast<Prefetch>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "PrefetchVirtualMemory")));
  if (prefetch == nullptr) {
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  static_assert(sizeof(Range) == sizeof(MemoryRangeEntry));
  return prefetch(process, numberOfEntries,
                  reinterpret_cast<Range*>(virtualAddresses), flags) != FALSE;
}

}  // namespace platform

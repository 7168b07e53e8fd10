// Memory: PrefetchVirtualMemory as a populating madvise.
//
// The ranges the runtime hands over are memory of the process that it is
// about to write (the catalogue's columns): they are populated for writing
// in one call, instead of one page fault at a time. Pages already there are
// left as they are.
#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/handles.h"

namespace platform {

namespace {
// The only process handle this call takes, as Windows' pseudo-handle.
const Handle currentProcess = reinterpret_cast<Handle>(-1);
}  // namespace

Handle GetCurrentProcess() { return currentProcess; }

bool PrefetchVirtualMemory(Handle process, std::uintptr_t numberOfEntries,
                           MemoryRangeEntry* virtualAddresses,
                           std::uint32_t flags) {
  if (process != currentProcess || flags != 0) {
    posix::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (std::uintptr_t i = 0; i < numberOfEntries; ++i) {
    auto first = reinterpret_cast<std::uintptr_t>(virtualAddresses[i].VirtualAddress);
    std::uintptr_t end = first + virtualAddresses[i].NumberOfBytes;
    if (end <= first) continue;
    first &= ~(page - 1);
    end = (end + page - 1) & ~(page - 1);
    if (madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) != 0) {
      posix::SetLastError(posix::WindowsErrorFromErrno(errno));
      return false;
    }
  }
  return true;
}

}  // namespace platform

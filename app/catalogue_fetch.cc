#include "app/catalogue_fetch.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstring>
#include <iterator>

#include "app/rules.h"
#include "runtime/run.h"
#include "textio/text_stream.h"

namespace {

// Three downloaders write to the console at once: each says one line per
// file (and its errors), with no progress bar, so that their lines stay
// whole and readable.
constexpr std::string_view fetchOptions = "-nv -O ";

constexpr int catalogueFiles = 3;

// ---------------------------------------------------------------------------
// Temporary files
// ---------------------------------------------------------------------------

// A catalogue file is fetched into a file of its own first, "1.zvd.<process
// id>.tmp" (then "-1", "-2", ... before ".tmp" while the name is taken),
// made here so that no other file of that name is overwritten.
constexpr int temporaryNameRoom = 48;
constexpr int temporaryNameTries = 100;
char temporaryNames[catalogueFiles][temporaryNameRoom];
// How many of temporaryNames name files of this run that are still to be
// deleted or put in place, for the console control handler, which may run
// at any moment of the fetch: a name counts only once it is whole.
volatile std::sig_atomic_t temporaryNamesMade;

// Makes an empty file of a new name for the fetch of catalogue file
// `index` into temporaryNames[index]. False when none could be made (the
// directory is not writable, say).
bool MakeTemporaryFile(int index) {
  std::string_view file = catalogueFileNames[index];
  char (&name)[temporaryNameRoom] = temporaryNames[index];
  std::uint32_t processId = platform::GetCurrentProcessId();
  for (int attempt = 0; attempt < temporaryNameTries; ++attempt) {
    temporaryNamesMade = index;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    char* end = name + file.size();
    std::memcpy(name, file.data(), file.size());
    *end++ = '.';
    end = std::to_chars(end, std::end(name), processId).ptr;
    if (attempt > 0) {
      *end++ = '-';
      end = std::to_chars(end, std::end(name), attempt).ptr;
    }
    std::memcpy(end, ".tmp", 5);
    // Counted before it is made: a name counted but not made is one that
    // no file of this run has, and deleting it does nothing.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    temporaryNamesMade = index + 1;
    platform::Handle made = platform::CreateFileA(
        name, platform::GENERIC_WRITE, 0, nullptr, platform::CREATE_NEW,
        platform::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != platform::INVALID_HANDLE_VALUE) {
      platform::CloseHandle(made);
      return true;
    }
    if (platform::GetLastError() != platform::ERROR_FILE_EXISTS) break;
  }
  temporaryNamesMade = index;
  return false;
}

// Deletes the temporary files from `first` to the last one made, and
// leaves none counted: those before `first` are in place or deleted.
void DeleteTemporaryFiles(int first) {
  for (int i = first; i < temporaryNamesMade; ++i) {
    platform::DeleteFileA(temporaryNames[i]);
  }
  temporaryNamesMade = 0;
}

// The console control handler of a fetch: a process ended from outside
// (Ctrl+C, a closed window, a signal) leaves no temporary file behind.
// Set by the handler below: the process is being ended from outside, and
// no fetch's outcome counts any more, whatever its exit status.
volatile std::sig_atomic_t fetchInterrupted = 0;

// Called on a thread of its own or in a signal handler, once the platform
// has ended the downloaders, while the fetch may go on: it only deletes
// the files counted. The process then ends as it would have.
bool DeleteTemporaryFilesAtEnd(std::uint32_t) {
  fetchInterrupted = 1;
  DeleteTemporaryFiles(0);
  return false;
}

// ---------------------------------------------------------------------------
// The watch
// ---------------------------------------------------------------------------

// A fetch that writes more than catalogueFileLimit (app/rules.h) is ended.
// How often the wait for the fetches looks at their files' sizes: a look
// costs microseconds, and an endless body over loopback adds some
// megabytes between two. A fetch's end wakes the wait at once.
constexpr std::uint32_t catalogueWatchInterval = 50;

// The size of the file `name`; 0 when it cannot be learnt (it is gone).
std::uint64_t FileSize(const char* name) {
  platform::Win32FileAttributeData data{};
  if (!platform::GetFileAttributesExA(name, platform::GetFileExInfoStandard, &data)) {
    return 0;
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The fetches still running: their processes, in the order
// WaitForMultipleObjects takes them, and the file each writes.
struct RunningFetches {
  platform::Handle processes[catalogueFiles];
  int files[catalogueFiles];
  int count;
  bool ending;  // every one has been ended: the fetch has failed
};

// Ends every fetch still running; the wait goes on until they have ended,
// so that no file is deleted while a downloader still holds it.
void EndFetches(RunningFetches& running) {
  for (int i = 0; i < running.count; ++i) {
    platform::TerminateProcess(running.processes[i], 1);
  }
  running.ending = true;
}

// Forgets fetch `i`, whose process has ended.
void Forget(RunningFetches& running, int i) {
  platform::CloseHandle(running.processes[i]);
  --running.count;
  for (int later = i; later < running.count; ++later) {
    running.processes[later] = running.processes[later + 1];
    running.files[later] = running.files[later + 1];
  }
}

// The worse of two outcomes of fetches: notStarted, then ended (a
// downloader cut off may have left a line unfinished), then failed.
DownloaderOutcome Worse(DownloaderOutcome a, DownloaderOutcome b) {
  auto rank = [](DownloaderOutcome o) {
    switch (o) {
      case DownloaderOutcome::notStarted: return 3;
      case DownloaderOutcome::ended: return 2;
      case DownloaderOutcome::failed: return 1;
      case DownloaderOutcome::succeeded: return 0;
    }
    return 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

// Starts the three fetches, then waits until all have ended, looking at
// their files every catalogueWatchInterval and at a file once more when
// its fetch ends (it may have written the rest between two looks). The
// first failure ends the fetches still running: the catalogue cannot be
// used without them, and the user need not wait for their servers.
DownloaderOutcome RunFetches(std::string_view baseAddress) {
  RunningFetches running{};
  DownloaderOutcome outcome = DownloaderOutcome::succeeded;
  for (int i = 0; i < catalogueFiles; ++i) {
    LongText address{};
    Append(address, baseAddress);
    Append(address, catalogueFileNames[i]);
    LongText options{};
    Append(options, fetchOptions);
    Append(options, temporaryNames[i]);
    Append(options, " ");
    platform::ProcessInformation started{};
    if (!StartDownloader(MakeText(DownloaderProgram),
                         QuotedAddress(options.View(), address.View()), &started)) {
      outcome = DownloaderOutcome::notStarted;
      break;
    }
    platform::CloseHandle(started.hThread);
    running.processes[running.count] = started.hProcess;
    running.files[running.count] = i;
    ++running.count;
  }
  if (outcome != DownloaderOutcome::succeeded) EndFetches(running);

  while (running.count > 0) {
    std::uint32_t waited = platform::WaitForMultipleObjects(
        static_cast<std::uint32_t>(running.count), running.processes, false,
        catalogueWatchInterval);
    if (waited == platform::WAIT_FAILED) {
      // Nothing more can be learnt of them: end them and wait for each.
      if (!running.ending) EndFetches(running);
      outcome = Worse(outcome, DownloaderOutcome::failed);
      while (running.count > 0) {
        platform::WaitForSingleObject(running.processes[0], platform::INFINITE);
        Forget(running, 0);
      }
      break;
    }
    if (waited != platform::WAIT_TIMEOUT) {
      int i = static_cast<int>(waited - platform::WAIT_OBJECT_0);
      std::uint32_t exitCode = 1;
      bool exited = platform::GetExitCodeProcess(running.processes[i], &exitCode);
      bool whole = exited && exitCode == 0 &&
                   FileSize(temporaryNames[running.files[i]]) <= catalogueFileLimit;
      if (running.ending) {
        // Ended by EndFetches, or ending on its own meanwhile: its outcome
        // is already the fetch's.
      } else if (!whole) {
        outcome = Worse(outcome, DownloaderOutcome::failed);
      }
      Forget(running, i);
      // The others are ended, and the outcome stays this one's, whether or
      // not they were still running: with one line of output per file
      // (-nv) a fetch cut off has written no line of it, and the screen
      // after a failure does not hang on which fetch came last.
      if (!whole && !running.ending && running.count > 0) EndFetches(running);
      continue;
    }
    if (running.ending) continue;
    for (int i = 0; i < running.count; ++i) {
      if (FileSize(temporaryNames[running.files[i]]) > catalogueFileLimit) {
        outcome = Worse(outcome, DownloaderOutcome::ended);
        EndFetches(running);
        break;
      }
    }
  }
  return outcome;
}

}  // namespace

// Each file is fetched into a temporary file of its own; only when all
// three fetches succeeded do the three replace the catalogue files, so that
// a failed or cut fetch never leaves the earlier catalogue emptied or mixed.
// After a failure, and when the process is ended from outside meanwhile, no
// temporary file is left.
OWN_FRAME DownloaderOutcome FetchCatalogue(std::string_view baseAddress) {
  platform::SetConsoleCtrlHandler(DeleteTemporaryFilesAtEnd, true);
  DownloaderOutcome outcome = DownloaderOutcome::succeeded;
  for (int i = 0; i < catalogueFiles && outcome == DownloaderOutcome::succeeded; ++i) {
    if (!MakeTemporaryFile(i)) outcome = DownloaderOutcome::failed;
  }
  if (outcome == DownloaderOutcome::succeeded) outcome = RunFetches(baseAddress);
  if (fetchInterrupted) outcome = DownloaderOutcome::failed;
  if (outcome == DownloaderOutcome::succeeded) {
    InstallCatalogue();
  } else {
    DeleteTemporaryFiles(0);
  }
  platform::SetConsoleCtrlHandler(DeleteTemporaryFilesAtEnd, false);
  return outcome;
}

// A file that cannot be replaced (another process holds it, say) ends the
// run with the run-time error report, as a failed file operation does; the
// temporary files not yet in place are deleted first.
OWN_FRAME void InstallCatalogue() {
  for (int i = 0; i < catalogueFiles; ++i) {
    if (!platform::MoveFileExA(temporaryNames[i], catalogueFileNames[i],
                               platform::MOVEFILE_REPLACE_EXISTING)) {
      std::uint32_t error = platform::GetLastError();
      DeleteTemporaryFiles(i);
      pendingIoCode = MapWindowsError(error);
      CheckIo();
    }
  }
  temporaryNamesMade = 0;
}

#include "app/program.h"

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstring>
#include <iterator>

#include "app/catalogue.h"
#include "app/download_folder.h"
#include "app/rules.h"
#include "app/saved_name.h"
#include "platform/command_line.h"
#include "platform/platform.h"
#include "runtime/run.h"
#include "textio/line_editor.h"
#include "textio/window_writer.h"
#include "textio/text_stream.h"

Flow flow;

namespace {

// ---------------------------------------------------------------------------
// Fixed values
// ---------------------------------------------------------------------------

constexpr std::string_view DownloaderProgram = "wget.exe";
// Set at build time (CMake cache variable CATALOGUE_BASE_ADDRESS), which
// checks that it holds no byte that would split an argument. Kept whole in
// the image even where the compiler copies it by immediate stores, so that
// a look at an executable tells which server it was built for.
[[gnu::used]] constexpr char baseAddressBytes[] = CATALOGUE_BASE_ADDRESS;
constexpr std::string_view CatalogueBaseAddress(baseAddressBytes,
                                                sizeof baseAddressBytes - 1);

constexpr std::string_view announcementHead = "Estas a punto de descargar ";
constexpr std::string_view announcementTail = ".";
constexpr std::string_view confirmRequest = "Pulsa ENTER para continuar.";
constexpr std::string_view doneMessage = "Listo.";
constexpr std::string_view noMatchMessage =
    "No hay ninguna entrada con esa tecla.";
constexpr std::string_view notStartedMessage = "No se pudo iniciar wget.exe.";
constexpr std::string_view failedMessage = "La descarga ha fallado.";
constexpr std::string_view catalogueFailedMessage =
    "No se pudo descargar la lista de entradas.";

static_assert(CatalogueBaseAddress.size() + ShortText::capacity <=
                  LongText::capacity,
              "CATALOGUE_BASE_ADDRESS is too long: at most 769 bytes");

// The argument text of a download (the options and the quoted address).
constexpr std::size_t argumentsRoom =
    downloadOptions.size() + platform::QuotedRoom(LongText::capacity);
char downloadArguments[argumentsRoom];

// The option that hands the downloader its certificate file
// (DownloaderCertificates), joined to the file's full name, and the room
// it takes on a command line, quoted, with the space after it.
constexpr std::string_view certificateOption = "--ca-certificate=";
constexpr std::size_t certificateNameRoom = 1024;
char certificateArgument[certificateOption.size() + certificateNameRoom];
constexpr std::size_t certificateRoom =
    platform::QuotedRoom(sizeof certificateArgument) + 1;

// The command line built from the program part (at most 255 bytes), two
// spaces, the certificate option if any and an argument text.
char commandLine[ShortText::capacity + 2 + certificateRoom + argumentsRoom + 1];

// A catalogue file is fetched into a file of its own first, "1.zvd.<process
// id>.tmp" (then "-1", "-2", ... before ".tmp" while the name is taken),
// made here so that no other file of that name is overwritten.
constexpr int temporaryNameRoom = 48;
constexpr int temporaryNameTries = 100;
char temporaryNames[3][temporaryNameRoom];
// How many of temporaryNames name files of this run that are still to be
// deleted or put in place, for the console control handler, which may run
// at any moment of the fetch: a name counts only once it is whole.
volatile std::sig_atomic_t temporaryNamesMade;

// A catalogue file may hold this much; a fetch that writes more is ended.
// 999 lines of 255 bytes and a line end are about 256 KB, and the loader
// drops the rest of a longer line.
constexpr std::uint64_t catalogueFileLimit = 1024 * 1024;
// How often the wait for a catalogue fetch looks at the file's size: a
// look costs microseconds, and an endless body over loopback adds some
// megabytes between two.
constexpr std::uint32_t catalogueWatchInterval = 50;

// ---------------------------------------------------------------------------
// Console steps, each run in the frame of the routine that takes it.
// ---------------------------------------------------------------------------

// Writes `text` and a line end, which shows it.
IN_CALLERS_FRAME void WriteTextLine(std::string_view text) {
  WriteText(ConsoleOutput, MakeText(text), 0);
  CheckIo();
  WriteLine(ConsoleOutput);
  CheckIo();
}

IN_CALLERS_FRAME void WriteTextLine(const ShortText& text) {
  WriteText(ConsoleOutput, text, 0);
  CheckIo();
  WriteLine(ConsoleOutput);
  CheckIo();
}

IN_CALLERS_FRAME void WriteEmptyLine() {
  WriteLine(ConsoleOutput);
  CheckIo();
}

// Waits for a line and discards it; when the line read before still holds
// bytes, they are that line and nothing is waited for.
IN_CALLERS_FRAME void FinalPause() {
  flow.pauseByte = ReadChar(ConsoleInput);
  CheckIo();
  SkipLine(ConsoleInput);
  CheckIo();
}

// The argument text with `address` as one argument, quoted if need be.
// A command line ends at a zero byte, and so does the address in it.
std::string_view QuotedAddress(std::string_view options, std::string_view address) {
  address = address.substr(0, address.find('\0'));
  std::memcpy(downloadArguments, options.data(), options.size());
  std::size_t length =
      platform::QuoteArgument(address, downloadArguments + options.size());
  return std::string_view(downloadArguments, options.size() + length);
}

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
// Called on a thread of its own or in a signal handler, while the fetch
// may go on: it only deletes the files counted. The process then ends as
// it would have.
bool DeleteTemporaryFilesAtEnd(std::uint32_t) {
  DeleteTemporaryFiles(0);
  return false;
}

// The size of the file `name`; 0 when it cannot be learnt (it is gone).
std::uint64_t FileSize(const char* name) {
  platform::Win32FileAttributeData data{};
  if (!platform::GetFileAttributesExA(name, platform::GetFileExInfoStandard, &data)) {
    return 0;
  }
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

OWN_FRAME void MainBody() {
  BindStandardStreams();
  StartConsole();
  CheckIo();

  DownloaderOutcome fetched = FetchCatalogue();
  if (fetched != DownloaderOutcome::succeeded) {
    // The downloader's own messages stay on the screen above this one; one
    // that was ended may have left a line unfinished.
    if (fetched == DownloaderOutcome::ended) WriteEmptyLine();
    WriteTextLine(fetched == DownloaderOutcome::notStarted
                      ? notStartedMessage
                      : catalogueFailedMessage);
    FinalPause();
    stopRecord.exitStatus = 1;
    EndRun();
  }

  ClearScreen();
  LoadCatalogue();

  for (flow.menuIndex = 1; flow.menuIndex <= catalogue.nextIndex - 1;
       ++flow.menuIndex) {
    ShortText line{};
    AppendByte(line, catalogue.keys[flow.menuIndex]);
    Append(line, menuLineMiddle);
    Append(line, catalogue.names[flow.menuIndex]);
    WriteTextLine(line);
  }
  WriteEmptyLine();

  WriteText(ConsoleOutput, MakeText(menuPrompt), 0);
  CheckIo();
  PushStream(ConsoleOutput);
  CheckIo();
  flow.choice = ReadChar(ConsoleInput);
  CheckIo();
  SkipLine(ConsoleInput);
  CheckIo();

  DownloadChoice(flow.choice);
  EndRun();
}

// Each file is fetched into a temporary file of its own; only when all
// three fetches succeeded do the three replace the catalogue files, so that
// a failed or cut fetch never leaves the earlier catalogue emptied or mixed.
// A fetch that writes more than catalogueFileLimit bytes fails. After a
// failure, and when the process is ended from outside meanwhile, no
// temporary file is left.
OWN_FRAME DownloaderOutcome FetchCatalogue() {
  platform::SetConsoleCtrlHandler(DeleteTemporaryFilesAtEnd, true);
  DownloaderOutcome outcome = DownloaderOutcome::succeeded;
  for (int i = 0; i < 3 && outcome == DownloaderOutcome::succeeded; ++i) {
    if (!MakeTemporaryFile(i)) {
      outcome = DownloaderOutcome::failed;
      continue;
    }
    LongText address{};
    Append(address, CatalogueBaseAddress);
    Append(address, catalogueFileNames[i]);
    LongText options{};
    Append(options, "-O ");
    Append(options, temporaryNames[i]);
    Append(options, " ");
    outcome = RunDownloader(MakeText(DownloaderProgram),
                            QuotedAddress(options.View(), address.View()),
                            temporaryNames[i]);
  }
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
  for (int i = 0; i < 3; ++i) {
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

// Of several entries with the key, the last one counts. A key that no
// entry has is said so, and nothing is downloaded; so is an entry whose
// file would get an unsafe name. The download's address goes to the
// downloader as one argument, whatever the path holds.
OWN_FRAME void DownloadChoice(std::uint8_t choice) {
  bool matched = false;
  for (flow.scanIndex = 1; flow.scanIndex <= catalogue.nextIndex - 1;
       ++flow.scanIndex) {
    if (catalogue.keys[flow.scanIndex] != choice) continue;
    flow.downloadAddress = LongText{};
    Append(flow.downloadAddress, CatalogueBaseAddress);
    Append(flow.downloadAddress, catalogue.paths[flow.scanIndex]);
    flow.announcement = Concat(announcementHead,
                               catalogue.names[flow.scanIndex],
                               announcementTail);
    matched = true;
  }

  WriteEmptyLine();
  if (!matched || !IsSafeDownload(flow.downloadAddress.View(),
                                  DownloadsLandBesidePrograms(DownloaderProgram.data()))) {
    WriteTextLine(matched ? unsafeNameMessage : noMatchMessage);
    FinalPause();
    stopRecord.exitStatus = 1;
    return;
  }
  WriteTextLine(flow.announcement);
  WriteTextLine(confirmRequest);

  // The rest of this line stays in the buffer for the final pause.
  flow.pauseByte = ReadChar(ConsoleInput);
  CheckIo();
  PushStream(ConsoleInput);
  CheckIo();

  DownloaderOutcome outcome =
      RunDownloader(MakeText(DownloaderProgram),
                    QuotedAddress(downloadOptions, flow.downloadAddress.View()));

  switch (outcome) {
    case DownloaderOutcome::succeeded:
      WriteTextLine(doneMessage);
      break;
    case DownloaderOutcome::notStarted:
      WriteTextLine(notStartedMessage);
      break;
    case DownloaderOutcome::failed:
    case DownloaderOutcome::ended:
      WriteTextLine(failedMessage);
      break;
  }
  FinalPause();
  if (outcome != DownloaderOutcome::succeeded) stopRecord.exitStatus = 1;
}

// The child shares the console and the current directory, and runs in the
// program's environment; the program waits for it without a time limit.
// A watched file is looked at every catalogueWatchInterval meanwhile, and
// once more at the end. Where the system's trusted certificates do not
// reach a program by themselves, a certificate file beside the downloader
// is handed to it before the other arguments, so that it verifies servers
// wherever its folder lies; without one it starts with `arguments` alone.
DownloaderOutcome RunDownloader(const ShortText& program,
                                std::string_view arguments,
                                const char* watchedFile) {
  ShortText programPart = program;
  if (program.View().find('"') == std::string_view::npos) {
    programPart = Concat(std::string_view("\""), program, std::string_view("\""));
  }
  arguments = arguments.substr(0, arguments.find('\0'));
  if (arguments.size() > argumentsRoom) return DownloaderOutcome::notStarted;
  std::size_t length = 0;
  std::memcpy(commandLine, programPart.bytes, programPart.length);
  length += programPart.length;
  std::memcpy(commandLine + length, "  ", 2);
  length += 2;

  char programName[ShortText::capacity + 1];
  std::memcpy(programName, program.bytes, program.length);
  programName[program.length] = 0;
  std::size_t certificateName = DownloaderCertificates(
      programName, certificateArgument + certificateOption.size(), certificateNameRoom);
  if (certificateName > 0) {
    std::memcpy(certificateArgument, certificateOption.data(), certificateOption.size());
    length += platform::QuoteArgument(
        std::string_view(certificateArgument, certificateOption.size() + certificateName),
        commandLine + length);
    commandLine[length++] = ' ';
  }
  std::memcpy(commandLine + length, arguments.data(), arguments.size());
  length += arguments.size();
  commandLine[length] = 0;

  // The child writes to the console too: what the program wrote comes
  // first.
  ShowConsoleOutput();
  platform::StartupInfo startup{};
  startup.cb = platform::startupInfoSize;
  startup.wShowWindow = platform::SW_SHOWNORMAL;
  platform::ProcessInformation started{};
  if (!platform::CreateProcessA(nullptr, commandLine, nullptr, nullptr, false,
                                platform::NORMAL_PRIORITY_CLASS, nullptr,
                                nullptr, &startup, &started)) {
    return DownloaderOutcome::notStarted;
  }
  std::uint32_t waited;
  bool overLimit = false;
  bool terminated = false;
  if (watchedFile == nullptr) {
    waited = platform::WaitForSingleObject(started.hProcess, platform::INFINITE);
  } else {
    while ((waited = platform::WaitForSingleObject(
                started.hProcess, catalogueWatchInterval)) == platform::WAIT_TIMEOUT) {
      if (FileSize(watchedFile) > catalogueFileLimit) {
        terminated = platform::TerminateProcess(started.hProcess, 1);
        waited = platform::WaitForSingleObject(started.hProcess, platform::INFINITE);
        break;
      }
    }
    // It may have written the rest between two looks.
    overLimit = FileSize(watchedFile) > catalogueFileLimit;
  }
  std::uint32_t exitCode = 1;
  bool ended = waited == platform::WAIT_OBJECT_0 &&
               platform::GetExitCodeProcess(started.hProcess, &exitCode);
  platform::CloseHandle(started.hProcess);
  platform::CloseHandle(started.hThread);
  if (terminated) return DownloaderOutcome::ended;
  return ended && exitCode == 0 && !overLimit ? DownloaderOutcome::succeeded
                                              : DownloaderOutcome::failed;
}

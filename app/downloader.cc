#include "app/downloader.h"

#include <cstring>

#include "app/download_folder.h"
#include "app/saved_name.h"
#include "platform/command_line.h"
#include "textio/window_writer.h"

namespace {

// The options before an address: downloadOptions, or a catalogue fetch's
// (app/catalogue_fetch.cc), whichever is longer.
constexpr std::size_t optionsRoom = 128;
static_assert(downloadOptions.size() <= optionsRoom);

// The argument text of a download (the options and the quoted address).
constexpr std::size_t argumentsRoom =
    optionsRoom + platform::QuotedRoom(LongText::capacity);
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
// spaces, the certificate option if any and an argument text. The system
// copies it when it starts a child, so one serves every start.
char commandLine[ShortText::capacity + 2 + certificateRoom + argumentsRoom + 1];

}  // namespace

std::string_view QuotedAddress(std::string_view options, std::string_view address) {
  options = options.substr(0, optionsRoom);
  address = address.substr(0, address.find('\0'));
  std::memcpy(downloadArguments, options.data(), options.size());
  std::size_t length =
      platform::QuoteArgument(address, downloadArguments + options.size());
  return std::string_view(downloadArguments, options.size() + length);
}

bool StartDownloader(const ShortText& program, std::string_view arguments,
                     platform::ProcessInformation* started) {
  ShortText programPart = program;
  if (program.View().find('"') == std::string_view::npos) {
    programPart = Concat(std::string_view("\""), program, std::string_view("\""));
  }
  arguments = arguments.substr(0, arguments.find('\0'));
  if (arguments.size() > argumentsRoom) return false;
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
  // Ctrl+C is the program's to act on, not the downloader's: GNU wget for
  // Windows answers it by going on in the background and ending at once
  // with exit status 0, which would pass a file cut short (and still
  // being written) for a whole one. The program's handler ends the
  // downloader instead, which then fails.
  return platform::CreateProcessA(
      nullptr, commandLine, nullptr, nullptr, false,
      platform::NORMAL_PRIORITY_CLASS | platform::CREATE_NEW_PROCESS_GROUP, nullptr,
      nullptr, &startup, started);
}

DownloaderOutcome RunDownloader(const ShortText& program,
                                std::string_view arguments) {
  platform::ProcessInformation started{};
  if (!StartDownloader(program, arguments, &started)) {
    return DownloaderOutcome::notStarted;
  }
  std::uint32_t waited =
      platform::WaitForSingleObject(started.hProcess, platform::INFINITE);
  std::uint32_t exitCode = 1;
  bool ended = waited == platform::WAIT_OBJECT_0 &&
               platform::GetExitCodeProcess(started.hProcess, &exitCode);
  platform::CloseHandle(started.hProcess);
  platform::CloseHandle(started.hThread);
  return ended && exitCode == 0 ? DownloaderOutcome::succeeded
                                : DownloaderOutcome::failed;
}

// Starting the downloader: its command line (the program, the certificate
// file where one must be handed to it, the arguments) and its process.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "textio/bounded_text.h"

// The downloader, found by the program search (platform::SearchPathA).
constexpr std::string_view DownloaderProgram = "wget.exe";

// What became of one run of the downloader.
enum class DownloaderOutcome : std::uint8_t {
  notStarted,  // the program could not be started
  failed,      // it ended with a non-zero exit status, or its file is too large
  ended,       // it was ended: its file grew too large, or another fetch failed
  succeeded,
};

// Starts `program` with the argument text `arguments` (a Windows command
// line's tail, up to its first zero byte), after what the program wrote
// has been shown. The child shares the console and the current directory,
// and runs in the program's environment. Where the system's trusted
// certificates do not reach a program by themselves, a certificate file
// beside the downloader is handed to it before the other arguments, so
// that it verifies servers wherever its folder lies; without one it starts
// with `arguments` alone. False when it could not be started (or the
// arguments are too long).
bool StartDownloader(const ShortText& program, std::string_view arguments,
                     platform::ProcessInformation* started);

// Starts `program` as StartDownloader does and waits for it to end,
// without a time limit.
DownloaderOutcome RunDownloader(const ShortText& program,
                                std::string_view arguments);

// `options` followed by `address` as one argument, quoted if need be, in
// a buffer of this module's, valid until the next call. A command line
// ends at a zero byte, and so does the address in it.
std::string_view QuotedAddress(std::string_view options, std::string_view address);

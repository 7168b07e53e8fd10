// The program flow: fetch the catalogue, show the menu, take the choice and
// download the chosen entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/bounded_text.h"

// What became of one run of the downloader.
enum class DownloaderOutcome : std::uint8_t {
  notStarted,  // the program could not be started
  failed,      // it ended with a non-zero exit status, or its file is too large
  ended,       // it was ended: its file grew too large
  succeeded,
};

// The values of the flow, zero when the run starts.
struct Flow {
  std::uint8_t choice;       // the byte typed at the prompt
  LongText downloadAddress;  // the base address and the chosen entry's path
  ShortText announcement;
  std::uint8_t pauseByte;    // read at the pauses; nothing looks at it
  std::int16_t menuIndex;
  std::int16_t scanIndex;
};

extern Flow flow;

// The main body: runs once and ends the run through EndRun, with exit
// status 0 after a download that succeeded and 1 when the catalogue could
// not be fetched, the choice matched no entry, the entry's file name is not
// safe or the download failed.
void MainBody();

// Fetches the three catalogue files and puts them in place, all three or
// none; the earlier files stay as they were when a fetch fails, and a file
// that grows past 1 MiB fails its fetch.
DownloaderOutcome FetchCatalogue();

// Renames the fetched files onto the catalogue files.
void InstallCatalogue();

// Announces the entry whose key is `choice`, waits for Enter, downloads it
// and waits for Enter once more.
void DownloadChoice(std::uint8_t choice);

// Starts `program` with the argument text `arguments` (a Windows command
// line's tail, up to its first zero byte) and waits for it to end. With a
// `watchedFile`, the file it writes: once that holds more than 1 MiB the
// program is ended, and the run counts as failed.
DownloaderOutcome RunDownloader(const ShortText& program,
                                std::string_view arguments,
                                const char* watchedFile = nullptr);

// The program flow: fetch the catalogue, show the menu, take the choice and
// download the chosen entry.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/bounded_text.h"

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

// Announces the entry whose key is `choice`, waits for Enter, downloads it
// and waits for Enter once more.
void DownloadChoice(std::uint8_t choice);

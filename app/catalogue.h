// The catalogue: one entry per line of "1.zvd" (keys), "2.zvd" (names) and
// "3.zvd" (paths), read from the current directory.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/bounded_text.h"

constexpr int catalogueSlots = 1000;  // slot 0 is never used

// The keys, names and paths files, in the order they are fetched and read.
constexpr const char* catalogueFileNames[3] = {"1.zvd", "2.zvd", "3.zvd"};

// The names or the paths of the entries: the text of each slot, at most 255
// bytes (a ShortText's), kept one after another in the order the slots are
// filled. Loading then writes only as many bytes as the texts hold: a slot
// of 256 bytes per entry would have it touch half a megabyte of fresh memory
// for a full catalogue, and a fresh page costs more than the texts on it.
struct TextColumn {
  std::uint32_t start[catalogueSlots];
  std::uint8_t length[catalogueSlots];
  std::uint32_t used;           // bytes of `bytes` taken
  std::uint32_t prefetchedEnd;  // bytes brought into memory ahead of use
  char bytes[catalogueSlots * ShortText::capacity];

  // The text of `slot`; empty for a slot not filled.
  std::string_view operator[](int slot) const {
    return {bytes + start[slot], length[slot]};
  }
};

struct Catalogue {
  // While a file is read: the slot the next line fills. After loading: one
  // more than the number of entries. Kept before the columns, on the keys'
  // page, rather than after half a megabyte of them on a page of its own.
  std::int16_t nextIndex;
  std::uint8_t keys[catalogueSlots];
  TextColumn names;
  TextColumn paths;
};

extern Catalogue catalogue;

// Reads the three files into `catalogue`, or ends the run through CheckIo.
void LoadCatalogue();

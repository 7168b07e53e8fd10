// The catalogue: one entry per line of "1.zvd" (keys), "2.zvd" (names) and
// "3.zvd" (paths), read from the current directory.
#pragma once

#include <cstdint>

#include "app/rules.h"
#include "textio/text_column.h"

constexpr int catalogueSlots = catalogueEntryLimit + 1;  // slot 0 is never used

struct Catalogue {
  std::uint8_t keys[catalogueSlots];
  TextColumn<catalogueSlots> names;
  TextColumn<catalogueSlots> paths;
  // While a file is read: the slot the next line fills. After loading: one
  // more than the number of entries.
  std::int16_t nextIndex;
};

extern Catalogue catalogue;

// Reads the three files into `catalogue`, or ends the run through CheckIo.
void LoadCatalogue();

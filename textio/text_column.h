// TextColumn: a text of at most 255 bytes (a ShortText's) for each of
// `Slots` slots, the texts kept one after another in the order they are
// stored.
//
// Its room is as large as a ShortText per slot would take, but the texts
// fill it from the front, so that the pages a catalogue's short texts never
// reach are never touched: a ShortText per slot spreads even short texts
// over all of it, half a megabyte for the catalogue's names and paths.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/bounded_text.h"

template <int Slots>
struct TextColumn {
  std::uint32_t start[Slots];
  std::uint8_t length[Slots];
  std::uint32_t used;  // bytes of `bytes` taken
  char bytes[Slots * ShortText::capacity];

  // The text of `slot`; empty for a slot not stored since the last clear.
  std::string_view operator[](int slot) const {
    return {bytes + start[slot], length[slot]};
  }
};

// Empties `column`: every slot reads empty until it is stored.
template <int Slots>
void ClearTexts(TextColumn<Slots>& column) {
  std::memset(column.length, 0, sizeof column.length);
  column.used = 0;
}

// Stores `text` as the text of `slot`, after the texts stored before it.
// The caller stores each slot at most once between two clears: the bytes
// hold `Slots` full texts, no more.
template <int Slots>
void StoreText(TextColumn<Slots>& column, int slot, const ShortText& text) {
  column.start[slot] = column.used;
  column.length[slot] = text.length;
  std::memcpy(column.bytes + column.used, text.bytes, text.length);
  column.used += text.length;
}

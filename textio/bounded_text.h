// BoundedText: a byte string of at most `Capacity` bytes, held in place.
//
// Appending stops when the text is full, so a concatenation is exactly the
// first `Capacity` bytes of the whole. Its main size is ShortText, 255
// bytes: every text the program builds or reads into memory is one.
// LongText serves the few texts that must not be cut.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

template <std::uint32_t Capacity>
struct BoundedText {
  static constexpr std::uint32_t capacity = Capacity;
  // The smallest length that holds the capacity: a ShortText is its
  // length byte and its 255 bytes, 256 bytes in all.
  using Length = std::conditional_t<(Capacity <= 0xFF), std::uint8_t,
                                    std::uint16_t>;
  static_assert(Capacity <= 0xFFFF, "the length is at most 16 bits");

  Length length;
  char bytes[Capacity];

  std::string_view View() const { return {bytes, length}; }
  bool Empty() const { return length == 0; }
};

using ShortText = BoundedText<255>;

// A text too long for a ShortText: a download address (the base address
// and a whole stored path, never cut) or an argument text built from one.
using LongText = BoundedText<1024>;

// Appends as many bytes of `piece` as still fit.
template <std::uint32_t Capacity>
void Append(BoundedText<Capacity>& text, std::string_view piece) {
  std::uint32_t room = Capacity - text.length;
  std::uint32_t count =
      piece.size() < room ? static_cast<std::uint32_t>(piece.size()) : room;
  std::memcpy(text.bytes + text.length, piece.data(), count);
  text.length =
      static_cast<typename BoundedText<Capacity>::Length>(text.length + count);
}

template <std::uint32_t Capacity, std::uint32_t PieceCapacity>
void Append(BoundedText<Capacity>& text,
            const BoundedText<PieceCapacity>& piece) {
  Append(text, piece.View());
}

// A single byte used as text.
template <std::uint32_t Capacity>
void AppendByte(BoundedText<Capacity>& text, std::uint8_t byte) {
  char c = static_cast<char>(byte);
  Append(text, std::string_view(&c, 1));
}

inline ShortText MakeText(std::string_view bytes) {
  ShortText text{};
  Append(text, bytes);
  return text;
}

// The concatenation of the pieces, cut at 255 bytes.
template <typename... Pieces>
ShortText Concat(const Pieces&... pieces) {
  ShortText text{};
  (Append(text, pieces), ...);
  return text;
}

template <std::uint32_t Capacity>
std::string ToString(const BoundedText<Capacity>& text) {
  return std::string(text.View());
}

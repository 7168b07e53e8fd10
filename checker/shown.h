// How the checker shows a catalogue's bytes: in its messages, as the
// characters the console shows for them (or, for text written in UTF-8,
// as what its author meant); in its listing of entries, as plain ASCII
// that a script reads back byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace checker {

// `bytes` as UTF-8 text for a message: each byte as the character
// Windows-1252 gives it (the console shows names so), except those that show
// nothing or nothing certain, written as an escape: the control bytes 0-31
// and 127, the five bytes Windows-1252 leaves unassigned, the no-break space
// (160) and the soft hyphen (173), as "\x07"; and the backslash as "\\".
std::string ShownText(std::string_view bytes);

// A key for a message, between single quotes: 'a', '\x0D'.
std::string ShownKey(std::uint8_t key);

// `bytes` as printable ASCII: every byte outside 33-126 and the backslash
// as "\xNN" (upper-case digits), the space as "\x20", so that a field never
// holds a blank or a tab. EscapedBytes reverses it.
std::string EscapedAscii(std::string_view bytes);
std::string EscapedBytes(std::string_view ascii);

// True for text with bytes above 127 that all form UTF-8 characters: text
// written in UTF-8, which the console shows byte by byte as Windows-1252.
bool WrittenInUtf8(std::string_view bytes);

// The length of the UTF-8 character of two or more bytes at the front of
// `bytes`, or 0 when there is none.
int Utf8CharacterAtFront(std::string_view bytes);

// Text written in UTF-8 as itself, for a message: its characters as they
// are, its single bytes as ShownText shows them.
std::string AsUtf8(std::string_view bytes);

// A cell of the console as a terminal shows it: one character in UTF-8.
std::string CellGlyph(std::uint8_t byte);

}  // namespace checker

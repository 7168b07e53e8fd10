// The program's rules that other code judges a catalogue by: the
// catalogue checker (checker/), the tests and the fuzz targets take them
// from here, as the program does, so that a rule changed here changes for
// all of them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/bounded_text.h"
#include "textio/text_stream.h"

// ---------------------------------------------------------------------------
// The catalogue files
// ---------------------------------------------------------------------------

// The keys, names and paths files, in the order they are fetched and read.
constexpr const char* catalogueFileNames[3] = {"1.zvd", "2.zvd", "3.zvd"};

// The most bytes a catalogue file may hold: a fetch that writes more is
// ended, and the whole catalogue refused with catalogueFailedMessage. 999
// lines of 255 bytes and a line end are about 256 KB, and the loader drops
// the rest of a longer line.
constexpr std::uint64_t catalogueFileLimit = 1024 * 1024;

// What the program shows when the catalogue could not be fetched whole.
constexpr std::string_view catalogueFailedMessage =
    "No se pudo descargar la lista de entradas.";

// The most entries the loader reads: it stops before a file's 1000th line.
constexpr int catalogueEntryLimit = 999;

// A name or a path keeps its first 255 bytes, a ShortText's.
constexpr std::uint32_t catalogueTextLimit = ShortText::capacity;

// The loader reads the files as text streams, whose data ends at the first
// byte 26 (Ctrl-Z): endOfDataByte, textio/text_stream.h.

// ---------------------------------------------------------------------------
// The menu
// ---------------------------------------------------------------------------

// A menu line is the entry's key (one byte), menuLineMiddle and the entry's
// name, cut at menuLineLimit bytes as a ShortText, then a line end. An
// empty line and menuPrompt follow the last one.
constexpr std::string_view menuLineMiddle = " para descargar ";
constexpr std::size_t menuLineHead = 1 + menuLineMiddle.size();  // before the name
constexpr std::uint32_t menuLineLimit = ShortText::capacity;
constexpr std::string_view menuPrompt = "> ";

// The menu line of the entry with `key` and `name`, before its line end.
inline ShortText MenuLineOf(std::uint8_t key, std::string_view name) {
  ShortText line{};
  AppendByte(line, key);
  Append(line, menuLineMiddle);
  Append(line, name);
  return line;
}

// ---------------------------------------------------------------------------
// The bytes of an address
// ---------------------------------------------------------------------------

// What the program shows for an entry whose file would get a name the
// naming rules refuse (app/saved_name.h), whichever rule refuses it.
constexpr std::string_view unsafeNameMessage =
    "Esa entrada no se puede descargar: su nombre de archivo no es seguro.";

// A byte 0-31 or 127, which an address handed to the downloader may not
// hold and which the downloader escapes in a name.
inline bool IsControlByte(std::uint8_t c) { return c < 32 || c == 127; }

// The value of a hexadecimal digit, either case; -1 for any other byte.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether "%00" is decoded to a zero byte or kept as it is written.
enum class EscapedZero : std::uint8_t { kept, decoded };

// Calls `put` with each byte of `text`, each "%" and two hexadecimal digits
// as the one byte they stand for; a "%" without two digits after it stays
// as it is, and so does "%00" when `zero` is kept.
template <typename PutByte>
void DecodePercentEscapes(std::string_view text, EscapedZero zero, PutByte put) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = HexDigitValue(text[i + 1]);
      int low = HexDigitValue(text[i + 2]);
      int byte = high * 16 + low;
      if (high >= 0 && low >= 0 && (byte != 0 || zero == EscapedZero::decoded)) {
        put(static_cast<std::uint8_t>(byte));
        i += 2;
        continue;
      }
    }
    put(static_cast<std::uint8_t>(text[i]));
  }
}

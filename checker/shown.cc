/*
 * Turns a catalogue's bytes into two forms: UTF-8 text for messages, each byte shown as the
 * character of its console cell with unseen or doubtful bytes written as escapes, and printable
 * ASCII for listings, which EscapedBytes reads back to the same bytes. Both use one "\xNN" escape
 * with upper-case digits. The UTF-8 helpers find text written in UTF-8 so that a message can show
 * it as its author meant.
 */
#include "checker/shown.h"

#include "app/rules.h"
#include "platform/glyphs.h"
#include "platform/utf8.h"

namespace checker {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

void AppendEscape(std::string& out, std::uint8_t byte) {
  out += "\\x";
  out += hexDigits[byte >> 4];
  out += hexDigits[byte & 0xF];
}

// Bytes whose character a reader cannot see or tell apart.
bool ShownAsEscape(std::uint8_t byte) {
  // The code point the cell table gives a byte it leaves unassigned.
  constexpr std::uint32_t unassigned = 0xFFFD;
  constexpr std::uint8_t noBreakSpace = 160;
  constexpr std::uint8_t softHyphen = 173;
  return IsControlByte(byte) || byte == noBreakSpace || byte == softHyphen ||
         platform::CodePointOfCell(byte) == unassigned;
}

// The UTF-8 sequence that begins at `bytes[at]`.
platform::Utf8Decoded DecodeAt(std::string_view bytes, std::size_t at) {
  // The decoder is handed every byte from `at` to the end, so it sees a character cut off at the
  // end of the text.
  return platform::DecodeUtf8(reinterpret_cast<const std::uint8_t*>(bytes.data() + at),
                              static_cast<int>(bytes.size() - at));
}

}  // namespace

std::string ShownText(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    // A backslash is doubled so that a literal "\x07" in a name cannot be read as an escape.
    if (byte == '\\') {
      out += "\\\\";
    } else if (ShownAsEscape(byte)) {
      AppendEscape(out, byte);
    } else {
      platform::AppendUtf8(out, platform::CodePointOfCell(byte));
    }
  }
  return out;
}

std::string ShownKey(std::uint8_t key) {
  char byte = static_cast<char>(key);
  return "'" + ShownText(std::string_view(&byte, 1)) + "'";
}

std::string EscapedAscii(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
    // The space (32) falls outside the range and becomes "\x20", so a listed field never holds a
    // blank.
    if (byte > 32 && byte < 127 && byte != '\\') {
      out += c;
    } else {
      AppendEscape(out, byte);
    }
  }
  return out;
}

std::string EscapedBytes(std::string_view ascii) {
  std::string out;
  for (std::size_t i = 0; i < ascii.size(); ++i) {
    // Only a backslash, "x" and two hex digits are read back; a lone backslash stays as it is.
    // Round trip: "a b" becomes "a\x20b", which becomes "a b" again.
    if (ascii[i] == '\\' && i + 3 < ascii.size() && ascii[i + 1] == 'x' &&
        HexDigitValue(ascii[i + 2]) >= 0 && HexDigitValue(ascii[i + 3]) >= 0) {
      out += static_cast<char>(HexDigitValue(ascii[i + 2]) * 16 +
                               HexDigitValue(ascii[i + 3]));
      i += 3;
    } else {
      out += ascii[i];
    }
  }
  return out;
}

bool WrittenInUtf8(std::string_view bytes) {
  bool wide = false;
  for (std::size_t i = 0; i < bytes.size();) {
    platform::Utf8Decoded decoded = DecodeAt(bytes, i);
    // Any byte that does not start a complete character rules the text out.
    if (decoded.kind != platform::Utf8Kind::character) return false;
    if (decoded.length > 1) wide = true;
    i += static_cast<std::size_t>(decoded.length);
  }
  // Plain ASCII and empty text give false: nothing in them is above 127.
  return wide;
}

int Utf8CharacterAtFront(std::string_view bytes) {
  if (bytes.empty()) return 0;
  platform::Utf8Decoded decoded = DecodeAt(bytes, 0);
  if (decoded.kind != platform::Utf8Kind::character || decoded.length < 2) return 0;
  return decoded.length;
}

std::string AsUtf8(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    auto length = static_cast<std::size_t>(DecodeAt(bytes, i).length);
    // A single byte, whether ASCII or not part of a character, is shown as its cell character;
    // longer sequences are copied unchanged.
    if (length == 1) {
      out += ShownText(bytes.substr(i, 1));
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string CellGlyph(std::uint8_t byte) {
  const platform::Glyph& glyph = platform::GlyphOfCell(byte);
  return std::string(glyph.bytes, glyph.length);
}

}  // namespace checker

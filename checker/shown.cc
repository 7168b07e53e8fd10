#include "checker/shown.h"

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
  constexpr std::uint32_t unassigned = 0xFFFD;
  return byte < 32 || byte == 127 || byte == 160 || byte == 173 ||
         platform::CodePointOfCell(byte) == unassigned;
}

}  // namespace

std::string ShownText(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto byte = static_cast<std::uint8_t>(c);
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

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string CellGlyph(std::uint8_t byte) {
  const platform::Glyph& glyph = platform::GlyphOfCell(byte);
  return std::string(glyph.bytes, glyph.length);
}

}  // namespace checker

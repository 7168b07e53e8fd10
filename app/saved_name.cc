#include "app/saved_name.h"

#include "app/download_folder.h"

namespace {

// The bytes a name may not hold under `rules`, written "%XX" instead.
bool IsEscapedInName(unsigned char c, FileNameRules rules) {
  if (IsControlByte(c) || c == '/') return true;
  if (rules == FileNameRules::posix) return false;
  switch (c) {
    case '\\':
    case '|':
    case ':':
    case '?':
    case '"':
    case '*':
    case '<':
    case '>':
      return true;
    default:
      return false;
  }
}

// `text` with its percent-escapes decoded but "%00", which would end the
// name.
LongText Decoded(std::string_view text) {
  LongText decoded{};
  DecodePercentEscapes(text, EscapedZero::kept,
                       [&](std::uint8_t byte) { AppendByte(decoded, byte); });
  return decoded;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != b[i]) return false;
  }
  return true;
}

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - tail.size()), tail);
}

std::string_view WithoutTrailingDotsAndSpaces(std::string_view text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return text;
}

// The device names Windows keeps in every folder.
bool IsReservedDeviceName(std::string_view stem) {
  for (std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
    if (EqualsIgnoringAsciiCase(stem, device)) return true;
  }
  // COM and LPT with a digit, or a superscript one, two or three: one
  // Windows-1252 byte, or two bytes of UTF-8 where that is the code page.
  if (stem.size() < 4) return false;
  std::string_view head = stem.substr(0, 3);
  if (!EqualsIgnoringAsciiCase(head, "com") && !EqualsIgnoringAsciiCase(head, "lpt")) {
    return false;
  }
  std::string_view number = stem.substr(3);
  if (number.size() == 1) {
    char c = number[0];
    return (c >= '0' && c <= '9') || c == '\xb9' || c == '\xb2' || c == '\xb3';
  }
  return number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3";
}

// One part of a name, between separators.
NameRefusal RefusalOfPart(std::string_view part, bool besidePrograms) {
  if (!part.empty() && part[0] == '.') return NameRefusal::dotName;
  // What Windows makes of it: a stream name after ":" names a stream of
  // the file before it, and trailing dots and spaces are dropped.
  std::string_view file = WithoutTrailingDotsAndSpaces(part.substr(0, part.find(':')));
  if (EqualsIgnoringAsciiCase(file, "wget.exe")) return NameRefusal::downloaderProgram;
  if (EqualsIgnoringAsciiCase(file, "wget.ini")) return NameRefusal::downloaderSettings;
  // A device name counts up to the first dot, trailing spaces dropped.
  if (IsReservedDeviceName(WithoutTrailingDotsAndSpaces(file.substr(0, file.find('.'))))) {
    return NameRefusal::deviceName;
  }
  if (besidePrograms) {
    if (EqualsIgnoringAsciiCase(file, downloaderCertificatesName)) {
      return NameRefusal::downloaderCertificates;
    }
    for (std::string_view ending : {".dll", ".local", ".manifest"}) {
      if (EndsWithIgnoringAsciiCase(file, ending)) return NameRefusal::loadedBesidePrograms;
    }
  }
  return NameRefusal::none;
}

}  // namespace

LongText SavedFileName(std::string_view address, FileNameRules rules) {
  // The path starts at the first "/" after "scheme://" and the host.
  std::size_t scheme = address.find("://");
  std::string_view rest =
      scheme == std::string_view::npos ? address : address.substr(scheme + 3);
  std::size_t slash = rest.find('/');
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  rest = rest.substr(0, rest.find('#'));
  std::size_t question = rest.find('?');
  std::string_view path = rest.substr(0, question);

  // The file and the query are decoded together. A last segment "." or
  // ".." as written leaves the path's folder, which has no file name.
  LongText whole{};
  std::string_view last = path.substr(path.rfind('/') + 1);
  if (last == "." || last == "..") last = {};
  Append(whole, last.empty() ? std::string_view("index.html") : last);
  if (question != std::string_view::npos) {
    Append(whole, rules == FileNameRules::windows ? "@" : "?");
    Append(whole, rest.substr(question + 1));
  }
  LongText decoded = Decoded(whole.View());
  if (decoded.View() == "..") {
    decoded = LongText{};
    Append(decoded, "%2E%2E");
  }

  LongText name{};
  for (char c : decoded.View()) {
    auto byte = static_cast<unsigned char>(c);
    if (!IsEscapedInName(byte, rules)) {
      AppendByte(name, byte);
      continue;
    }
    const char escaped[3] = {'%', "0123456789ABCDEF"[byte >> 4],
                             "0123456789ABCDEF"[byte & 0xF]};
    Append(name, std::string_view(escaped, 3));
  }
  return name;
}

NameRefusal RefusalOfName(std::string_view name, bool besidePrograms) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = name.find_first_of("/\\", start);
    NameRefusal refusal = RefusalOfPart(name.substr(start, end - start), besidePrograms);
    if (refusal != NameRefusal::none) return refusal;
    if (end == std::string_view::npos) return NameRefusal::none;
    start = end + 1;
  }
}

DownloadRefusal RefusalOfDownload(std::string_view address, bool besidePrograms) {
  for (char c : address) {
    if (IsControlByte(static_cast<unsigned char>(c))) {
      return {NameRefusal::controlByte, LongText{}};
    }
  }
  for (FileNameRules rules : {FileNameRules::posix, FileNameRules::windows}) {
    LongText name = SavedFileName(address, rules);
    NameRefusal refusal = name.length > longestSavedName
                              ? NameRefusal::tooLong
                              : RefusalOfName(name.View(), besidePrograms);
    if (refusal != NameRefusal::none) return {refusal, name};
  }
  return {NameRefusal::none, LongText{}};
}

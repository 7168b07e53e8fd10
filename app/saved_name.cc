#include "app/saved_name.h"


namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends `text` with each "%" and two hexadecimal digits as the byte they
// stand for; a "%" without two digits after it stays as it is.
void AppendDecoded(LongText& name, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = HexValue(text[i + 1]);
      int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        char byte = static_cast<char>(high * 16 + low);
        Append(name, std::string_view(&byte, 1));
        i += 2;
        continue;
      }
    }
    Append(name, text.substr(i, 1));
  }
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// One part of a name, between separators.
bool IsSafePart(std::string_view part) {
  if (!part.empty() && part[0] == '.') return false;
  // What Windows makes of it: a stream name after ":" names a stream of
  // the file before it, and trailing dots and spaces are dropped.
  part = part.substr(0, part.find(':'));
  while (!part.empty() && (part.back() == '.' || part.back() == ' ')) {
    part.remove_suffix(1);
  }
  return !EqualsIgnoringAsciiCase(part, "wget.exe");
}

}  // namespace

LongText SavedFileName(std::string_view address) {
  // The path starts at the first "/" after "scheme://" and the host.
  std::size_t scheme = address.find("://");
  std::string_view rest =
      scheme == std::string_view::npos ? address : address.substr(scheme + 3);
  std::size_t slash = rest.find('/');
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  rest = rest.substr(0, rest.find('#'));
  std::size_t question = rest.find('?');
  std::string_view path = rest.substr(0, question);
  std::string_view last = path.substr(path.rfind('/') + 1);

  LongText name{};
  AppendDecoded(name, last);
  if (name.length == 0) Append(name, "index.html");
  if (question != std::string_view::npos) {
    Append(name, "?");
    AppendDecoded(name, rest.substr(question + 1));
  }
  return name;
}

bool IsSafeFileName(std::string_view name) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = name.find_first_of("/\\", start);
    if (!IsSafePart(name.substr(start, end - start))) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

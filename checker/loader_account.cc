/*
 * Splits a file's bytes into the lines an editor shows, then cuts that view where the loader's
 * reading ends, at the first end-of-data byte. ViewOf builds a FileView once; KeyPasses and
 * TextLines then read it only through readLines, Text and End, so a line holding that byte is cut
 * at its column and reports no line end. KeyPasses walks the keys file pass by pass, and a pass
 * over an empty LF- or CR-ended line steps over two lines, which LineAfter repeats.
 */
#include "checker/loader_account.h"

#include "app/rules.h"

namespace checker {

std::vector<EditorLine> SplitEditorLines(std::string_view bytes) {
  std::vector<EditorLine> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    char c = bytes[i];
    if (c != '\n' && c != '\r') {
      ++i;
      continue;
    }
    std::string_view text = bytes.substr(start, i - start);
    if (c == '\n') {
      lines.push_back({text, LineEnd::lf});
      i += 1;
    } else if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back({text, LineEnd::crlf});
      i += 2;
    } else {
      lines.push_back({text, LineEnd::cr});
      i += 1;
    }
    start = i;
  }
  if (start < bytes.size()) lines.push_back({bytes.substr(start), LineEnd::none});
  return lines;
}

std::string_view FileView::Text(int line) const {
  std::string_view text = lines[static_cast<std::size_t>(line)].text;
  if (line == endOfDataLine) text = text.substr(0, endOfDataColumn);
  return text;
}

int FileView::LineOf(std::size_t offset) const {
  int line = 0;
  // Stops at the last line whose text starts at or before offset, so an offset inside a line end
  // belongs to the line before it.
  while (line + 1 < Lines() &&
         static_cast<std::size_t>(lines[static_cast<std::size_t>(line) + 1].text.data() -
                                  bytes.data()) <= offset) {
    ++line;
  }
  return line;
}

LineEnd FileView::End(int line) const {
  if (line == endOfDataLine) return LineEnd::none;
  return lines[static_cast<std::size_t>(line)].end;
}

FileView ViewOf(std::string_view bytes) {
  FileView view;
  view.bytes = bytes;
  view.lines = SplitEditorLines(bytes);
  view.readLines = view.Lines();
  std::size_t stop = bytes.find(static_cast<char>(endOfDataByte));
  if (stop == std::string_view::npos) return view;
  const char notLost[] = {'\r', '\n', static_cast<char>(endOfDataByte)};
  // Set only when a byte other than CR, LF or 26 follows the first 26.
  view.endOfDataLoses =
      bytes.find_first_not_of(std::string_view(notLost, sizeof notLost), stop) !=
      std::string_view::npos;
  for (int line = 0; line < view.Lines(); ++line) {
    std::string_view text = view.lines[static_cast<std::size_t>(line)].text;
    auto start = static_cast<std::size_t>(text.data() - bytes.data());
    // A 26 standing in a line end lies in no line's text, so no line matches and readLines keeps
    // every line.
    if (stop >= start && stop < start + text.size()) {
      view.endOfDataLine = line;
      view.endOfDataColumn = stop - start;
      view.readLines = stop == start ? line : line + 1;
      break;
    }
  }
  return view;
}

std::vector<KeyPass> KeyPasses(const FileView& view) {
  std::vector<KeyPass> passes;
  int line = 0;
  while (line < view.readLines && static_cast<int>(passes.size()) < catalogueEntryLimit) {
    std::string_view text = view.Text(line);
    LineEnd end = view.End(line);
    KeyPass pass{line, 0, false};
    if (!text.empty()) {
      pass.key = static_cast<std::uint8_t>(text[0]);
    } else {
      // An empty line ended by CR LF, or an empty last line, also gives '\r' but takes no next
      // line.
      pass.key = end == LineEnd::lf ? '\n' : '\r';
      pass.takesNextLine = end == LineEnd::lf || end == LineEnd::cr;
    }
    passes.push_back(pass);
    line += pass.takesNextLine ? 2 : 1;
  }
  return passes;
}

int LineAfter(const std::vector<KeyPass>& passes, std::size_t count) {
  if (count == 0) return 0;
  const KeyPass& last = passes[count - 1];
  return last.line + (last.takesNextLine ? 2 : 1);
}

std::vector<std::string_view> TextLines(const FileView& view) {
  std::vector<std::string_view> texts;
  for (int line = 0; line < view.readLines && line < catalogueEntryLimit; ++line) {
    texts.push_back(view.Text(line));
  }
  return texts;
}

std::string_view Stored(std::string_view text) {
  return text.substr(0, catalogueTextLimit);
}

}  // namespace checker

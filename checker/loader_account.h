// The checker's account of how the program's loader reads the three
// files, told in the lines a text editor shows.
//
// An editor shows one entry per line, the lines of the three files side by
// side, a line ending at LF, CR LF or a lone CR, byte 26 (Ctrl-Z) an
// ordinary byte. The loader differs: the entries are the lines of 3.zvd,
// at most catalogueEntryLimit; a key is the first byte of its line, and an
// empty key line ended by LF or a lone CR takes the line after it along; a
// name or path keeps catalogueTextLimit bytes; the first endOfDataByte
// ends a file (app/rules.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace checker {

enum class LineEnd : std::uint8_t { none, lf, crlf, cr };

// A line as an editor shows it.
struct EditorLine {
  std::string_view text;
  LineEnd end;
};

// LF, CR LF and a lone CR end a line; a last line without an end is a line;
// an empty file has none.
std::vector<EditorLine> SplitEditorLines(std::string_view bytes);

// A file's editor lines, and where the loader's reading of them ends.
struct FileView {
  std::string_view bytes;
  std::vector<EditorLine> lines;
  // The first byte 26 ends the data: the loader reads lines [0, readLines),
  // the last of them cut where the 26 stood when it stood inside it.
  int readLines = 0;
  int endOfDataLine = -1;  // the line of that byte 26, or -1
  std::size_t endOfDataColumn = 0;
  bool endOfDataLoses = false;  // more than line ends follow it

  // The text of `line` as the loader sees it.
  std::string_view Text(int line) const;
  // Its line end, none for a line cut by the end of the data.
  LineEnd End(int line) const;
  int Lines() const { return static_cast<int>(lines.size()); }
  // The line that holds byte `offset` of the file, its line end counted
  // as its own; the last line for an offset past the end.
  int LineOf(std::size_t offset) const;
};

FileView ViewOf(std::string_view bytes);

// One pass of the loader over the keys file: the key it took and the
// editor line it took it from. An empty line ended by LF or a lone CR gives
// the first byte of its line end as the key, and the skip to the next line
// then consumes the whole line after it.
struct KeyPass {
  int line;
  std::uint8_t key;
  bool takesNextLine;
};

// The passes over the keys file, at most catalogueEntryLimit.
std::vector<KeyPass> KeyPasses(const FileView& view);

// The line after the last one the first `count` passes consumed.
int LineAfter(const std::vector<KeyPass>& passes, std::size_t count);

// The texts of a names or paths file: one per line read, at most
// catalogueEntryLimit, each whole as the file has it.
std::vector<std::string_view> TextLines(const FileView& view);

// What the loader keeps of such a text: its first catalogueTextLimit bytes.
std::string_view Stored(std::string_view text);

}  // namespace checker

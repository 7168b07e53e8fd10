// A Windows console in memory, for tests that run the console writer and
// the line editor against it: a screen buffer of cells (a character byte
// and a 16-bit attribute each) that may be larger than its window, a
// cursor, an output code page and a queue of input events. Each console
// call the writer, the line editor or a test's reference writer makes is a
// member of the same name, with the Windows semantics:
//
// - SetConsoleCursorPosition fails outside the buffer, and moves the
//   window as little as it can to show the cursor;
// - WriteConsoleOutputW cuts the target to the buffer (a cut on its left
//   or top moves the first source cell with it) and to what the source
//   holds, writes each cell's UTF-16 character and attribute, and reports
//   the rectangle written;
// - WriteConsoleW is the console's own output at its cursor, in
//   `attributes`: a character into the cursor's cell and the cursor one
//   on, from the last column to the first of the next row; "\r" to the
//   first column, "\n" to the first of the next row, "\b" one left but not
//   past the first column, "\a" nothing, "\t" blanks to the next multiple
//   of 8. After each character the window follows the cursor, moved as
//   little as it takes to show it: a line feed on the window's bottom row
//   moves the window down one row while the buffer has rows below it. A
//   line feed on the buffer's last row moves every row of the buffer up
//   one; the top row is dropped, into `scrolledOff`, and a blank row in
//   `attributes` comes in;
// - SetConsoleWindowInfo moves the window to given cells (absolute) or by
//   a change to each edge, and fails, changing nothing, for a window not
//   inside the buffer.
//
// A cell a test lays out byte by byte (At) holds a byte with the code
// page it stands in: byte 0xF1 under page 850 and under page 1252 are two
// different characters on a console. Bytes below 128 read the same in
// every page the tests use, so their page is not compared (SameCell). A W
// call's cell keeps its UTF-16 character; it is the same cell as another
// that shows the same character (SameCell).
//
// Nothing here links the product: the model is the tests' own reading of
// the calls, so that the product's console code is checked against it
// rather than against itself. It takes from platform/ only the console
// font's glyph table (platform/glyphs.h) and the Windows-1252 table, which
// say what a cell shows.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/vt/input_parser.h"

namespace support {

// Windows code pages the tests tell apart.
constexpr std::uint32_t oemPage = 850;
constexpr std::uint32_t ansiPage = 1252;
// The "page" of a cell that a W call wrote: UTF-16, Windows' page 1200.
constexpr std::uint32_t utf16Page = 1200;

struct ModelCell {
  // In a cell of utf16Page: the byte of Windows-1252 whose cell shows
  // `wide` (a control glyph as its control byte, platform::CellByteShowing),
  // '?' where none does, so that rows read as text (RowText) alike however
  // written.
  std::uint8_t character = ' ';
  std::uint16_t attribute = 7;
  std::uint32_t codePage = oemPage;  // the page `character` was written in
  char16_t wide = 0;  // the character a W call wrote, in a cell of utf16Page
};

// A cell written by a W call.
ModelCell WideCell(char16_t character, std::uint16_t attribute);

// Whether two cells show the same character in the same attribute. Two
// cells of A calls: the same byte, and the same page unless below 128.
// A cell of a W call shows its character as a console cell does (controls
// as the console font's glyphs, CodePointShown in platform/glyphs.h); it
// is the same as a W cell showing the same, and as an A cell whose byte
// shows the same in Windows-1252 (or is below 128) with the font's glyphs
// for control bytes (cellCodePoints). Byte 0xF1 written in page 1252 and
// U+00F1 are the same cell; byte 0xF1 in page 850 and U+00F1 are not
// compared by character, and differ.
bool SameCell(const ModelCell& a, const ModelCell& b);

// A key-down or key-up as a Windows console delivers it, for the events a
// test types: the input parser's own.
using platform::vt::KeyInputRecord;

struct ConsoleModel {
  // A buffer of `columns` x `rows` blank cells in attribute 7, the window
  // the whole buffer, the cursor at the top-left cell, the output page
  // oemPage, no input.
  explicit ConsoleModel(int columns = 80, int rows = 25);
  // A buffer taller than its window: the window its top `windowRows` rows,
  // as a console starts.
  ConsoleModel(int columns, int rows, int windowRows);

  int columns;
  int rows;
  std::vector<ModelCell> cells;  // row after row
  platform::SmallRect window;    // 0-based, inside the buffer
  platform::Coord cursor{0, 0};
  std::uint16_t attributes = 7;  // what GetConsoleScreenBufferInfo reports
  std::uint32_t outputPage = oemPage;
  std::deque<platform::InputRecord> events;  // oldest first
  std::uint32_t lastError = 0;  // of the last call that failed
  // The rows the console's own line feed dropped off the buffer's top,
  // oldest first, each as it was when it went.
  std::vector<std::vector<ModelCell>> scrolledOff;

  // The calls made, by name.
  std::map<std::string, int> calls;

  ModelCell& At(int column, int row);
  const ModelCell& At(int column, int row) const;
  bool InBuffer(int column, int row) const;
  // The characters of a row, trailing blanks dropped.
  std::string RowText(int row) const;
  // The same of each row in scrolledOff, oldest first.
  std::vector<std::string> ScrolledOffText() const;
  int TotalCalls() const;

  // --- What something else does to the console -------------------------------

  // The window, 0-based inclusive; it must lie inside the buffer.
  void SetWindow(platform::SmallRect newWindow);
  // The buffer resized, as a user's resize of the console does: the cells
  // both sizes share are kept, new cells are blanks in `attributes`, the
  // window is cut (or moved) into the buffer and the cursor into it.
  void ResizeBuffer(int newColumns, int newRows);

  // --- The console calls ------------------------------------------------------

  bool GetConsoleScreenBufferInfo(platform::ConsoleScreenBufferInfo* info);
  bool SetConsoleCursorPosition(platform::Coord position);
  bool WriteConsoleOutputW(const platform::WideCharInfo* buffer,
                           platform::Coord bufferSize,
                           platform::Coord bufferCoord,
                           platform::SmallRect* writeRegion);
  bool WriteConsoleW(const char16_t* text, std::uint32_t length,
                     std::uint32_t* written);
  bool SetConsoleWindowInfo(bool absolute, const platform::SmallRect* window);
  std::uint32_t GetConsoleOutputCP();
  bool SetConsoleOutputCP(std::uint32_t codePage);
  bool GetNumberOfConsoleInputEvents(std::uint32_t* count);
  bool ReadConsoleInputW(platform::InputRecord* records, std::uint32_t length,
                         std::uint32_t* read);
  // The input handle is signalled while an event waits to be read.
  bool InputSignalled() const { return !events.empty(); }

  // --- The console input's mode and the system's code pages ------------------

  // A new console's input mode; SetConsoleMode refuses echo without line
  // input, as Windows does.
  std::uint32_t inputMode = platform::ENABLE_PROCESSED_INPUT |
                            platform::ENABLE_LINE_INPUT |
                            platform::ENABLE_ECHO_INPUT;
  // GetACP: ansiPage, or CP_UTF8 for a system with "use Unicode UTF-8 for
  // worldwide language support" on; and the user's page without it, which
  // GetLocaleInfoEx(LOCALE_IUSEUTF8LEGACYACP) reports.
  std::uint32_t ansiCodePage = ansiPage;
  std::uint32_t legacyAnsiPage = ansiPage;

  bool GetConsoleMode(std::uint32_t* mode);
  bool SetConsoleMode(std::uint32_t mode);
  std::uint32_t GetACP();
  // The conversions know ansiPage and CP_UTF8 (CP_ACP is GetACP's page)
  // and keep their documented rules: CP_UTF8 takes no flag but
  // MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS and no default character,
  // nor the question whether one was used (ERROR_INVALID_FLAGS,
  // ERROR_INVALID_PARAMETER); ansiPage takes WC_NO_BEST_FIT_CHARS, and
  // without it gives a look-alike for the characters the model knows one
  // of ("ā" and "Ā", as "a" and "A").
  int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags,
                          const char* multiByte, int multiByteLength,
                          char16_t* wide, int wideLength);
  int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags,
                          const char16_t* wide, int wideLength,
                          char* multiByte, int multiByteLength,
                          const char* defaultChar, bool* usedDefaultChar);
  // The user's locale (a null name) and LOCALE_IUSEUTF8LEGACYACP with
  // LOCALE_RETURN_NUMBER only.
  int GetLocaleInfoEx(const char16_t* localeName, std::uint32_t lcType,
                      char16_t* data, int dataLength);

 private:
  bool Fail(std::uint32_t error);
  void Count(const char* call) { ++calls[call]; }
  // The window moved as little as it takes to show the cursor.
  void ShowCursor();
  // The console's own output: one character at the cursor, and its line
  // feed.
  void PutOwnCharacter(char16_t character);
  void OwnLineFeed();
};

// The first cell in which two consoles differ, row by row, as
// "cell (column, row): 'a' attribute 7 page 850 / 'b' attribute 30 page
// 1252" (expected / actual),
// or the difference in their sizes, cursors or the rows dropped off their
// tops; "" when they hold the same.
std::string FirstDifference(const ConsoleModel& expected,
                            const ConsoleModel& actual);
// The difference in their windows, as "window (0,0)-(79,24) /
// (0,1)-(79,25)"; "" when they show the same part of the buffer. Apart
// from FirstDifference, since where the window stands is not part of every
// writer's contract: the window follows the cursor at every
// SetConsoleCursorPosition, so it depends on where the cursor went between
// calls as well as on where it ends.
std::string WindowDifference(const ConsoleModel& expected,
                             const ConsoleModel& actual);

}  // namespace support

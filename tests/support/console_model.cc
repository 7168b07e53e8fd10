/*
 * Keeps a Windows console screen buffer in memory (cells, cursor, window, rows dropped off the
 * top, queued input events, code pages) and answers the console and code-page calls on it the way
 * the code under test expects Windows to. Each console call records itself by name through Count,
 * and a failing call stores its error in lastError through Fail; the code-page calls record
 * nothing. WriteConsoleW, PutOwnCharacter and OwnLineFeed act as the console's own output,
 * scrolling the buffer and moving the window after the cursor. FirstDifference and
 * WindowDifference then compare an expected model with an actual one and name the first mismatch.
 */
#include "tests/support/console_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/glyphs.h"
#include "platform/windows_1252.h"

namespace support {

using platform::Coord;
using platform::Rect;
using platform::SmallRect;

namespace {

// Same four corners, inclusive on every side, as a Rect for the clipping arithmetic in
// WriteConsoleOutputW.
Rect ToRect(const SmallRect& r) { return Rect{r.Left, r.Top, r.Right, r.Bottom}; }

// Inclusive intersection, written to `result` even when it is empty; e.g. (0,0)-(9,4) with
// (5,3)-(20,20) gives (5,3)-(9,4) and true, while touching no cell gives right < left or bottom <
// top and false.
bool Intersect(const Rect& a, const Rect& b, Rect* result) {
  *result = Rect{std::max(a.left, b.left), std::max(a.top, b.top),
                 std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return result->left <= result->right && result->top <= result->bottom;
}

std::string Describe(const ModelCell& cell) {
  // 80 bytes hold the longest of the three formats below, with room to spare.
  char text[80];
  // A W cell is named by its code point; an A cell by its quoted character when printable ASCII,
  // else by its byte, with its page in both cases.
  if (cell.codePage == utf16Page) {
    std::snprintf(text, sizeof text, "U+%04X attribute %u", cell.wide,
                  cell.attribute);
  } else if (cell.character >= 32 && cell.character < 127) {
    std::snprintf(text, sizeof text, "'%c' attribute %u page %u", cell.character,
                  cell.attribute, cell.codePage);
  } else {
    std::snprintf(text, sizeof text, "byte %u attribute %u page %u",
                  cell.character, cell.attribute, cell.codePage);
  }
  return text;
}

// The character a cell shows, where the model knows it: a W cell's, and
// an A cell's in Windows-1252 or below 128.
bool CharacterShown(const ModelCell& cell, std::uint32_t* shown) {
  // A W cell shows what CodePointShown makes of its UTF-16 unit.
  if (cell.codePage == utf16Page) {
    *shown = platform::CodePointShown(cell.wide);
    return true;
  }
  // A bytes below 128 read through the same table whatever the page; above 127 only the
  // Windows-1252 page is known, so any other page gives false.
  if (cell.character < 128 || cell.codePage == ansiPage) {
    *shown = platform::cellCodePoints[cell.character];
    return true;
  }
  return false;
}

// Builds the text from each cell's byte, so a W cell contributes the byte WideCell stored for it,
// not its code point.
std::string TextOf(const ModelCell* cells, int count) {
  std::string text;
  for (int column = 0; column < count; ++column) {
    text += static_cast<char>(cells[column].character);
  }
  // Trailing blanks are dropped; on an all-blank row find_last_not_of gives npos, npos + 1 wraps
  // to 0, and the text is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

// Stores both the UTF-16 unit and the byte CellByteShowing picks for it, so readers of
// `character`, such as TextOf, still see something for a W cell.
ModelCell WideCell(char16_t character, std::uint16_t attribute) {
  return ModelCell{platform::CellByteShowing(character), attribute, utf16Page,
                   character};
}

// Attributes must match first.
bool SameCell(const ModelCell& a, const ModelCell& b) {
  if (a.attribute != b.attribute) return false;
  // Two A cells compare bytes, and above 127 their pages too, since the same byte can show
  // different characters on different pages.
  if (a.codePage != utf16Page && b.codePage != utf16Page) {
    return a.character == b.character &&
           (a.character < 128 || a.codePage == b.codePage);
  }
  // With a W cell on either side the shown code points decide; an A cell whose shown character is
  // unknown never matches a W cell.
  std::uint32_t shownA = 0;
  std::uint32_t shownB = 0;
  return CharacterShown(a, &shownA) && CharacterShown(b, &shownB) &&
         shownA == shownB;
}

// The window starts as the whole buffer.
ConsoleModel::ConsoleModel(int columnCount, int rowCount)
    : columns(columnCount),
      rows(rowCount),
      cells(static_cast<std::size_t>(columnCount * rowCount)),
      window{0, 0, static_cast<std::int16_t>(columnCount - 1),
             static_cast<std::int16_t>(rowCount - 1)} {}

// The window covers the top `windowRows` rows at full width; SetWindow ends the process if that
// height is 0 or taller than the buffer.
ConsoleModel::ConsoleModel(int columnCount, int rowCount, int windowRows)
    : ConsoleModel(columnCount, rowCount) {
  SetWindow(SmallRect{0, 0, static_cast<std::int16_t>(columnCount - 1),
                      static_cast<std::int16_t>(windowRows - 1)});
}

// Row-major and unchecked: callers keep (column, row) inside the buffer, as InBuffer tests.
ModelCell& ConsoleModel::At(int column, int row) {
  return cells[static_cast<std::size_t>(row * columns + column)];
}

const ModelCell& ConsoleModel::At(int column, int row) const {
  return cells[static_cast<std::size_t>(row * columns + column)];
}

bool ConsoleModel::InBuffer(int column, int row) const {
  return column >= 0 && row >= 0 && column < columns && row < rows;
}

std::string ConsoleModel::RowText(int row) const {
  return TextOf(&At(0, row), columns);
}

// One string per dropped row, oldest first, trimmed like RowText.
std::vector<std::string> ConsoleModel::ScrolledOffText() const {
  std::vector<std::string> texts;
  for (const std::vector<ModelCell>& row : scrolledOff) {
    texts.push_back(TextOf(row.data(), static_cast<int>(row.size())));
  }
  return texts;
}

// Sum over every call name recorded so far.
int ConsoleModel::TotalCalls() const {
  int total = 0;
  for (const auto& [name, count] : calls) total += count;
  return total;
}

// ---------------------------------------------------------------------------
// What something else does to the console
// ---------------------------------------------------------------------------

void ConsoleModel::SetWindow(SmallRect newWindow) {
  // Unlike SetConsoleWindowInfo this does not fail with an error code: a window outside the buffer
  // or inverted ends the process.
  if (newWindow.Left < 0 || newWindow.Top < 0 || newWindow.Right >= columns ||
      newWindow.Bottom >= rows || newWindow.Left > newWindow.Right ||
      newWindow.Top > newWindow.Bottom) {
    std::fprintf(stderr, "ConsoleModel::SetWindow: a window outside the buffer\n");
    std::abort();
  }
  window = newWindow;
}

// New cells are blanks in the current attributes and output page; the overlap of old and new sizes
// keeps its cells at the same coordinates.
void ConsoleModel::ResizeBuffer(int newColumns, int newRows) {
  std::vector<ModelCell> resized(static_cast<std::size_t>(newColumns * newRows),
                                 ModelCell{' ', attributes, outputPage});
  for (int row = 0; row < std::min(rows, newRows); ++row) {
    for (int column = 0; column < std::min(columns, newColumns); ++column) {
      resized[static_cast<std::size_t>(row * newColumns + column)] =
          At(column, row);
    }
  }
  cells = std::move(resized);
  columns = newColumns;
  rows = newRows;
  // The window keeps its size where it can, moving up or left to stay in
  // the buffer, and is cut where the buffer is smaller than it.
  auto fit = [](std::int16_t& low, std::int16_t& high, int size) {
    // E.g. window rows 10-29 in a buffer cut to 15 rows: length min(20, 15) = 15, start min(10, 0)
    // = 0, rows 0-14; rows 10-19 in 25 rows stay 10-19.
    int length = std::min(high - low + 1, size);
    int start = std::min<int>(low, size - length);
    low = static_cast<std::int16_t>(start);
    high = static_cast<std::int16_t>(start + length - 1);
  };
  fit(window.Left, window.Right, columns);
  fit(window.Top, window.Bottom, rows);
  // The cursor is pulled inside the buffer, but the window is not moved to show it.
  cursor.X = static_cast<std::int16_t>(std::min<int>(cursor.X, columns - 1));
  cursor.Y = static_cast<std::int16_t>(std::min<int>(cursor.Y, rows - 1));
}

// ---------------------------------------------------------------------------
// The console calls
// ---------------------------------------------------------------------------

bool ConsoleModel::Fail(std::uint32_t error) {
  // Returns false so that bool calls can `return Fail(...)`; the int-returning conversions call it
  // and then return 0 themselves.
  lastError = error;
  return false;
}

bool ConsoleModel::GetConsoleScreenBufferInfo(
    platform::ConsoleScreenBufferInfo* info) {
  Count("GetConsoleScreenBufferInfo");
  info->dwSize = Coord{static_cast<std::int16_t>(columns),
                       static_cast<std::int16_t>(rows)};
  info->dwCursorPosition = cursor;
  info->wAttributes = attributes;
  info->srWindow = window;
  // The largest window reported is the whole buffer.
  info->dwMaximumWindowSize = info->dwSize;
  return true;
}

// The window follows the cursor: moved as little as it takes to show it.
bool ConsoleModel::SetConsoleCursorPosition(Coord position) {
  Count("SetConsoleCursorPosition");
  // An out-of-buffer position fails and leaves cursor and window as they were.
  if (!InBuffer(position.X, position.Y)) {
    return Fail(platform::ERROR_INVALID_PARAMETER);
  }
  cursor = position;
  ShowCursor();
  return true;
}

void ConsoleModel::ShowCursor() {
  auto follow = [](std::int16_t& low, std::int16_t& high, std::int16_t at) {
    // The smallest shift that brings `at` inside, size kept; e.g. rows 0-24 with the cursor on row
    // 30 shift by 6 to rows 6-30.
    int shift = at < low ? at - low : at > high ? at - high : 0;
    low = static_cast<std::int16_t>(low + shift);
    high = static_cast<std::int16_t>(high + shift);
  };
  follow(window.Left, window.Right, cursor.X);
  follow(window.Top, window.Bottom, cursor.Y);
}

// The target cut to the buffer; a cut on its left or top skips as many
// source cells. Then cut to what the source holds from there. Nothing
// written: an empty rectangle (right before left) comes back.
bool ConsoleModel::WriteConsoleOutputW(const platform::WideCharInfo* buffer,
                                       Coord bufferSize, Coord bufferCoord,
                                       SmallRect* writeRegion) {
  Count("WriteConsoleOutputW");
  const Rect asked = ToRect(*writeRegion);
  Rect target;
  // E.g. region (-2,0)-(3,0), source 10x1 from (0,0), 80x25 buffer: target (0,0)-(3,0), fromColumn
  // 0 + 2 = 2.
  bool any = Intersect(asked, Rect{0, 0, columns - 1, rows - 1}, &target);
  int fromColumn = bufferCoord.X + (target.left - asked.left);
  int fromRow = bufferCoord.Y + (target.top - asked.top);
  if (any) {
    // Cut to what the source holds right of fromColumn: min(3, 0 + (10 - 2) - 1) = 3 in that
    // example, so source columns 2-5 fill buffer columns 0-3.
    target.right = std::min(target.right, target.left + (bufferSize.X - fromColumn) - 1);
    target.bottom = std::min(target.bottom, target.top + (bufferSize.Y - fromRow) - 1);
    any = fromColumn >= 0 && fromRow >= 0 && target.left <= target.right &&
          target.top <= target.bottom;
  }
  // An empty write still succeeds; it reports right = left - 1 and bottom = top - 1 and changes no
  // cell.
  if (!any) {
    *writeRegion = SmallRect{writeRegion->Left, writeRegion->Top,
                             static_cast<std::int16_t>(writeRegion->Left - 1),
                             static_cast<std::int16_t>(writeRegion->Top - 1)};
    return true;
  }
  for (int row = target.top; row <= target.bottom; ++row) {
    for (int column = target.left; column <= target.right; ++column) {
      // Source index, row-major with bufferSize.X cells per row, offset by where the target
      // starts.
      const platform::WideCharInfo& from =
          buffer[(fromRow + row - target.top) * bufferSize.X + fromColumn +
                 column - target.left];
      At(column, row) = WideCell(from.UnicodeChar, from.Attributes);
    }
  }
  *writeRegion = SmallRect{
      static_cast<std::int16_t>(target.left), static_cast<std::int16_t>(target.top),
      static_cast<std::int16_t>(target.right), static_cast<std::int16_t>(target.bottom)};
  return true;
}

// ---------------------------------------------------------------------------
// The console's own output
// ---------------------------------------------------------------------------

// On the buffer's last row every row moves up one; the top row is dropped:
//
//   buffer row 0       | A |  -> scrolledOff
//   buffer row 1       | B |      | B |  row 0
//   ...                           ...
//   buffer row rows-1  | Z |      | Z |  row rows-2
//                                 |   |  row rows-1, blanks in `attributes`
//
// Elsewhere the cursor moves down a row, and the window follows it.
void ConsoleModel::OwnLineFeed() {
  // A line feed here also returns the cursor to column 0.
  cursor.X = 0;
  // Above the last row only the cursor moves; the window is made to follow by ShowCursor in
  // WriteConsoleW after each unit.
  if (cursor.Y < rows - 1) {
    ++cursor.Y;
    return;
  }
  auto rowLength = static_cast<std::ptrdiff_t>(columns);
  // The top row goes to scrolledOff, every row shifts up by erasing it, and a blank row in the
  // current attributes and output page is appended; the cursor stays on the last row and the
  // window does not move.
  scrolledOff.emplace_back(cells.begin(), cells.begin() + rowLength);
  cells.erase(cells.begin(), cells.begin() + rowLength);
  cells.insert(cells.end(), static_cast<std::size_t>(columns),
               ModelCell{' ', attributes, outputPage});
}

void ConsoleModel::PutOwnCharacter(char16_t character) {
  At(cursor.X, cursor.Y) = WideCell(character, attributes);
  // Wraps as soon as the right edge is passed, so the cursor never rests at column `columns`.
  if (++cursor.X == columns) OwnLineFeed();
}

bool ConsoleModel::WriteConsoleW(const char16_t* text, std::uint32_t length,
                                 std::uint32_t* written) {
  Count("WriteConsoleW");
  *written = 0;
  // A null text is accepted only with length 0, which writes nothing.
  if (text == nullptr && length > 0) {
    return Fail(platform::ERROR_INVALID_PARAMETER);
  }
  for (std::uint32_t i = 0; i < length; ++i) {
    switch (text[i]) {
      case u'\a':
        break;
      case u'\b':
        // Backspace stops at column 0 and never goes up a row.
        if (cursor.X > 0) --cursor.X;
        break;
      case u'\t':
        // At least one blank, up to the next multiple of 8: from column 3 five blanks reach 8,
        // from column 8 eight blanks reach 16; a wrap to column 0 also ends it.
        do {
          PutOwnCharacter(u' ');
        } while (cursor.X % 8 != 0);
        break;
      case u'\n':
        OwnLineFeed();
        break;
      case u'\r':
        cursor.X = 0;
        break;
      default:
        PutOwnCharacter(text[i]);
        break;
    }
    // The window follows the cursor after every unit, not only at the end.
    ShowCursor();
  }
  *written = length;
  return true;
}

bool ConsoleModel::SetConsoleWindowInfo(bool absolute, const SmallRect* asked) {
  Count("SetConsoleWindowInfo");
  if (asked == nullptr) return Fail(platform::ERROR_INVALID_PARAMETER);
  SmallRect moved = *asked;
  // Relative mode adds each field to the current window's; e.g. {0, 1, 0, 1} moves it down one
  // row.
  if (!absolute) {
    moved = SmallRect{static_cast<std::int16_t>(window.Left + asked->Left),
                      static_cast<std::int16_t>(window.Top + asked->Top),
                      static_cast<std::int16_t>(window.Right + asked->Right),
                      static_cast<std::int16_t>(window.Bottom + asked->Bottom)};
  }
  // A window outside the buffer or inverted fails and the current window stays.
  if (moved.Left < 0 || moved.Top < 0 || moved.Right >= columns ||
      moved.Bottom >= rows || moved.Left > moved.Right || moved.Top > moved.Bottom) {
    return Fail(platform::ERROR_INVALID_PARAMETER);
  }
  window = moved;
  return true;
}

// The source cut to the buffer, the destination moved by the cut on its
// left and top; the clip (the whole buffer when null) cut to the buffer:
//
//        source                    destination
//   +--------------+          +--------------+
//   | A            |   -->    | A            |    only cells inside the
//   |   B          |          |   B          |    clip change
//   +--------------+          +--------------+
//   source cells the destination does not cover: the fill
std::uint32_t ConsoleModel::GetConsoleOutputCP() {
  Count("GetConsoleOutputCP");
  return outputPage;
}

bool ConsoleModel::SetConsoleOutputCP(std::uint32_t codePage) {
  Count("SetConsoleOutputCP");
  // Any nonzero page is taken; only 0 fails.
  if (codePage == 0) return Fail(platform::ERROR_INVALID_PARAMETER);
  outputPage = codePage;
  return true;
}

bool ConsoleModel::GetNumberOfConsoleInputEvents(std::uint32_t* count) {
  Count("GetNumberOfConsoleInputEvents");
  *count = static_cast<std::uint32_t>(events.size());
  return true;
}

// Windows would block on an empty queue; the model cannot, and fails.
bool ConsoleModel::ReadConsoleInputW(platform::InputRecord* records,
                                     std::uint32_t length, std::uint32_t* read) {
  Count("ReadConsoleInputW");
  *read = 0;
  // Fails on an empty queue rather than waiting, with ERROR_INVALID_HANDLE in lastError.
  if (events.empty()) return Fail(platform::ERROR_INVALID_HANDLE);
  // Hands out events oldest first, at most `length`, leaving the rest queued.
  while (*read < length && !events.empty()) {
    records[(*read)++] = events.front();
    events.pop_front();
  }
  return true;
}

// ---------------------------------------------------------------------------
// The console input's mode and the system's code pages
// ---------------------------------------------------------------------------

// The code-page calls are no console calls: `calls` leaves them out.

bool ConsoleModel::GetConsoleMode(std::uint32_t* mode) {
  Count("GetConsoleMode");
  *mode = inputMode;
  return true;
}

bool ConsoleModel::SetConsoleMode(std::uint32_t mode) {
  Count("SetConsoleMode");
  // Echo without line input is refused and the mode stays as it was.
  if ((mode & platform::ENABLE_ECHO_INPUT) && !(mode & platform::ENABLE_LINE_INPUT)) {
    return Fail(platform::ERROR_INVALID_PARAMETER);
  }
  inputMode = mode;
  return true;
}

// Not recorded in `calls`.
std::uint32_t ConsoleModel::GetACP() {
  return ansiCodePage;
}

namespace {

// A length of -1 counts up to and with the terminating zero.
template <typename Unit>
int LengthOf(const Unit* text, int length) {
  // E.g. "ab" with -1 counts 3, so the terminating zero is converted and counted too.
  if (length >= 0) return length;
  int count = 0;
  while (text[count] != 0) ++count;
  return count + 1;
}

bool IsSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Encodes with no surrogate check; callers pass only valid code points, e.g. U+00E9 gives C3 A9.
void AppendUtf8(std::uint32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// The code points of UTF-8 bytes, U+FFFD for each byte of a malformed
// sequence; false when there was one.
bool DecodeUtf8Bytes(const std::uint8_t* bytes, int count,
                     std::vector<std::uint32_t>& out) {
  bool valid = true;
  for (int i = 0; i < count;) {
    std::uint8_t lead = bytes[i];
    // Length from the lead byte; C0, C1, F5-FF and continuation bytes get 0 and so fail.
    int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2
                 : lead >= 0xE0 && lead < 0xF0             ? 3
                 : lead >= 0xF0 && lead < 0xF5             ? 4
                                                           : 0;
    // Payload bits of the lead: mask 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    std::uint32_t codePoint = length == 1 ? lead : lead & (0xFF >> (length + 1));
    // A sequence cut short by the end of the input is not whole.
    bool whole = length > 0 && i + length <= count;
    for (int k = 1; whole && k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) whole = false;
      codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
    }
    // Least code point per length: below it the sequence is overlong and rejected.
    static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!whole || codePoint < least[length] || codePoint > 0x10FFFF ||
        IsSurrogate(codePoint)) {
      out.push_back(0xFFFD);
      valid = false;
      // Only the bad lead is skipped, so each following byte is tried again: E2 82 41 gives
      // U+FFFD, U+FFFD, 'A'.
      ++i;
      continue;
    }
    out.push_back(codePoint);
    i += length;
  }
  return valid;
}

// The look-alikes Windows gives without WC_NO_BEST_FIT_CHARS, of those the
// tests type.
bool BestFitOf1252(char16_t character, std::uint8_t* byte) {
  // Only U+0100 and U+0101 have a look-alike here, 'A' and 'a'.
  if (character == u'\u0100') *byte = 'A';
  else if (character == u'\u0101') *byte = 'a';
  else return false;
  return true;
}

}  // namespace

int ConsoleModel::MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags,
                                      const char* multiByte, int multiByteLength,
                                      char16_t* wide, int wideLength) {
  // CP_ACP becomes ansiCodePage before the page check, so it works only when that is the
  // Windows-1252 page.
  if (codePage == platform::CP_ACP) codePage = ansiCodePage;
  // Besides bad pointers and pages, a zero input length fails.
  if ((codePage != ansiPage && codePage != platform::CP_UTF8) ||
      multiByte == nullptr || multiByteLength == 0 || wideLength < 0 ||
      (wideLength > 0 && wide == nullptr)) {
    Fail(platform::ERROR_INVALID_PARAMETER);
    return 0;
  }
  // MB_ERR_INVALID_CHARS is the only flag taken.
  if ((flags & ~platform::MB_ERR_INVALID_CHARS) != 0) {
    Fail(platform::ERROR_INVALID_FLAGS);
    return 0;
  }
  int count = LengthOf(multiByte, multiByteLength);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(multiByte);
  std::u16string units;
  // Windows-1252 maps each byte to one unit through CodePointOf1252.
  if (codePage == ansiPage) {
    for (int i = 0; i < count; ++i) {
      units += static_cast<char16_t>(platform::CodePointOf1252(bytes[i]));
    }
  } else {
    std::vector<std::uint32_t> codePoints;
    // Without MB_ERR_INVALID_CHARS malformed input is kept, each bad byte as U+FFFD.
    if (!DecodeUtf8Bytes(bytes, count, codePoints) &&
        (flags & platform::MB_ERR_INVALID_CHARS)) {
      Fail(platform::ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    for (std::uint32_t codePoint : codePoints) {
      if (codePoint < 0x10000) {
        units += static_cast<char16_t>(codePoint);
      } else {
        // Above U+FFFF a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving D800 + 0x3D =
        // D83D and DC00 + 0x200 = DE00.
        units += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
      }
    }
  }
  int needed = static_cast<int>(units.size());
  // A zero output length only asks for the size and writes nothing.
  if (wideLength == 0) return needed;
  if (wideLength < needed) {
    Fail(platform::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(units.begin(), units.end(), wide);
  return needed;
}

int ConsoleModel::WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags,
                                      const char16_t* wide, int wideLength,
                                      char* multiByte, int multiByteLength,
                                      const char* defaultChar,
                                      bool* usedDefaultChar) {
  if (codePage == platform::CP_ACP) codePage = ansiCodePage;
  // Same page and argument checks as MultiByteToWideChar, mirrored for wide input.
  if ((codePage != ansiPage && codePage != platform::CP_UTF8) ||
      wide == nullptr || wideLength == 0 || multiByteLength < 0 ||
      (multiByteLength > 0 && multiByte == nullptr)) {
    Fail(platform::ERROR_INVALID_PARAMETER);
    return 0;
  }
  int count = LengthOf(wide, wideLength);
  std::string bytes;
  if (codePage == platform::CP_UTF8) {
    // For UTF-8 only WC_ERR_INVALID_CHARS is taken, and a default character or its flag pointer
    // fails.
    if ((flags & ~platform::WC_ERR_INVALID_CHARS) != 0) {
      Fail(platform::ERROR_INVALID_FLAGS);
      return 0;
    }
    if (defaultChar != nullptr || usedDefaultChar != nullptr) {
      Fail(platform::ERROR_INVALID_PARAMETER);
      return 0;
    }
    for (int i = 0; i < count; ++i) {
      std::uint32_t unit = wide[i];
      // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D << 10) +
      // 0x200 = U+1F600.
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count &&
          wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
        AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (wide[i + 1] - 0xDC00u),
                   bytes);
        ++i;
      } else if (IsSurrogate(unit)) {
        if (flags & platform::WC_ERR_INVALID_CHARS) {
          Fail(platform::ERROR_NO_UNICODE_TRANSLATION);
          return 0;
        }
        AppendUtf8(0xFFFD, bytes);
      } else {
        AppendUtf8(unit, bytes);
      }
    }
  } else {
    // For Windows-1252 only WC_NO_BEST_FIT_CHARS is taken.
    if ((flags & ~platform::WC_NO_BEST_FIT_CHARS) != 0) {
      Fail(platform::ERROR_INVALID_FLAGS);
      return 0;
    }
    bool used = false;
    for (int i = 0; i < count; ++i) {
      std::uint8_t byte = 0;
      // Exact byte first, then a look-alike unless WC_NO_BEST_FIT_CHARS, then the caller's default
      // character or '?'.
      if (!platform::ByteOf1252(wide[i], &byte) &&
          ((flags & platform::WC_NO_BEST_FIT_CHARS) || !BestFitOf1252(wide[i], &byte))) {
        byte = static_cast<std::uint8_t>(defaultChar != nullptr ? *defaultChar : '?');
        used = true;
      }
      bytes += static_cast<char>(byte);
    }
    // Reports whether any unit fell back to the default character.
    if (usedDefaultChar != nullptr) *usedDefaultChar = used;
  }
  int needed = static_cast<int>(bytes.size());
  if (multiByteLength == 0) return needed;
  if (multiByteLength < needed) {
    Fail(platform::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(bytes.begin(), bytes.end(), multiByte);
  return needed;
}

int ConsoleModel::GetLocaleInfoEx(const char16_t* localeName, std::uint32_t lcType,
                                  char16_t* data, int dataLength) {
  // Only a null locale name is taken.
  if (localeName != nullptr || dataLength < 0) {
    Fail(platform::ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Only this one number query is answered.
  if (lcType != (platform::LOCALE_IUSEUTF8LEGACYACP | platform::LOCALE_RETURN_NUMBER)) {
    Fail(platform::ERROR_INVALID_FLAGS);
    return 0;
  }
  // The answer is a 32-bit number, always two UTF-16 units long.
  if (dataLength == 0) return 2;
  if (dataLength < 2 || data == nullptr) {
    Fail(platform::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Low half first, then high.
  data[0] = static_cast<char16_t>(legacyAnsiPage & 0xFFFF);
  data[1] = static_cast<char16_t>(legacyAnsiPage >> 16);
  return 2;
}

// ---------------------------------------------------------------------------
// Comparing two consoles
// ---------------------------------------------------------------------------

std::string FirstDifference(const ConsoleModel& expected,
                            const ConsoleModel& actual) {
  // 200 bytes hold the prefix and two Describe texts of up to 79 characters each.
  char text[200];
  // Checks in order: buffer size, cells row by row, cursor, count of dropped rows, then dropped
  // cells; the first mismatch found is returned, "" when none. The window is left to
  // WindowDifference.
  if (expected.columns != actual.columns || expected.rows != actual.rows) {
    std::snprintf(text, sizeof text, "buffer %dx%d / %dx%d", expected.columns,
                  expected.rows, actual.columns, actual.rows);
    return text;
  }
  // Cells are matched by SameCell, so an A cell and a W cell showing the same character count as
  // equal.
  for (int row = 0; row < expected.rows; ++row) {
    for (int column = 0; column < expected.columns; ++column) {
      const ModelCell& a = expected.At(column, row);
      const ModelCell& b = actual.At(column, row);
      if (SameCell(a, b)) continue;
      std::snprintf(text, sizeof text, "cell (%d, %d): %s / %s", column, row,
                    Describe(a).c_str(), Describe(b).c_str());
      return text;
    }
  }
  if (expected.cursor.X != actual.cursor.X || expected.cursor.Y != actual.cursor.Y) {
    std::snprintf(text, sizeof text, "cursor (%d, %d) / (%d, %d)",
                  expected.cursor.X, expected.cursor.Y, actual.cursor.X,
                  actual.cursor.Y);
    return text;
  }
  if (expected.scrolledOff.size() != actual.scrolledOff.size()) {
    std::snprintf(text, sizeof text, "%zu rows dropped off the top / %zu",
                  expected.scrolledOff.size(), actual.scrolledOff.size());
    return text;
  }
  for (std::size_t row = 0; row < expected.scrolledOff.size(); ++row) {
    // Dropped rows are compared column by column over expected's row length.
    for (std::size_t column = 0; column < expected.scrolledOff[row].size(); ++column) {
      const ModelCell& a = expected.scrolledOff[row][column];
      const ModelCell& b = actual.scrolledOff[row][column];
      if (SameCell(a, b)) continue;
      std::snprintf(text, sizeof text, "dropped row %zu, column %zu: %s / %s",
                    row, column, Describe(a).c_str(), Describe(b).c_str());
      return text;
    }
  }
  return "";
}

// Empty when all four window edges match, else both windows, expected first.
std::string WindowDifference(const ConsoleModel& expected,
                             const ConsoleModel& actual) {
  const SmallRect& a = expected.window;
  const SmallRect& b = actual.window;
  if (a.Left == b.Left && a.Top == b.Top && a.Right == b.Right &&
      a.Bottom == b.Bottom) {
    return "";
  }
  char text[80];
  std::snprintf(text, sizeof text, "window (%d,%d)-(%d,%d) / (%d,%d)-(%d,%d)",
                a.Left, a.Top, a.Right, a.Bottom, b.Left, b.Top, b.Right,
                b.Bottom);
  return text;
}

}  // namespace support

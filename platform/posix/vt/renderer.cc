#include "platform/posix/vt/renderer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/glyphs.h"

namespace platform::vt {

// ---------------------------------------------------------------------------
// Control sequences
// ---------------------------------------------------------------------------

namespace {

// The bytes of one control sequence, built on the stack and appended
// whole. The longest: CSI, two numbers of up to 11 characters, a separator
// and the final byte.
struct Sequence {
  char bytes[32];
  std::size_t length = 0;
};

void Add(Sequence& sequence, char byte) {
  sequence.bytes[sequence.length++] = byte;
}

void AddNumber(Sequence& sequence, int value) {
  char* end = sequence.bytes + sizeof sequence.bytes;
  std::to_chars_result result =
      std::to_chars(sequence.bytes + sequence.length, end, value);
  sequence.length = static_cast<std::size_t>(result.ptr - sequence.bytes);
}

void Append(std::string& out, const Sequence& sequence) {
  out.append(sequence.bytes, sequence.length);
}

Sequence ControlSequenceIntroducer() {
  Sequence sequence;
  Add(sequence, '\x1b');
  Add(sequence, '[');
  return sequence;
}

// The terminal numbers rows and columns from 1.
int OneBased(int zeroBased) { return zeroBased + 1; }

// CUP: stands in for SetConsoleCursorPosition.
Sequence CursorPosition(int row, int column) {
  Sequence sequence = ControlSequenceIntroducer();
  if (row != 0 || column != 0) {
    AddNumber(sequence, OneBased(row));
    if (column != 0) {
      Add(sequence, ';');
      AddNumber(sequence, OneBased(column));
    }
  }
  Add(sequence, 'H');
  return sequence;
}

// Windows colour bits are blue 1, green 2, red 4; the terminal's colour
// numbers are red 1, green 2, blue 4.
int TerminalColor(int windowsColor) {
  return ((windowsColor & 1) << 2) | (windowsColor & 2) |
         ((windowsColor & 4) >> 2);
}

// SGR: stands in for the attribute of the cells written next. The
// start-up attribute 7 is the terminal's default colours; any other is
// reset and then its foreground and background among the 16 colours.
Sequence GraphicRendition(std::uint16_t attribute) {
  std::uint8_t colours = ShownColours(attribute);
  Sequence sequence = ControlSequenceIntroducer();
  if (colours != defaultAttribute) {
    int foreground = colours & 0x0F;
    int background = colours >> 4;
    Add(sequence, '0');
    Add(sequence, ';');
    AddNumber(sequence, ((foreground & 8) != 0 ? 90 : 30) +
                            TerminalColor(foreground & 7));
    Add(sequence, ';');
    AddNumber(sequence, ((background & 8) != 0 ? 100 : 40) +
                            TerminalColor(background & 7));
  }
  Add(sequence, 'm');
  return sequence;
}

}  // namespace

void AppendCursorPosition(std::string& out, int row, int column) {
  Append(out, CursorPosition(row, column));
}
void AppendGraphicRendition(std::string& out, std::uint16_t attribute) {
  Append(out, GraphicRendition(attribute));
}

// EL 0: blanks from the cursor to the end of its row; paints a row's tail
// of blank cells in one sequence.
void AppendEraseToEndOfLine(std::string& out) { out += "\x1b[K"; }

// ED 0: blanks from the cursor to the end of the screen; stands in for the
// fills of ClearScreen.
void AppendEraseBelow(std::string& out) { out += "\x1b[J"; }

// DSR 6: asks for the cursor-position report, the terminal's answer to
// what GetConsoleScreenBufferInfo reports as the cursor.
void AppendCursorPositionQuery(std::string& out) { out += "\x1b[6n"; }

// DECKPAM and DECKPNM: keypad keys send escape sequences (keypad Enter and
// "/" then differ from Enter and "/"), or their characters.
void AppendKeypadApplicationMode(std::string& out) { out += "\x1b="; }
void AppendKeypadNumericMode(std::string& out) { out += "\x1b>"; }

// ---------------------------------------------------------------------------
// Image
// ---------------------------------------------------------------------------

void ResetImage(TerminalImage& image, const ScreenBuffer& screen,
                int terminalColumns, int terminalRows) {
  image.rows = terminalRows;
  image.columns = terminalColumns;
  image.viewTop = 0;
  image.cells.assign(static_cast<std::size_t>(screen.columns * screen.rows),
                     undefinedCell);
  ForgetImage(image);
  image.foreignOutput = true;
  image.viewLost = false;
}

void ForgetImage(TerminalImage& image) {
  std::fill(image.cells.begin(), image.cells.end(), undefinedCell);
  image.cursorKnown = false;
  image.pendingWrap = false;
  image.coloursKnown = false;
}

void NoteForeignOutput(TerminalImage& image) {
  ForgetImage(image);
  image.foreignOutput = true;
}

void ResizeImage(TerminalImage& image, int terminalColumns, int terminalRows) {
  image.rows = terminalRows;
  image.columns = terminalColumns;
  ForgetImage(image);
  image.viewLost = true;
}

namespace {

int VisibleRows(const ScreenBuffer& screen, const TerminalImage& image) {
  return std::min(screen.rows, image.rows);
}

int VisibleColumns(const ScreenBuffer& screen, const TerminalImage& image) {
  return std::min(screen.columns, image.columns);
}

// The buffer row on the terminal's top row: 0 when the terminal is tall
// enough, else the bottom rows of the buffer, moved up if the cursor is
// above them just so far that the cursor is on the terminal's bottom row,
// with the text written before it in view above it.
int ViewTop(const ScreenBuffer& screen, const TerminalImage& image) {
  if (image.rows >= screen.rows) return 0;
  int top = screen.rows - image.rows;
  if (screen.cursorKnown && screen.cursorRow < top) {
    top = std::max(0, screen.cursorRow - image.rows + 1);
  }
  return top;
}

// Whether two cells look the same on the terminal.
bool LooksSame(const ScreenCell& a, const ScreenCell& b) {
  return ShownColours(a.attribute) == ShownColours(b.attribute) &&
         (a.character == b.character ||
          CodePointOfCell(a.character) == CodePointOfCell(b.character));
}

bool IsBlank(const ScreenCell& cell) {
  return cell.defined && CodePointOfCell(cell.character) == ' ' &&
         ShownColours(cell.attribute) == defaultAttribute;
}

// A cell to paint: the layer knows what it should show, and the terminal
// is not known to show it.
bool Needs(const ScreenCell& wanted, const ScreenCell& shown) {
  return wanted.defined && !(shown.defined && LooksSame(wanted, shown));
}

class Painter {
 public:
  Painter(ScreenBuffer& screen, TerminalImage& image, std::string& out)
      : screen_(screen),
        image_(image),
        out_(out),
        rows_(VisibleRows(screen, image)),
        columns_(VisibleColumns(screen, image)) {}

  void FollowScrolls(int top);
  void EraseBlankBottom();
  void PaintRow(const ScreenCell* wanted, int line);
  void PlaceCursor();
  void EndWithDefaultRendition();

 private:
  // What the terminal shows on its row `line`, a row of the view.
  ScreenCell* Shown(int line) {
    return &image_.cells[static_cast<std::size_t>((image_.viewTop + line) *
                                                  screen_.columns)];
  }
  const ScreenCell* Shown(int line) const {
    return const_cast<Painter*>(this)->Shown(line);
  }
  const ScreenCell* TallRow(int row) const;
  bool CoversForeignScreen() const;
  void ScrollIntoHistory(int count);
  void MoveView(int top);
  void LineFeedsOnBottomRow(int count);
  void ScrollTerminal(int count);
  void MoveTo(int line, int column);
  void SetAttribute(std::uint16_t attribute);
  int PutRun(const ScreenCell* wanted, int line, int column, int end);
  void AdvanceCursor(int cells);
  int PutCells(const ScreenCell* wanted, int line, int from, int to);
  void AppendGlyphs(const ScreenCell* cells, int count);
  bool IsBlankLine(const ScreenCell* shown) const;
  void PaintOnBlankRow(const ScreenCell* wanted, int line, int first);

  ScreenBuffer& screen_;
  TerminalImage& image_;
  std::string& out_;
  int rows_;     // buffer rows in view, from image_.viewTop
  int columns_;  // buffer columns in view
};

// Takes the terminal's cursor to terminal cell (line, column): to the start
// of its own row by a carriage return, to the start of the row below by a
// carriage return and a line feed (which does not scroll: the row is on
// the terminal), anywhere else by CUP; each of them goes there from a
// pending wrap too.
void Painter::MoveTo(int line, int column) {
  bool known = image_.cursorKnown;
  if (known && !image_.pendingWrap && image_.cursorRow == line &&
      image_.cursorColumn == column) {
    return;
  }
  if (known && column == 0 && image_.cursorRow == line) {
    out_ += '\r';
  } else if (known && column == 0 && image_.cursorRow + 1 == line) {
    out_ += "\r\n";
  } else {
    AppendCursorPosition(out_, line, column);
  }
  image_.cursorKnown = true;
  image_.pendingWrap = false;
  image_.cursorRow = line;
  image_.cursorColumn = column;
}

void Painter::SetAttribute(std::uint16_t attribute) {
  std::uint8_t colours = ShownColours(attribute);
  if (image_.coloursKnown && image_.colours == colours) return;
  AppendGraphicRendition(out_, colours);
  image_.coloursKnown = true;
  image_.colours = colours;
}

// Writes the glyphs of `wanted` on terminal row `line` from `column`,
// where the cursor stands, for as long as the cells need painting, up to
// `end`; returns the column after the last one written. A run of cells in
// one rendition is written in one go.
int Painter::PutRun(const ScreenCell* wanted, int line, int column, int end) {
  const ScreenCell* shown = Shown(line);
  int c = column;
  while (c < end && Needs(wanted[c], shown[c])) {
    SetAttribute(wanted[c].attribute);
    int runEnd = c + 1;
    while (runEnd < end && Needs(wanted[runEnd], shown[runEnd]) &&
           ShownColours(wanted[runEnd].attribute) == image_.colours) {
      ++runEnd;
    }
    c = PutCells(wanted, line, c, runEnd);
  }
  AdvanceCursor(c - column);
  return c;
}

// The cursor has written `cells` glyphs from where it stood; in the last
// column of the terminal's row it waits, with a wrap pending.
void Painter::AdvanceCursor(int cells) {
  if (image_.cursorColumn + cells >= image_.columns) {
    image_.cursorColumn = image_.columns - 1;
    image_.pendingWrap = true;
  } else {
    image_.cursorColumn += cells;
  }
}

// Appends the glyphs of cells [from, to) of `wanted`, to be shown on
// terminal row `line`; returns `to`. The cursor's column is the caller's
// to move.
int Painter::PutCells(const ScreenCell* wanted, int line, int from, int to) {
  std::copy(wanted + from, wanted + to, Shown(line) + from);
  AppendGlyphs(wanted + from, to - from);
  return to;
}

// Appends the glyphs of `count` cells.
void Painter::AppendGlyphs(const ScreenCell* cells, int count) {
  for (int c = 0; c < count; ++c) {
    const Glyph& glyph = GlyphOfCell(cells[c].character);
    out_.append(glyph.bytes, glyph.length);
  }
}

// Row `row` of the tall sequence that the buffer's scrolls since the last
// paint have made: the rows scrolled off, oldest first, then the buffer's
// own rows. Row r of it is what was on buffer row r at the last paint, as
// it was when it left or as it is now.
const ScreenCell* Painter::TallRow(int row) const {
  int scrolledOff = ScrolledOffRows(screen_);
  return row < scrolledOff ? ScrolledOffRow(screen_, row)
                           : RowCells(screen_, row - scrolledOff);
}

// `count` line feeds on the terminal's bottom row, which scroll its rows
// up, the top one into its history, and bring in blank rows.
void Painter::LineFeedsOnBottomRow(int count) {
  MoveTo(image_.rows - 1, image_.cursorKnown && !image_.pendingWrap
                              ? image_.cursorColumn
                              : 0);
  // New rows take the background in force.
  SetAttribute(defaultAttribute);
  out_.append(static_cast<std::size_t>(count), '\n');
  if (image_.lineFeedReturns) image_.cursorColumn = 0;
}

// The terminal scrolls up by `count` rows, and what it showed moves up
// with its cells; only where its bottom row is the view's bottom row.
//
//   row 0        +--------+              +--------+
//                | A      |   count LF   | B      |
//                | B      |   ------->   | C      |
//   rows-1       | C      |  (cursor on  | blank  |  <- new rows are blank
//                +--------+   this row)  +--------+
void Painter::ScrollTerminal(int count) {
  count = std::min(count, rows_);
  LineFeedsOnBottomRow(count);
  std::size_t width = static_cast<std::size_t>(screen_.columns);
  std::size_t moved = static_cast<std::size_t>(count) * width;
  std::size_t kept = static_cast<std::size_t>(rows_ - count) * width;
  ScreenCell* view = Shown(0);
  std::copy(view + moved, view + moved + kept, view);
  std::fill_n(view + kept, moved, blankCell);
}

// Another writer's output filled the terminal, and the console now has a
// cell of its own in every place (the clear at the start of a run): what
// the terminal shows goes to its history, rather than under the console's
// cells. The places are those before the scrolls since the last paint.
// Only on a terminal of the buffer's size, where each of its rows is one
// of the buffer's.
bool Painter::CoversForeignScreen() const {
  if (!image_.foreignOutput || image_.rows != screen_.rows ||
      image_.columns != screen_.columns) {
    return false;
  }
  for (int row = 0; row < screen_.rows; ++row) {
    const ScreenCell* cells = TallRow(row);
    for (int c = 0; c < screen_.columns; ++c) {
      if (!cells[c].defined) return false;
    }
  }
  return true;
}

// The buffer scrolled up since the last paint: the terminal scrolls
// `count` rows too, by line feeds on its bottom row, so that each row that
// leaves its top shows, as it goes, what the buffer had there when it
// scrolled off. In rows of the tall sequence (TallRow):
//
//   P0  P1  P2  ...  Pk-1  S0  S1  ...  Sr-1    P: scrolled off, S: the buffer
//   [ the old view  ]                           shown at the last paint
//      ----- count rows ----->[ the new view ]  shown after this paint
//
// The terminal's top rows are first brought up to date with the rows that
// will leave first. Then each line feed brings in a blank row at the
// bottom, which is written there when it too is to leave. The rows left
// in the new view are painted after, as any change.
void Painter::ScrollIntoHistory(int count) {
  int first = image_.viewTop;  // the tall row on the terminal's top row
  int lines = rows_;
  for (int line = 0; line < std::min(count, lines); ++line) {
    PaintRow(TallRow(first + line), line);
  }
  for (int row = first + lines; row < first + count; ++row) {
    // The rows above the bottom one are not looked at until the scroll
    // below, which leaves every row blank.
    LineFeedsOnBottomRow(1);
    std::fill_n(Shown(lines - 1), screen_.columns, blankCell);
    PaintRow(TallRow(row), lines - 1);
  }
  ScrollTerminal(count);
}

// The terminal's rows are the view's, now from buffer row `top`.
void Painter::MoveView(int top) {
  if (top == image_.viewTop) return;
  std::size_t width = static_cast<std::size_t>(screen_.columns);
  std::memmove(&image_.cells[static_cast<std::size_t>(top) * width], Shown(0),
               static_cast<std::size_t>(rows_) * width * sizeof(ScreenCell));
  image_.viewTop = top;
}

// Brings the terminal's rows along with what the buffer did since the last
// paint, after which the terminal's top row shows buffer row `top`: a
// screen of another writer's output that the console covers goes to the
// history first; then the rows that left the top of the view, by the
// buffer's scrolls or by the view moving down a buffer taller than the
// terminal, scroll the terminal, when its bottom row is the view's.
void Painter::FollowScrolls(int top) {
  if (image_.viewLost) {
    image_.viewTop = top;
    image_.viewLost = false;
  }
  if (CoversForeignScreen()) ScrollTerminal(rows_);
  int count = ScrolledOffRows(screen_) + top - image_.viewTop;
  if (count > 0 && image_.rows == rows_) {
    ScrollIntoHistory(count);
    MoveView(top);
  } else if (top != image_.viewTop) {
    std::fill(image_.cells.begin(), image_.cells.end(), undefinedCell);
    image_.viewTop = top;
  }
}

// When the view ends in blank rows, one erase-below blanks them all, if
// the terminal ends where the view does.
void Painter::EraseBlankBottom() {
  if (columns_ != image_.columns || rows_ != image_.rows) return;
  int top = image_.viewTop;
  int first = rows_;  // the first of the blank lines at the bottom
  while (first > 0) {
    const ScreenCell* cells = RowCells(screen_, top + first - 1);
    bool blank = true;
    for (int c = 0; c < columns_ && blank; ++c) blank = IsBlank(cells[c]);
    if (!blank) break;
    --first;
  }
  int rowsToPaint = 0;
  for (int line = first; line < rows_; ++line) {
    const ScreenCell* wanted = RowCells(screen_, top + line);
    const ScreenCell* shown = Shown(line);
    for (int c = 0; c < columns_; ++c) {
      if (Needs(wanted[c], shown[c])) {
        ++rowsToPaint;
        break;
      }
    }
  }
  if (rowsToPaint < 2) return;
  MoveTo(first, 0);
  SetAttribute(defaultAttribute);
  AppendEraseBelow(out_);
  for (int line = first; line < rows_; ++line) {
    std::fill_n(Shown(line), columns_, blankCell);
  }
}

// Paints the cells of `wanted` that terminal row `line` does not show:
// runs of cells, the cursor moved to each (MoveTo), and a blank tail
// erased.
void Painter::PaintRow(const ScreenCell* wanted, int line) {
  ScreenCell* shown = Shown(line);
  int first = 0;
  while (first < columns_ && !Needs(wanted[first], shown[first])) ++first;
  if (first == columns_) return;
  if (IsBlankLine(shown)) {
    PaintOnBlankRow(wanted, line, first);
    return;
  }

  int tail = columns_;
  while (tail > 0 && IsBlank(wanted[tail - 1])) --tail;
  int tailNeeds = 0;
  for (int c = tail; c < columns_; ++c) {
    if (Needs(wanted[c], shown[c])) ++tailNeeds;
  }
  // Erasing reaches the terminal's right edge, past the view.
  bool eraseTail = columns_ == image_.columns && tailNeeds >= 3;
  int end = eraseTail ? tail : columns_;

  for (int column = first; column < end;) {
    if (!Needs(wanted[column], shown[column])) {
      ++column;
      continue;
    }
    MoveTo(line, column);
    column = PutRun(wanted, line, column, end);
  }
  if (eraseTail) {
    MoveTo(line, tail);
    SetAttribute(defaultAttribute);
    AppendEraseToEndOfLine(out_);
    std::fill_n(shown + tail, columns_ - tail, blankCell);
  }
}

bool Painter::IsBlankLine(const ScreenCell* shown) const {
  return std::all_of(shown, shown + columns_,
                     [](const ScreenCell& cell) { return cell == blankCell; });
}

// Paints `wanted` on terminal row `line`, which shows only blanks (a line
// feed brought it in, say), from cell `first`, the first to paint, to the
// last: the cells between are written as they are, blanks as spaces in the
// default colours, as a line-by-line program writes them, each run of
// cells in one rendition in one go. A long stretch of blanks costs a few
// bytes more than a motion over it would, and the row is written in one
// pass. A cell the layer does not know is left blank.
void Painter::PaintOnBlankRow(const ScreenCell* wanted, int line, int first) {
  ScreenCell* shown = Shown(line);
  int end = columns_;
  while (!Needs(wanted[end - 1], blankCell)) --end;
  MoveTo(line, first);
  for (int c = first; c < end; ++c) {
    shown[c] = wanted[c].defined ? wanted[c] : blankCell;
  }
  for (int c = first; c < end;) {
    SetAttribute(shown[c].attribute);
    int runEnd = c + 1;
    while (runEnd < end &&
           ShownColours(shown[runEnd].attribute) == image_.colours) {
      ++runEnd;
    }
    AppendGlyphs(shown + c, runEnd - c);
    c = runEnd;
  }
  AdvanceCursor(end - first);
}

void Painter::PlaceCursor() {
  int line;
  int column;
  if (CursorOnTerminal(screen_, image_, &line, &column)) MoveTo(line, column);
}

void Painter::EndWithDefaultRendition() {
  if (image_.coloursKnown && image_.colours != defaultAttribute) {
    SetAttribute(defaultAttribute);
  }
}

}  // namespace

bool CursorOnTerminal(const ScreenBuffer& screen, const TerminalImage& image,
                      int* row, int* column) {
  if (!screen.cursorKnown) return false;
  int line = screen.cursorRow - image.viewTop;
  if (line < 0 || line >= VisibleRows(screen, image)) return false;
  *row = line;
  *column = std::min(screen.cursorColumn, image.columns - 1);
  return true;
}

void Paint(ScreenBuffer& screen, TerminalImage& image, std::string& out) {
  if (screen.rows == 0 || image.rows == 0 || image.columns == 0) {
    screen.scrolledOff.clear();
    return;
  }
  Painter painter(screen, image, out);
  painter.FollowScrolls(ViewTop(screen, image));
  screen.scrolledOff.clear();
  painter.EraseBlankBottom();
  int rows = VisibleRows(screen, image);
  for (int line = 0; line < rows; ++line) {
    painter.PaintRow(RowCells(screen, image.viewTop + line), line);
  }
  painter.PlaceCursor();
  painter.EndWithDefaultRendition();
  image.foreignOutput = false;
  screen.changed = false;
}

}  // namespace platform::vt

#include "platform/posix/vt/renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/glyphs.h"

namespace platform::vt {

// ---------------------------------------------------------------------------
// Control sequences
// ---------------------------------------------------------------------------

namespace {

void AppendNumber(std::string& out, int value) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (length > 0) out += digits[--length];
}

// CSI, an optional count, and the final byte; a count of 1 is left out, as
// the terminal takes it by default.
void AppendCountSequence(std::string& out, int count, char final) {
  out += "\x1b[";
  if (count != 1) AppendNumber(out, count);
  out += final;
}

// The terminal numbers rows and columns from 1.
int OneBased(int zeroBased) { return zeroBased + 1; }

// Windows colour bits are blue 1, green 2, red 4; the terminal's colour
// numbers are red 1, green 2, blue 4.
int TerminalColor(int windowsColor) {
  return ((windowsColor & 1) << 2) | (windowsColor & 2) |
         ((windowsColor & 4) >> 2);
}

}  // namespace

// CUP: stands in for SetConsoleCursorPosition.
void AppendCursorPosition(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 0 || column != 0) {
    AppendNumber(out, OneBased(row));
    if (column != 0) {
      out += ';';
      AppendNumber(out, OneBased(column));
    }
  }
  out += 'H';
}

// CHA: to a column of the cursor's row.
void AppendCursorColumn(std::string& out, int column) {
  out += "\x1b[";
  if (column != 0) AppendNumber(out, OneBased(column));
  out += 'G';
}

void AppendCursorUp(std::string& out, int count) {
  AppendCountSequence(out, count, 'A');
}
void AppendCursorDown(std::string& out, int count) {
  AppendCountSequence(out, count, 'B');
}
void AppendCursorForward(std::string& out, int count) {
  AppendCountSequence(out, count, 'C');
}
void AppendCursorBack(std::string& out, int count) {
  AppendCountSequence(out, count, 'D');
}

// EL 0: blanks from the cursor to the end of its row; stands in for
// FillConsoleOutputCharacterA of spaces over a row's tail.
void AppendEraseToEndOfLine(std::string& out) { out += "\x1b[K"; }

// ED 0: blanks from the cursor to the end of the screen; stands in for the
// fills of ClearScreen.
void AppendEraseBelow(std::string& out) { out += "\x1b[J"; }

// SGR: stands in for the attribute of the cells written next. The
// start-up attribute 7 is the terminal's default colours; any other is
// reset and then its foreground and background among the 16 colours.
void AppendGraphicRendition(std::string& out, std::uint16_t attribute) {
  std::uint8_t colours = ShownColours(attribute);
  int foreground = colours & 0x0F;
  int background = colours >> 4;
  if (colours == defaultAttribute) {
    out += "\x1b[m";
    return;
  }
  out += "\x1b[0;";
  AppendNumber(out, ((foreground & 8) != 0 ? 90 : 30) +
                        TerminalColor(foreground & 7));
  out += ';';
  AppendNumber(out, ((background & 8) != 0 ? 100 : 40) +
                        TerminalColor(background & 7));
  out += 'm';
}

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
}

void ForgetImage(TerminalImage& image) {
  FillCells(image.cells, undefinedCell);
  image.cursorKnown = false;
  image.pendingWrap = false;
  image.coloursKnown = false;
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

// The tests of a cell, inlined into the painter's scans over every cell
// (this file is built for size, which would leave them calls).
[[gnu::always_inline]] inline bool LooksSame(const ScreenCell& a,
                                             const ScreenCell& b) {
  return CodePointOfCell(a.character) == CodePointOfCell(b.character) &&
         ShownColours(a.attribute) == ShownColours(b.attribute);
}

[[gnu::always_inline]] inline bool IsBlank(const ScreenCell& cell) {
  return cell.defined && CodePointOfCell(cell.character) == ' ' &&
         ShownColours(cell.attribute) == defaultAttribute;
}

// A cell to paint: the layer knows what it should show, and the terminal
// is not known to show it.
[[gnu::always_inline]] inline bool Needs(const ScreenCell& wanted,
                                         const ScreenCell& shown) {
  return wanted.defined && !(shown.defined && LooksSame(wanted, shown));
}

std::size_t GlyphLength(const ScreenCell& cell) {
  return GlyphOfCell(cell.character).length;
}

// Bytes of `value` in decimal, as AppendNumber writes it.
std::size_t DecimalLength(int value) {
  std::size_t length = 1;
  for (; value >= 10; value /= 10) ++length;
  return length;
}

// Bytes of a count sequence (CUU, CUD, CUF, CUB), of CUP and of CHA, as
// their Append functions above write them; a change there must be made
// here too, or the painter weighs motions by the wrong lengths.
std::size_t CountSequenceLength(int count) {
  return 3 + (count != 1 ? DecimalLength(count) : 0);
}
std::size_t CursorPositionLength(int row, int column) {
  if (row == 0 && column == 0) return 3;
  return 3 + DecimalLength(OneBased(row)) +
         (column != 0 ? 1 + DecimalLength(OneBased(column)) : 0);
}
std::size_t CursorColumnLength(int column) {
  return 3 + (column != 0 ? DecimalLength(OneBased(column)) : 0);
}

// One way of moving the cursor along its row or between rows.
enum class Step : std::uint8_t {
  none,
  lineFeeds,        // `count` LF
  down,             // CUD
  up,               // CUU
  toColumn,         // CHA
  carriageReturn,   // CR
  forward,          // CUF
  backspaces,       // `count` BS
  back,             // CUB
};

struct Move {
  Step step = Step::none;
  int count = 0;
  std::size_t length = 0;
};

void AppendMove(std::string& out, const Move& move) {
  switch (move.step) {
    case Step::none:
      break;
    case Step::lineFeeds:
      out.append(static_cast<std::size_t>(move.count), '\n');
      break;
    case Step::down:
      AppendCursorDown(out, move.count);
      break;
    case Step::up:
      AppendCursorUp(out, move.count);
      break;
    case Step::toColumn:
      AppendCursorColumn(out, move.count);
      break;
    case Step::carriageReturn:
      out += '\r';
      break;
    case Step::forward:
      AppendCursorForward(out, move.count);
      break;
    case Step::backspaces:
      out.append(static_cast<std::size_t>(move.count), '\b');
      break;
    case Step::back:
      AppendCursorBack(out, move.count);
      break;
  }
}

// The shortest way along a row from column `from` to `column`; of equally
// short ones, the first in the order CHA, CR, CUF or BS, CUB.
Move Horizontal(int from, int column) {
  if (column == from) return {};
  Move best{Step::toColumn, column, CursorColumnLength(column)};
  auto consider = [&best](Step step, int count, std::size_t length) {
    if (length < best.length) best = {step, count, length};
  };
  if (column == 0) consider(Step::carriageReturn, 0, 1);
  if (column > from) {
    consider(Step::forward, column - from, CountSequenceLength(column - from));
  } else {
    int back = from - column;
    if (back <= 4) {
      consider(Step::backspaces, back, static_cast<std::size_t>(back));
    }
    consider(Step::back, back, CountSequenceLength(back));
  }
  return best;
}

class Painter {
 public:
  Painter(ScreenBuffer& screen, TerminalImage& image, std::string& out)
      : screen_(screen),
        image_(image),
        out_(out),
        rows_(VisibleRows(screen, image)),
        columns_(VisibleColumns(screen, image)) {}

  void ScrollTerminal(int count);
  void EraseBlankBottom();
  void PaintRow(int row);
  void PlaceCursor();
  void EndWithDefaultRendition();

 private:
  ScreenCell* Shown(int row) {
    return &image_.cells[static_cast<std::size_t>(row * screen_.columns)];
  }
  // A cursor motion: CUP, or a relative one (after a CR when a wrap is
  // pending), and its length in bytes.
  struct Motion {
    bool relative;
    Move vertical;
    Move horizontal;
    std::size_t length;
  };
  Motion PlanMotion(int row, int column) const;
  void AppendMotion(const Motion& motion, int row, int column);
  std::size_t RewriteCost(int row, int from, int to) const;
  void MoveTo(int row, int column);
  void SetAttribute(std::uint16_t attribute);
  void PutCell(int row, int column);
  int PutRun(int row, int column, int end);

  ScreenBuffer& screen_;
  TerminalImage& image_;
  std::string& out_;
  int rows_;     // buffer rows in view, from image_.viewTop
  int columns_;  // buffer columns in view
};

// The shortest bytes that take the terminal's cursor to terminal cell
// (row, column): CUP, or motion relative to where the cursor is known to
// stand; of equally short ones, CUP, then line feeds before CUD. The
// lengths are weighed without writing any bytes.
Painter::Motion Painter::PlanMotion(int row, int column) const {
  Motion best{false, {}, {}, CursorPositionLength(row, column)};
  if (!image_.cursorKnown) return best;

  // A pending wrap is left by a carriage return first.
  std::size_t prefix = image_.pendingWrap ? 1 : 0;
  int fromColumn = image_.pendingWrap ? 0 : image_.cursorColumn;
  int down = row - image_.cursorRow;

  Move verticals[2];
  int verticalCount = 0;
  if (down == 0) {
    verticals[verticalCount++] = {};
  } else if (down > 0) {
    // LF moves down without scrolling, as the target row is on screen.
    if (down <= 4) {
      verticals[verticalCount++] = {Step::lineFeeds, down,
                                    static_cast<std::size_t>(down)};
    }
    verticals[verticalCount++] = {Step::down, down, CountSequenceLength(down)};
  } else {
    verticals[verticalCount++] = {Step::up, -down, CountSequenceLength(-down)};
  }

  for (int v = 0; v < verticalCount; ++v) {
    const Move& vertical = verticals[v];
    int from = vertical.step == Step::lineFeeds && image_.lineFeedReturns
                   ? 0
                   : fromColumn;
    Move horizontal = Horizontal(from, column);
    std::size_t length = prefix + vertical.length + horizontal.length;
    if (length < best.length) best = {true, vertical, horizontal, length};
  }
  return best;
}

void Painter::AppendMotion(const Motion& motion, int row, int column) {
  if (!motion.relative) {
    AppendCursorPosition(out_, row, column);
    return;
  }
  if (image_.pendingWrap) out_ += '\r';
  AppendMove(out_, motion.vertical);
  AppendMove(out_, motion.horizontal);
}

// The bytes that write buffer cells [from, to) of `row` again, moving the
// cursor over them; more than any motion when one of them is not known to
// be on the terminal already, or not in the rendition in force.
std::size_t Painter::RewriteCost(int row, int from, int to) const {
  const ScreenCell* wanted = RowCells(screen_, row);
  const ScreenCell* shown =
      &image_.cells[static_cast<std::size_t>(row * screen_.columns)];
  std::size_t cost = 0;
  for (int c = from; c < to; ++c) {
    if (!wanted[c].defined || Needs(wanted[c], shown[c]) ||
        !image_.coloursKnown ||
        ShownColours(wanted[c].attribute) != image_.colours) {
      return static_cast<std::size_t>(-1);
    }
    cost += GlyphLength(wanted[c]);
  }
  return cost;
}

void Painter::MoveTo(int row, int column) {
  if (image_.cursorKnown && !image_.pendingWrap && image_.cursorRow == row &&
      image_.cursorColumn == column) {
    return;
  }
  Motion motion = PlanMotion(row, column);
  if (image_.cursorKnown && !image_.pendingWrap && image_.cursorRow == row &&
      image_.cursorColumn < column &&
      RewriteCost(row + image_.viewTop, image_.cursorColumn, column) <
          motion.length) {
    for (int c = image_.cursorColumn; c < column; ++c) {
      PutCell(row + image_.viewTop, c);
    }
    return;
  }
  AppendMotion(motion, row, column);
  image_.cursorKnown = true;
  image_.pendingWrap = false;
  image_.cursorRow = row;
  image_.cursorColumn = column;
}

void Painter::SetAttribute(std::uint16_t attribute) {
  std::uint8_t colours = ShownColours(attribute);
  if (image_.coloursKnown && image_.colours == colours) return;
  AppendGraphicRendition(out_, colours);
  image_.coloursKnown = true;
  image_.colours = colours;
}

// Writes the glyph of buffer cell (row, column) where the cursor stands.
void Painter::PutCell(int row, int column) {
  const ScreenCell& cell = RowCells(screen_, row)[column];
  SetAttribute(cell.attribute);
  const Glyph& glyph = GlyphOfCell(cell.character);
  out_.append(glyph.bytes, glyph.length);
  Shown(row)[column] = cell;
  if (image_.cursorColumn + 1 >= image_.columns) {
    image_.pendingWrap = true;
  } else {
    ++image_.cursorColumn;
  }
}

// Writes the glyphs of buffer row `row` from `column`, where the cursor
// stands, for as long as the cells need painting, up to `end`; returns the
// column after the last one written. The same as PutCell cell by cell, but
// with the glyphs of a run in one rendition written in one go.
int Painter::PutRun(int row, int column, int end) {
  const ScreenCell* wanted = RowCells(screen_, row);
  ScreenCell* shown = Shown(row);
  int c = column;
  while (c < end && Needs(wanted[c], shown[c])) {
    SetAttribute(wanted[c].attribute);
    const std::uint8_t colours = image_.colours;
    // Room for the longest glyph of every cell left, cut back afterwards.
    std::size_t at = out_.size();
    out_.resize(at + static_cast<std::size_t>(end - c) * maxUtf8Length);
    char* bytes = out_.data() + at;
    do {
      const Glyph& glyph = GlyphOfCell(wanted[c].character);
      std::memcpy(bytes, glyph.bytes, maxUtf8Length);
      bytes += glyph.length;
      shown[c] = wanted[c];
      ++c;
    } while (c < end && Needs(wanted[c], shown[c]) &&
             ShownColours(wanted[c].attribute) == colours);
    out_.resize(static_cast<std::size_t>(bytes - out_.data()));
  }
  int moved = c - column;
  if (image_.cursorColumn + moved >= image_.columns) {
    // The last cell of the terminal's row: the cursor waits there.
    image_.cursorColumn = image_.columns - 1;
    image_.pendingWrap = true;
  } else {
    image_.cursorColumn += moved;
  }
  return c;
}

// The buffer scrolled up by `count` rows: the terminal scrolls too, by line
// feeds on its bottom row, and what it showed moves up with the cells.
//
//   row 0        +--------+              +--------+
//                | A      |   count LF   | B      |
//                | B      |   ------->   | C      |
//   rows-1       | C      |  (cursor on  | blank  |  <- new rows are blank
//                +--------+   this row)  +--------+
void Painter::ScrollTerminal(int count) {
  int rows = image_.rows;
  count = std::min(count, rows);
  MoveTo(rows - 1, image_.cursorKnown && !image_.pendingWrap
                       ? image_.cursorColumn
                       : 0);
  // New rows take the background in force.
  SetAttribute(defaultAttribute);
  out_.append(static_cast<std::size_t>(count), '\n');
  if (image_.lineFeedReturns) image_.cursorColumn = 0;
  std::size_t width = static_cast<std::size_t>(screen_.columns);
  std::size_t kept = static_cast<std::size_t>(rows - count) * width;
  std::copy(image_.cells.begin() + static_cast<std::ptrdiff_t>(count * width),
            image_.cells.begin() + static_cast<std::ptrdiff_t>(count * width + kept),
            image_.cells.begin());
  FillCells(image_.cells.data() + kept, image_.cells.size() - kept, blankCell);
}

// When the buffer ends in blank rows, one erase-below blanks them all, if
// the terminal ends where the view does.
void Painter::EraseBlankBottom() {
  if (columns_ != image_.columns || rows_ != image_.rows) return;
  int top = image_.viewTop;
  int first = top + rows_;
  while (first > top) {
    const ScreenCell* cells = RowCells(screen_, first - 1);
    bool blank = true;
    for (int c = 0; c < columns_ && blank; ++c) blank = IsBlank(cells[c]);
    if (!blank) break;
    --first;
  }
  int rowsToPaint = 0;
  for (int row = first; row < top + rows_; ++row) {
    const ScreenCell* wanted = RowCells(screen_, row);
    const ScreenCell* shown = Shown(row);
    for (int c = 0; c < columns_; ++c) {
      if (Needs(wanted[c], shown[c])) {
        ++rowsToPaint;
        break;
      }
    }
  }
  if (rowsToPaint < 2) return;
  MoveTo(first - top, 0);
  SetAttribute(defaultAttribute);
  AppendEraseBelow(out_);
  for (int row = first; row < top + rows_; ++row) {
    FillCells(Shown(row), static_cast<std::size_t>(columns_), blankCell);
  }
}

// Paints the cells of buffer row `row` that the terminal does not show:
// runs of cells, with the shortest motion between them (which may write a
// short stretch of right cells again), and a blank tail erased.
void Painter::PaintRow(int row) {
  const ScreenCell* wanted = RowCells(screen_, row);
  ScreenCell* shown = Shown(row);
  int line = row - image_.viewTop;
  int first = 0;
  while (first < columns_ && !Needs(wanted[first], shown[first])) ++first;
  if (first == columns_) return;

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
    column = PutRun(row, column, end);
  }
  if (eraseTail) {
    MoveTo(line, tail);
    SetAttribute(defaultAttribute);
    AppendEraseToEndOfLine(out_);
    FillCells(shown + tail, static_cast<std::size_t>(columns_ - tail), blankCell);
  }
}

void Painter::PlaceCursor() {
  int row;
  int column;
  if (CursorOnTerminal(screen_, image_, &row, &column)) MoveTo(row, column);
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
  if (screen.rows == 0 || image.rows == 0 || image.columns == 0) return;
  int top = ViewTop(screen, image);
  if (top != image.viewTop) {
    FillCells(image.cells, undefinedCell);
    image.viewTop = top;
  }
  Painter painter(screen, image, out);
  bool sameSize = image.rows == screen.rows && image.columns == screen.columns;
  if (screen.scrolledRows > 0 && sameSize) {
    painter.ScrollTerminal(screen.scrolledRows);
  }
  screen.scrolledRows = 0;
  painter.EraseBlankBottom();
  int rows = VisibleRows(screen, image);
  for (int row = top; row < top + rows; ++row) painter.PaintRow(row);
  painter.PlaceCursor();
  painter.EndWithDefaultRendition();
  screen.changed = false;
}

}  // namespace platform::vt

// The screen buffer against the Windows console calls' rules, on small
// buffers drawn as text: one character per cell, '.' for the fill.
#include "platform/posix/vt/screen_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Coord;
using platform::SmallRect;
using platform::vt::ScreenBuffer;

// Builds a buffer as wide as the first row and as tall as the row count, then writes each row's
// text at column 0 with WriteCharacters. It reads `columns` characters from every row, so each row
// must be at least as long as the first and the list must not be empty. For `letters` this gives 5
// columns by 4 rows.
ScreenBuffer Drawn(const std::vector<std::string>& rows) {
  ScreenBuffer screen;
  platform::vt::ResetScreen(screen, static_cast<int>(rows[0].size()),
                               static_cast<int>(rows.size()));
  for (int row = 0; row < screen.rows; ++row) {
    std::uint32_t written = 0;
    std::uint32_t error = 0;
    platform::vt::WriteCharacters(screen, rows[row].data(),
                                     static_cast<std::uint32_t>(screen.columns),
                                     Coord{0, static_cast<std::int16_t>(row)},
                                     &written, &error);
  }
  // Cleared so that a test's checks of `changed` see only the call under test, not the drawing of
  // the starting rows.
  screen.changed = false;
  return screen;
}

// A row of `columns` cells drawn as text, '?' for an undefined cell.
std::string RowText(const platform::vt::ScreenCell* cells, int columns) {
  std::string text;
  for (int column = 0; column < columns; ++column) {
    // Printing undefined cells as '?' keeps cells whose content is no longer known apart from the
    // '.' fill and from blanks.
    text += cells[column].defined ? static_cast<char>(cells[column].character)
                                  : '?';
  }
  return text;
}

// Reads each row through RowCells, so the drawing follows the rows as the buffer orders them, even
// after a whole scroll has turned the ring of rows.
std::vector<std::string> Drawing(const ScreenBuffer& screen) {
  std::vector<std::string> rows;
  for (int row = 0; row < screen.rows; ++row) {
    rows.push_back(RowText(platform::vt::RowCells(screen, row), screen.columns));
  }
  return rows;
}

// Every cell holds a different letter, so after any move the drawing shows exactly where each cell
// came from.
const std::vector<std::string> letters = {"abcde", "fghij", "klmno", "pqrst"};

// Rectangles are inclusive: {Left, Top, Right, Bottom}. Example: the block {1,1,2,2} holds "gh"
// over "lm". Moved to {2,0}, it covers columns 2-3 of rows 0-1. The source cells it does not
// cover, (1,1), (1,2) and (2,2), take the '.' fill, giving "f.lmj" and "k..no".
TEST(ScreenBuffer, ScrollMovesCellsAsWindowsDoes) {
  struct Case {
    const char* name;
    SmallRect scroll;
    bool clipped;
    SmallRect clip;
    Coord destination;
    std::vector<std::string> after;
  };
  // Two traced cases. In the narrower case, columns 0-3 of row 3 go to row 0, and column 4 keeps
  // 'e' and 't'. In the case cut on the left, the source shrinks to {0,0,1,0} ("ab") and the
  // destination shifts right by one to {3,2}, giving "klmab".
  const Case cases[] = {
      {"the whole buffer up one row: the top row is lost",
       {0, 1, 4, 3}, true, {0, 0, 4, 3}, {0, 0},
       {"fghij", "klmno", "pqrst", "....."}},
      {"the whole buffer up two rows, no clip",
       {0, 2, 4, 3}, false, {}, {0, 0},
       {"klmno", "pqrst", ".....", "....."}},
      {"the whole buffer up three rows: rows the move neither reaches nor "
       "leaves keep their cells",
       {0, 3, 4, 3}, true, {0, 0, 4, 3}, {0, 0},
       {"pqrst", "fghij", "klmno", "....."}},
      {"the same, a column narrower: the general move agrees",
       {0, 3, 3, 3}, true, {0, 0, 4, 3}, {0, 0},
       {"pqrse", "fghij", "klmno", "....t"}},
      {"a block moved right and up: uncovered source cells fill",
       {1, 1, 2, 2}, false, {}, {2, 0},
       {"abghe", "f.lmj", "k..no", "pqrst"}},
      {"the clip keeps cells outside it as they were",
       {0, 1, 4, 3}, true, {1, 0, 3, 3}, {0, 0},
       {"aghie", "flmnj", "kqrso", "p...t"}},
      {"a destination past the edge is cut",
       {0, 0, 1, 1}, false, {}, {4, 3},
       {"..cde", "..hij", "klmno", "pqrsa"}},
      {"a scroll rectangle cut on the left moves the destination with it",
       {-1, 0, 1, 0}, false, {}, {2, 2},
       {"..cde", "fghij", "klmab", "pqrst"}},
      {"a scroll rectangle wholly outside changes nothing",
       {6, 0, 8, 2}, false, {}, {0, 0},
       letters},
      {"a clip wholly outside changes nothing",
       {0, 1, 4, 3}, true, {7, 7, 9, 9}, {0, 0},
       letters},
      {"down one row: the bottom row is lost",
       {0, 0, 4, 2}, false, {}, {0, 1},
       {".....", "abcde", "fghij", "klmno"}},
  };
  // A fresh lettered buffer for each case, so no case sees another's moves.
  for (const Case& c : cases) {
    ScreenBuffer screen = Drawn(letters);
    std::uint32_t error = 0;
    platform::vt::CharInfo fill{'.', 7};
    // Every case expects success, including those whose source or clip lies wholly outside and
    // change nothing.
    EXPECT_TRUE(platform::vt::ScrollScreen(screen, c.scroll,
                                              c.clipped ? &c.clip : nullptr,
                                              c.destination, fill, &error))
        << c.name;
    EXPECT_EQ(Drawing(screen), c.after) << c.name;
  }
}

// What a scroll keeps for the renderer, as drawn rows.
std::vector<std::string> ScrolledOff(const ScreenBuffer& screen) {
  // Rows are read by index from 0 up to ScrolledOffRows; index 0 is the oldest row pushed off.
  std::vector<std::string> rows;
  for (int row = 0; row < platform::vt::ScrolledOffRows(screen); ++row) {
    rows.push_back(
        RowText(platform::vt::ScrolledOffRow(screen, row), screen.columns));
  }
  return rows;
}

// Only a scroll of the whole buffer up pushes rows off its top; they are
// kept, oldest first, as they were when they went, with their attributes.
TEST(ScreenBuffer, WholeScrollsKeepTheRowsTheyPushOff) {
  // One ScrollScreen call. Every call in this test is clipped to the whole buffer.
  struct Scroll {
    SmallRect source;
    Coord destination;
  };
  struct Case {
    const char* name;
    std::vector<Scroll> scrolls;
    std::vector<std::string> scrolledOff;
  };
  // Only scrolls that take the full width and the full height up to row 0 push rows off. Scrolling
  // up three rows keeps three rows, although the scroll test shows "fghij" and "klmno" still
  // visible afterwards.
  const Case cases[] = {
      {"up one row, twice", {{{0, 1, 4, 3}, {0, 0}}, {{0, 1, 4, 3}, {0, 0}}},
       {"abcde", "fghij"}},
      {"up three rows at once", {{{0, 3, 4, 3}, {0, 0}}},
       {"abcde", "fghij", "klmno"}},
      {"a narrower part of the buffer", {{{1, 1, 3, 3}, {1, 0}}}, {}},
      {"a shorter part of the buffer", {{{0, 1, 4, 2}, {0, 0}}}, {}},
      {"down one row", {{{0, 0, 4, 2}, {0, 1}}}, {}},
      {"the whole buffer moved right", {{{0, 1, 4, 3}, {1, 0}}}, {}},
  };
  for (const Case& c : cases) {
    ScreenBuffer screen = Drawn(letters);
    std::uint32_t error = 0;
    SmallRect whole{0, 0, 4, 3};
    for (const Scroll& scroll : c.scrolls) {
      platform::vt::ScrollScreen(screen, scroll.source, &whole,
                                 scroll.destination, platform::vt::CharInfo{'.', 7},
                                 &error);
    }
    // Every case moves cells, so `changed` is set even when nothing is kept as scrolled off.
    EXPECT_TRUE(screen.changed) << c.name;
    EXPECT_EQ(ScrolledOff(screen), c.scrolledOff) << c.name;
  }

  // A row changed after an earlier scroll goes as it is when it leaves,
  // attributes and all.
  ScreenBuffer screen = Drawn(letters);
  // After the first scroll, row 0 is "fghij". The writes below make it "fXYij" with attribute 0x1E
  // on column 2. The second scroll then pushes it off as it is at that moment.
  std::uint32_t written = 0;
  std::uint32_t error = 0;
  SmallRect whole{0, 0, 4, 3};
  SmallRect up{0, 1, 4, 3};
  platform::vt::ScrollScreen(screen, up, &whole, Coord{0, 0},
                             platform::vt::CharInfo{'.', 7}, &error);
  platform::vt::WriteCharacters(screen, "XY", 2, Coord{1, 0}, &written, &error);
  platform::vt::FillAttributes(screen, 0x1E, 1, Coord{2, 0}, &written, &error);
  platform::vt::ScrollScreen(screen, up, &whole, Coord{0, 0},
                             platform::vt::CharInfo{'.', 7}, &error);
  EXPECT_EQ(ScrolledOff(screen), (std::vector<std::string>{"abcde", "fXYij"}));
  EXPECT_EQ(platform::vt::ScrolledOffRow(screen, 1)[2].attribute, 0x1E);
  // Column 3 was never refilled, so it keeps the attribute 7 that its cell had when it was drawn.
  EXPECT_EQ(platform::vt::ScrolledOffRow(screen, 1)[3].attribute, 7);

  // What another writer wrote is no longer known, nor what scrolled off.
  platform::vt::ForgetScreen(screen);
  // ForgetScreen clears the kept rows as well as the cells.
  EXPECT_EQ(platform::vt::ScrolledOffRows(screen), 0);
}

// After ForgetScreen every cell is undefined, except the "XY" written afterwards. A whole scroll
// moves undefined cells as undefined and brings in a '.' row at the bottom.
TEST(ScreenBuffer, UndefinedCellsMoveOnlyWithAWholeScroll) {
  ScreenBuffer screen = Drawn(letters);
  platform::vt::ForgetScreen(screen);
  std::uint32_t written = 0;
  std::uint32_t error = 0;
  platform::vt::WriteCharacters(screen, "XY", 2, Coord{0, 3}, &written,
                                   &error);
  platform::vt::CharInfo fill{'.', 7};
  SmallRect whole{0, 0, 4, 3};
  platform::vt::ScrollScreen(screen, SmallRect{0, 1, 4, 3}, &whole,
                                Coord{0, 0}, fill, &error);
  EXPECT_EQ(Drawing(screen),
            (std::vector<std::string>{"?????", "?????", "XY???", "....."}));
  // Moved by a partial scroll, what another writer left becomes blank.
  platform::vt::ScrollScreen(screen, SmallRect{0, 0, 1, 0}, &whole,
                                Coord{3, 0}, fill, &error);
  // The source {0,0,1,0} held two undefined cells. At their destination, columns 3-4, they become
  // blanks. The source columns 0-1 take the '.' fill, and column 2, which the move neither leaves
  // nor reaches, stays undefined.
  EXPECT_EQ(Drawing(screen)[0], "..?  ");
}

// FillCharacters writes `length` cells in row order from `first`, running past row ends and
// stopping at the buffer's last cell. Example: from {3,3}, a length of 10 reaches only columns 3-4
// of the last row, so `written` is 2. A first cell outside the buffer fails and writes nothing.
TEST(ScreenBuffer, RunsOfCellsWrapAndStopAtTheEndOfTheBuffer) {
  struct Case {
    const char* name;
    Coord first;
    std::uint32_t length;
    bool ok;
    std::uint32_t written;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"within a row", {1, 0}, 3, true, 3, {"a***e", "fghij", "klmno", "pqrst"}},
      {"over the end of a row", {3, 1}, 4, true, 4,
       {"abcde", "fgh**", "**mno", "pqrst"}},
      {"cut at the end of the buffer", {3, 3}, 10, true, 2,
       {"abcde", "fghij", "klmno", "pqr**"}},
      {"a first cell past the right edge fails", {5, 0}, 1, false, 0, letters},
      {"a first cell below the buffer fails", {0, 4}, 1, false, 0, letters},
      {"a negative first cell fails", {-1, 0}, 1, false, 0, letters},
  };
  for (const Case& c : cases) {
    ScreenBuffer screen = Drawn(letters);
    // Starts at 99 so that a failing call is seen to set `written` to 0, not merely leave it
    // alone.
    std::uint32_t written = 99;
    std::uint32_t error = 0;
    bool ok = platform::vt::FillCharacters(screen, '*', c.length, c.first,
                                              &written, &error);
    // Cutting at the end of the buffer is still a success; only a bad first cell fails.
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(written, c.written) << c.name;
    if (!c.ok) {
      EXPECT_EQ(error, platform::ERROR_INVALID_PARAMETER) << c.name;
    }
    EXPECT_EQ(Drawing(screen), c.after) << c.name;
  }
}

// A rectangle of byte cells (WriteCellRectangle) lands where it is asked, cut
// to the buffer and to the cells given, a cut on the left or top taking
// the cells from further in; the region tells what was written. Also after
// the ring of rows has turned.
TEST(ScreenBuffer, CellRectanglesAreCutToTheBufferAndTheirCells) {
  // The cells given: 3 columns by 2 rows, "123" over "456".
  const platform::vt::CharInfo cells[] = {{'1', 0x1E}, {'2', 0x1E},
                                          {'3', 0x1E}, {'4', 0x1E},
                                          {'5', 0x1E}, {'6', 0x1E}};
  // `region` is what the call is asked to write, and `written` is the region the call reports
  // back. `first` picks the starting cell within the 3 x 2 cells given.
  struct Case {
    const char* name;
    SmallRect region;
    Coord first;  // in the cells given
    SmallRect written;
    std::vector<std::string> after;
  };
  // In the case cut on the left and top, column -1 and row -1 are lost, so the starting cell moves
  // from {0,0} to {1,1} and "56" lands at row 0, columns 0-1. In the case wholly outside, the
  // region comes back with Right below Left, meaning nothing was written.
  const Case cases[] = {
      {"whole", {1, 1, 3, 2}, {0, 0}, {1, 1, 3, 2},
       {"abcde", "f123j", "k456o", "pqrst"}},
      {"cut to the cells given", {3, 2, 4, 3}, {1, 1}, {3, 2, 4, 2},
       {"abcde", "fghij", "klm56", "pqrst"}},
      {"cut at the right and bottom edges", {3, 3, 7, 9}, {0, 0}, {3, 3, 4, 3},
       {"abcde", "fghij", "klmno", "pqr12"}},
      {"cut at the left and top edges", {-1, -1, 1, 0}, {0, 0}, {0, 0, 1, 0},
       {"56cde", "fghij", "klmno", "pqrst"}},
      {"all outside", {5, 0, 6, 1}, {0, 0}, {5, 0, 4, -1}, letters},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenBuffer screen = Drawn(letters);
    SmallRect region = c.region;
    std::uint32_t error = 0;
    // Coord{3,2} gives the size of `cells`: 3 columns by 2 rows.
    EXPECT_TRUE(platform::vt::WriteCellRectangle(screen, cells, Coord{3, 2},
                                                 c.first, &region, &error));
    EXPECT_EQ(Drawing(screen), c.after);
    EXPECT_EQ((std::vector<int>{region.Left, region.Top, region.Right, region.Bottom}),
              (std::vector<int>{c.written.Left, c.written.Top, c.written.Right,
                                c.written.Bottom}));
    // The buffer counts as changed exactly when the returned region is not empty.
    EXPECT_EQ(screen.changed, c.written.Right >= c.written.Left);
    if (c.written.Right >= c.written.Left) {
      // The first cell written carries the attribute from the cells given, not the buffer's.
      EXPECT_EQ(platform::vt::RowCells(screen, c.written.Top)[c.written.Left].attribute,
                0x1E);
    }
  }

  // After a whole scroll the ring has turned: row 3 is the new blank row.
  ScreenBuffer screen = Drawn(letters);
  std::uint32_t error = 0;
  SmallRect whole{0, 0, 4, 3};
  // This whole scroll up turns the ring. Row 3, written next, must land on the blank bottom row
  // that is shown, which the drawing below checks.
  platform::vt::ScrollScreen(screen, SmallRect{0, 1, 4, 3}, &whole, Coord{0, 0},
                             platform::vt::CharInfo{'.', 7}, &error);
  SmallRect region{1, 3, 2, 3};
  EXPECT_TRUE(platform::vt::WriteCellRectangle(screen, cells, Coord{3, 2},
                                               Coord{0, 0}, &region, &error));
  EXPECT_EQ(Drawing(screen),
            (std::vector<std::string>{"fghij", "klmno", "pqrst", ".12.."}));
}

// UTF-16 cells (WriteConsoleOutputW) are kept as the bytes that show them:
// a control as its glyph's byte, never as the control.
TEST(ScreenBuffer, WideCellsAreKeptAsTheBytesThatShowThem) {
  // Six cells go into a 6-column row. The region asks for columns 0-9 and is cut at the right
  // edge.
  const platform::WideCharInfo cells[] = {
      {u'\x1b', 0x1E}, {u'\x9b', 0x1E}, {u'A', 0x1E}, {u'\xf1', 0x1E},
      {u'\x4e2d', 0x1E}, {u'\x20ac', 0x1E}};
  ScreenBuffer screen = Drawn({"abcdef", "ghijkl"});
  SmallRect region{0, 1, 9, 1};
  std::uint32_t error = 0;
  EXPECT_TRUE(platform::vt::WriteWideCellRectangle(screen, cells, Coord{6, 1},
                                                   Coord{0, 0}, &region, &error));
  EXPECT_EQ(Drawing(screen),
            (std::vector<std::string>{"abcdef", "\x1b\x81" "A\xf1?\x80"}));
  // The region reports column 5 as the last written, the buffer's right edge, not the 9 asked for.
  EXPECT_EQ(region.Right, 5);
  EXPECT_EQ(platform::vt::RowCells(screen, 1)[3].attribute, 0x1E);
  EXPECT_TRUE(screen.changed);
}

// The rows scrolled off at each scroll the console's own output announces.
const ScreenBuffer* announcedOn = nullptr;
// The callback takes no arguments, so it finds the buffer through `announcedOn` and keeps its
// findings here. `announcedOn` must be set before each write.
std::vector<int> rowsOffWhenAnnounced;

void NoteScrollAnnounced() {
  rowsOffWhenAnnounced.push_back(platform::vt::ScrolledOffRows(*announcedOn));
}

// The console's own output (WriteConsoleW) on the lettered 5 x 4 buffer:
// where its characters land, where the cursor ends, and which rows a line
// feed on the bottom row pushes off the top, oldest first.
TEST(ScreenBuffer, ProcessedTextMovesAndScrollsAsTheConsoleDoes) {
  // The expected drawing, cursor and kept rows after WriteProcessedText, starting from the
  // lettered buffer with every cell in attribute 0x1E.
  struct Case {
    const char* name;
    Coord cursor;  // before; {-1, -1}: not known
    std::u16string text;
    std::vector<std::string> after;
    Coord cursorAfter;
    std::vector<std::string> scrolledOff;
  };
  // TAB from column 1 blanks columns 1-4. Column 8 lies past the 5-column row, so X goes to {0,1}.
  // In the five-line-feed case, each LF on the bottom row pushes one row off: "abcde", "fghij",
  // "klmno", then "1qrst" and "2    " as written.
  const Case cases[] = {
      {"characters from the cursor on", {1, 1}, u"XY",
       {"abcde", "fXYij", "klmno", "pqrst"}, {3, 1}, {}},
      {"from the last column on to the next row", {3, 0}, u"XYZ",
       {"abcXY", "Zghij", "klmno", "pqrst"}, {1, 1}, {}},
      {"CR to the first column", {3, 2}, u"\rX",
       {"abcde", "fghij", "Xlmno", "pqrst"}, {1, 2}, {}},
      {"LF to the first column of the next row", {3, 0}, u"\nX",
       {"abcde", "Xghij", "klmno", "pqrst"}, {1, 1}, {}},
      {"BS one column left, never past the first", {1, 0}, u"\b\bX",
       {"Xbcde", "fghij", "klmno", "pqrst"}, {1, 0}, {}},
      {"BEL does nothing", {0, 0}, u"\aX",
       {"Xbcde", "fghij", "klmno", "pqrst"}, {1, 0}, {}},
      {"TAB blanks to the next multiple of 8, here the next row", {1, 0},
       u"\tX", {"a    ", "Xghij", "klmno", "pqrst"}, {1, 1}, {}},
      {"other controls show as their glyphs' bytes", {0, 3},
       u"\x1b\x9b\x7f\x01", {"abcde", "fghij", "klmno", "\x1b\x81\x7f\x01t"},
       {4, 3}, {}},
      {"LF on the bottom row: the top row goes, a blank row comes", {2, 3},
       u"\nX", {"fghij", "klmno", "pqrst", "X    "}, {1, 3}, {"abcde"}},
      {"a character in the bottom-right cell scrolls at once", {4, 3}, u"X",
       {"fghij", "klmno", "pqrsX", "     "}, {0, 3}, {"abcde"}},
      {"more line feeds than rows: each row goes once, in order", {0, 3},
       u"1\n2\n3\n4\n5\n", {"3    ", "4    ", "5    ", "     "}, {0, 3},
       {"abcde", "fghij", "klmno", "1qrst", "2    "}},
      {"an unknown cursor is taken as the top-left cell", {-1, -1}, u"X",
       {"Xbcde", "fghij", "klmno", "pqrst"}, {1, 0}, {}},
      {"nothing written changes nothing", {2, 2}, u"",
       {"abcde", "fghij", "klmno", "pqrst"}, {2, 2}, {}},
  };
  // A fresh buffer per case, with the case name traced on every failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenBuffer screen = Drawn(letters);
    // Cells in another attribute: what the text writes takes the buffer's.
    std::uint32_t written = 0;
    std::uint32_t error = 0;
    // 20 cells cover the whole 5 x 4 buffer. Every starting cell is 0x1E, so cells the text writes
    // or brings in can be told apart by attribute.
    platform::vt::FillAttributes(screen, 0x1E, 20, Coord{0, 0}, &written, &error);
    // Cleared after FillAttributes and again after the cursor is set, so the check on `changed`
    // below reflects only the text written.
    screen.changed = false;
    if (c.cursor.X >= 0) {
      platform::vt::SetCursor(screen, c.cursor, &error);
    } else {
      // Left unknown so the write has to take the top-left cell as the cursor.
      screen.cursorKnown = false;
    }
    screen.changed = false;
    announcedOn = &screen;
    rowsOffWhenAnnounced.clear();
    ASSERT_TRUE(platform::vt::WriteProcessedText(
        screen, c.text.data(), static_cast<std::uint32_t>(c.text.size()),
        NoteScrollAnnounced, &written));
    // The count includes control characters, so every character in the text counts as written.
    EXPECT_EQ(written, c.text.size());
    EXPECT_EQ(Drawing(screen), c.after);
    EXPECT_EQ(screen.cursorColumn, c.cursorAfter.X);
    EXPECT_EQ(screen.cursorRow, c.cursorAfter.Y);
    EXPECT_TRUE(screen.cursorKnown);
    EXPECT_EQ(ScrolledOff(screen), c.scrolledOff);
    // Each scroll announced once, before it pushed its row off.
    std::vector<int> announced;
    // If each scroll is announced before its row goes, the i-th announcement sees i rows already
    // off: 0, 1, ..., n-1.
    for (int i = 0; i < static_cast<int>(c.scrolledOff.size()); ++i) {
      announced.push_back(i);
    }
    EXPECT_EQ(rowsOffWhenAnnounced, announced);
    // Even text made only of controls, such as "\rX", writes something. Only the empty text leaves
    // the buffer unchanged.
    EXPECT_EQ(screen.changed, !c.text.empty());
    // Written cells and the rows brought in: the buffer's attribute.
    for (int row = 0; row < screen.rows; ++row) {
      for (int column = 0; column < screen.columns; ++column) {
        char shown = c.after[row][column];
        // A cell is kept when its row came up from the letters and it still shows that row's
        // letter. Example: after one row is pushed off, row 0 shows "fghij", which is letters[1],
        // so it keeps 0x1E. Every other cell must carry the buffer's attribute.
        bool kept = row < 4 - static_cast<int>(c.scrolledOff.size()) &&
                    shown == letters[row + c.scrolledOff.size()][column];
        EXPECT_EQ(platform::vt::RowCells(screen, row)[column].attribute,
                  kept ? 0x1E : platform::vt::defaultAttribute)
            << "cell " << column << ", " << row;
      }
    }
  }
}

// A one-row buffer: every line feed pushes its only row off.
TEST(ScreenBuffer, ProcessedTextOnASingleRow) {
  // Trace: X lands at column 1 ("aXc"). LF pushes that only row off and brings a blank row, with
  // the cursor at column 0. "YZ" then fills columns 0-1 and leaves the cursor at column 2.
  ScreenBuffer screen = Drawn({"abc"});
  std::uint32_t error = 0;
  std::uint32_t written = 0;
  platform::vt::SetCursor(screen, Coord{1, 0}, &error);
  const std::u16string text = u"X\nYZ";
  // A null callback is accepted: the scrolls happen with no announcement.
  platform::vt::WriteProcessedText(screen, text.data(), 4, nullptr, &written);
  EXPECT_EQ(Drawing(screen), (std::vector<std::string>{"YZ "}));
  EXPECT_EQ(ScrolledOff(screen), (std::vector<std::string>{"aXc"}));
  EXPECT_EQ(screen.cursorColumn, 2);
}

// The window is the whole buffer: only a request for it succeeds.
TEST(ScreenBuffer, TheWindowIsTheWholeBuffer) {
  // When `absolute` is true, `window` gives the edges themselves. When it is false, it gives a
  // change to each edge. Only the whole buffer, or no change at all, succeeds.
  struct Case {
    const char* name;
    bool absolute;
    SmallRect window;
    bool ok;
  };
  const Case cases[] = {
      {"the whole buffer", true, {0, 0, 4, 3}, true},
      {"no change to any edge", false, {0, 0, 0, 0}, true},
      {"a window one row down", true, {0, 1, 4, 4}, false},
      {"a smaller window", true, {0, 0, 4, 2}, false},
      {"the bottom edge one row up", false, {0, 0, 0, -1}, false},
      {"both edges one row down", false, {0, 1, 0, 1}, false},
  };
  // One buffer serves every request. The check at the end shows that neither accepted nor refused
  // requests touch any cell.
  ScreenBuffer screen = Drawn(letters);
  for (const Case& c : cases) {
    std::uint32_t error = 0;
    EXPECT_EQ(platform::vt::SetWindow(screen, c.absolute, c.window, &error), c.ok)
        << c.name;
    EXPECT_EQ(error, c.ok ? 0u : platform::ERROR_INVALID_PARAMETER) << c.name;
  }
  EXPECT_EQ(Drawing(screen), letters);
}

// Writing or filling attributes leaves the characters alone. The two attributes written from {4,0}
// run on to {0,1}, and the fill of 3 from {0,2} covers columns 0-2.
TEST(ScreenBuffer, AttributesAndCharactersAreSeparate) {
  ScreenBuffer screen = Drawn(letters);
  std::uint32_t written = 0;
  std::uint32_t error = 0;
  const std::uint16_t attributes[] = {0x1E, 0x70};
  ASSERT_TRUE(platform::vt::WriteAttributes(screen, attributes, 2,
                                               Coord{4, 0}, &written, &error));
  EXPECT_EQ(written, 2u);
  ASSERT_TRUE(platform::vt::FillAttributes(screen, 0x4F, 3, Coord{0, 2},
                                              &written, &error));
  EXPECT_EQ(Drawing(screen), letters);
  EXPECT_EQ(platform::vt::RowCells(screen, 0)[4].attribute, 0x1E);
  EXPECT_EQ(platform::vt::RowCells(screen, 1)[0].attribute, 0x70);
  // The cell after the run keeps its drawn attribute 7, so the write stopped after 2 cells.
  EXPECT_EQ(platform::vt::RowCells(screen, 1)[1].attribute, 7);
  EXPECT_EQ(platform::vt::RowCells(screen, 2)[2].attribute, 0x4F);
  EXPECT_EQ(platform::vt::RowCells(screen, 2)[3].attribute, 7);
}

// The bottom-right cell is accepted. Each coordinate one step outside is refused with
// ERROR_INVALID_PARAMETER.
TEST(ScreenBuffer, CursorStaysInsideTheBuffer) {
  ScreenBuffer screen = Drawn(letters);
  std::uint32_t error = 0;
  EXPECT_TRUE(platform::vt::SetCursor(screen, Coord{4, 3}, &error));
  EXPECT_EQ(screen.cursorColumn, 4);
  EXPECT_EQ(screen.cursorRow, 3);
  EXPECT_TRUE(screen.cursorKnown);
  for (Coord outside : {Coord{5, 0}, Coord{0, 4}, Coord{-1, 0}, Coord{0, -1}}) {
    EXPECT_FALSE(platform::vt::SetCursor(screen, outside, &error));
    EXPECT_EQ(error, platform::ERROR_INVALID_PARAMETER);
  }
  // Refused requests leave the cursor where the last accepted one put it.
  EXPECT_EQ(screen.cursorColumn, 4);
  EXPECT_EQ(screen.cursorRow, 3);
}

}  // namespace

// The console in memory that the window writer's tests compare writers on
// (tests/support/console_model.h): the rules of the Windows calls it
// keeps, each shown on a small buffer whose rows start "aaaa", "bbbb", ...
#include "tests/support/console_model.h"

#include <gtest/gtest.h>

#include "tests/support/byte_writer.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::Coord;
using platform::SmallRect;
using platform::WideCharInfo;
using support::ConsoleModel;

// A buffer of 4 x 4 cells, row r all the letter 'a' + r.
ConsoleModel Lettered() {
  // Columns come first, then rows, as At(column, row) takes them; each caller gets its own copy,
  // so no table case sees another's writes.
  ConsoleModel console(4, 4);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      console.At(column, row).character = static_cast<std::uint8_t>('a' + row);
    }
  }
  return console;
}

// Unlike RowText, which drops trailing blanks, this keeps every column, so each expected row is
// exactly as wide as the buffer.
std::vector<std::string> Rows(const ConsoleModel& console) {
  std::vector<std::string> rows;
  for (int row = 0; row < console.rows; ++row) {
    std::string text;
    for (int column = 0; column < console.columns; ++column) {
      text += static_cast<char>(console.At(column, row).character);
    }
    rows.push_back(text);
  }
  return rows;
}

// WriteConsoleOutputW's rectangle: cut to the buffer and to what its
// source holds, the rectangle written reported.
TEST(ConsoleModel, WritesARectangleCutToTheBufferAndItsSource) {
  // One case: a call that makes the write and checks the rectangle reported, returning false on
  // any mismatch, then the four rows expected after it.
  struct Row {
    const char* name;
    std::function<bool(ConsoleModel&)> call;  // the call's result
    std::vector<std::string> rows;
  };
  const Row rows[] = {
      {"a rectangle cut on its left and top skips as many source cells",
       [](ConsoleModel& c) {
         const WideCharInfo cells[] = {{u'1', 7}, {u'2', 7}, {u'3', 7},
                                       {u'4', 7}, {u'5', 7}, {u'6', 7}};
         // Trace: the rectangle starts one column and one row outside the buffer, so it is cut to
         // (0,0)-(1,0); the 3 x 2 source skips its first row and column too, so cell {1,1} ('5')
         // and then '6' are written.
         SmallRect region{-1, -1, 1, 0};
         return c.WriteConsoleOutputW(cells, Coord{3, 2}, Coord{0, 0}, &region) &&
                region.Left == 0 && region.Top == 0 && region.Right == 1 &&
                region.Bottom == 0;
       },
       {"56aa", "bbbb", "cccc", "dddd"}},
      {"a rectangle is cut to the buffer and to its source",
       [](ConsoleModel& c) {
         const WideCharInfo cells[] = {{u'1', 7}, {u'2', 7}, {u'3', 7}, {u'4', 7}};
         // The buffer ends at column and row 3, and a 2 x 2 source placed at (2,2) also reaches
         // only (3,3), so both cuts give Right 3 and Bottom 3.
         SmallRect region{2, 2, 9, 9};
         return c.WriteConsoleOutputW(cells, Coord{2, 2}, Coord{0, 0}, &region) &&
                region.Right == 3 && region.Bottom == 3;
       },
       {"aaaa", "bbbb", "cc12", "dd34"}},
      {"a rectangle outside the buffer writes nothing",
       [](ConsoleModel& c) {
         const WideCharInfo cells[] = {{u'1', 7}};
         // Column 4 is one past the last; the call still succeeds, but the rectangle reported has
         // Right below Left, so nothing was written.
         SmallRect region{4, 0, 4, 0};
         return c.WriteConsoleOutputW(cells, Coord{1, 1}, Coord{0, 0}, &region) &&
                region.Right < region.Left;
       },
       {"aaaa", "bbbb", "cccc", "dddd"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh buffer for each case, so no expectation depends on the order of the table.
    ConsoleModel console = Lettered();
    EXPECT_TRUE(row.call(console));
    EXPECT_EQ(Rows(console), row.rows);
  }
}

TEST(ConsoleModel, TheCursorStaysInTheBufferAndTheWindowFollowsIt) {
  // 10 columns and 20 rows, with a window on rows 0 to 4.
  ConsoleModel console(10, 20);
  console.SetWindow(SmallRect{0, 0, 9, 4});
  // Columns run 0 to 9 and rows start at 0, so both positions fail and leave the cursor where it
  // was.
  EXPECT_FALSE(console.SetConsoleCursorPosition(Coord{10, 0}));
  EXPECT_FALSE(console.SetConsoleCursorPosition(Coord{0, -1}));
  EXPECT_EQ(console.cursor.X, 0);
  EXPECT_EQ(console.cursor.Y, 0);
  // Row 12 is below the window, so the window keeps its 5 rows and moves just far enough for its
  // bottom row to be the cursor's: rows 8 to 12.
  EXPECT_TRUE(console.SetConsoleCursorPosition(Coord{3, 12}));
  EXPECT_EQ(console.window.Top, 8);
  EXPECT_EQ(console.window.Bottom, 12);
  EXPECT_TRUE(console.SetConsoleCursorPosition(Coord{3, 10}));
  EXPECT_EQ(console.window.Top, 8) << "a cursor in the window moves nothing";
}

// A buffer of 4 columns and `rows` rows, row r all the letter 'a' + r, the
// window `windowTop` to `windowBottom`.
ConsoleModel LetteredTall(int rows, int windowTop, int windowBottom) {
  ConsoleModel console(4, rows);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < 4; ++column) {
      console.At(column, row).character = static_cast<std::uint8_t>('a' + row);
    }
  }
  // The window always spans all 4 columns; only its rows change.
  console.SetWindow(SmallRect{0, static_cast<std::int16_t>(windowTop), 3,
                              static_cast<std::int16_t>(windowBottom)});
  return console;
}

// The console's own output (WriteConsoleW) on a buffer of 4 x 6 cells:
// where the characters land, the cursor, the window that follows it, and
// the rows the buffer drops off its top, oldest first.
TEST(ConsoleModel, WritesItsOwnOutputAtTheCursorAndFollowsIt) {
  // One case of WriteConsoleW: the window is 3 rows tall before and after, and dropped holds the
  // text of the rows pushed off the buffer's top.
  struct Row {
    const char* name;
    int windowTop;  // the window: 3 rows from here
    Coord cursor;
    std::u16string text;
    std::vector<std::string> rows;
    Coord cursorAfter;
    int windowTopAfter;
    std::vector<std::string> dropped;
  };
  // In this output a line feed also returns to the first column ("\nx" from {2,2} puts x at column
  // 0); a tab from column 1 runs to column 8, past the 4-column row, so the rest of row 0 is
  // blanked and x starts the next row; eight lines from row 0 on six rows drop the first two.
  const Row rows[] = {
      {"characters from the cursor on, on into the next row", 0, {2, 1},
       u"xyz", {"aaaa", "bbxy", "zccc", "dddd", "eeee", "ffff"}, {1, 2}, 0, {}},
      {"CR, BS (not past the first column), BEL", 0, {2, 0}, u"\rx\b\by\a",
       {"yaaa", "bbbb", "cccc", "dddd", "eeee", "ffff"}, {1, 0}, 0, {}},
      {"TAB: blanks to the next multiple of 8, here the next row", 0, {1, 0},
       u"\tx", {"a", "xbbb", "cccc", "dddd", "eeee", "ffff"}, {1, 1}, 0, {}},
      {"a line feed on the window's bottom row, rows below: the window moves "
       "down one row",
       0, {2, 2}, u"\nx", {"aaaa", "bbbb", "cccc", "xddd", "eeee", "ffff"},
       {1, 3}, 1, {}},
      {"wrapping from the window's bottom-right cell moves the window too", 0,
       {3, 2}, u"xy", {"aaaa", "bbbb", "cccx", "yddd", "eeee", "ffff"}, {1, 3},
       1, {}},
      {"a line feed on the buffer's last row: the buffer moves up one row", 3,
       {2, 5}, u"x\ny", {"bbbb", "cccc", "dddd", "eeee", "ffxf", "y"}, {1, 5}, 3,
       {"aaaa"}},
      {"more line feeds than rows: each row dropped once, in order", 0, {0, 0},
       u"1\n2\n3\n4\n5\n6\n7\n8",
       {"3ccc", "4ddd", "5eee", "6fff", "7", "8"}, {1, 5}, 3,
       {"1aaa", "2bbb"}},
      {"a cursor below the window: the window comes down to it", 0, {0, 4},
       u"x", {"aaaa", "bbbb", "cccc", "dddd", "xeee", "ffff"}, {1, 4}, 2, {}},
      {"a cursor above the window: the window goes up to it", 3, {0, 1}, u"x",
       {"aaaa", "xbbb", "cccc", "dddd", "eeee", "ffff"}, {1, 1}, 1, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConsoleModel console = LetteredTall(6, row.windowTop, row.windowTop + 2);
    // An attribute unlike the 7 the cells start with, so the checks below can tell written and
    // brought-in cells from untouched ones.
    console.attributes = 0x1E;
    console.cursor = row.cursor;
    std::uint32_t written = 0;
    EXPECT_TRUE(console.WriteConsoleW(row.text.data(),
                                      static_cast<std::uint32_t>(row.text.size()),
                                      &written));
    // Every UTF-16 unit counts as written, control characters included.
    EXPECT_EQ(written, row.text.size());
    std::vector<std::string> texts;
    // RowText drops trailing blanks, hence rows such as "a" and "y" in the table.
    for (int r = 0; r < console.rows; ++r) texts.push_back(console.RowText(r));
    EXPECT_EQ(texts, row.rows);
    EXPECT_EQ(console.cursor.X, row.cursorAfter.X);
    EXPECT_EQ(console.cursor.Y, row.cursorAfter.Y);
    EXPECT_EQ(console.window.Top, row.windowTopAfter);
    EXPECT_EQ(console.window.Bottom, row.windowTopAfter + 2);
    // Oldest first: the case with more line feeds than rows expects "1aaa" before "2bbb".
    EXPECT_EQ(console.ScrolledOffText(), row.dropped);
  }

  // What it writes, and the rows it brings in, take the buffer's attribute;
  // a row dropped keeps its cells as they were.
  ConsoleModel console = LetteredTall(3, 0, 2);
  console.attributes = 0x1E;
  console.cursor = Coord{3, 2};
  std::uint32_t written = 0;
  const std::u16string text = u"\xf1";
  console.WriteConsoleW(text.data(), 1, &written);
  EXPECT_EQ(console.At(3, 1).attribute, 0x1E);
  EXPECT_EQ(console.At(3, 1).wide, u'\xf1');
  EXPECT_EQ(console.At(0, 2).attribute, 0x1E);
  EXPECT_EQ(console.At(0, 1).attribute, 7);
  ASSERT_EQ(console.scrolledOff.size(), 1u);
  EXPECT_EQ(console.scrolledOff[0][0].character, 'a');
  // The model counts each of its calls by name.
  EXPECT_EQ(console.calls["WriteConsoleW"], 1);
}

TEST(ConsoleModel, MovesTheWindowOnlyInsideTheBuffer) {
  // When absolute, window holds the new edges; otherwise each field is added to the current edge,
  // so {0,-5,0,-5} moves rows 5 to 9 up to 0 to 4, while {0,-6,0,-6} would reach row -1 and fails;
  // a failing call leaves the window as it was.
  struct Row {
    const char* name;
    bool absolute;
    SmallRect window;
    bool ok;
    SmallRect after;
  };
  // The buffer 10 x 20, the window (0,5)-(9,9) before each.
  const Row rows[] = {
      {"to given cells", true, {0, 15, 9, 19}, true, {0, 15, 9, 19}},
      {"a smaller window", true, {2, 0, 5, 1}, true, {2, 0, 5, 1}},
      {"by a change to each edge", false, {0, -5, 0, -5}, true, {0, 0, 9, 4}},
      {"past the buffer's bottom", true, {0, 16, 9, 20}, false, {0, 5, 9, 9}},
      {"past its top by a change", false, {0, -6, 0, -6}, false, {0, 5, 9, 9}},
      {"past its right edge", true, {1, 5, 10, 9}, false, {0, 5, 9, 9}},
      {"edges the wrong way round", true, {0, 9, 9, 5}, false, {0, 5, 9, 9}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConsoleModel console(10, 20);
    console.SetWindow(SmallRect{0, 5, 9, 9});
    // Each failure reports ERROR_INVALID_PARAMETER in lastError.
    EXPECT_EQ(console.SetConsoleWindowInfo(row.absolute, &row.window), row.ok);
    if (!row.ok) {
      EXPECT_EQ(console.lastError, platform::ERROR_INVALID_PARAMETER);
    }
    // Compared as vectors so a mismatch prints all four edges at once.
    EXPECT_EQ((std::vector<int>{console.window.Left, console.window.Top,
                                console.window.Right, console.window.Bottom}),
              (std::vector<int>{row.after.Left, row.after.Top, row.after.Right,
                                row.after.Bottom}));
  }
}

// A cell written in UTF-16 is the same cell as one that shows the same
// character: a byte of Windows-1252 (or below 128), control bytes as the
// console font's glyphs.
TEST(ConsoleModel, AWideCellIsTheSameAsACellShowingTheSameCharacter) {
  // A byte cell is read in its own code page, so the page decides whether byte 0xF1 matches the
  // wide U+00F1.
  struct Row {
    const char* name;
    char16_t wide;
    std::uint8_t byte;
    std::uint32_t page;
    bool same;
  };
  const Row rows[] = {
      {"an ASCII letter in any page", u'a', 'a', support::oemPage, true},
      {"a letter of Windows-1252", u'\xf1', 0xF1, support::ansiPage, true},
      {"the same byte in page 850 is another character", u'\xf1', 0xF1,
       support::oemPage, false},
      {"the euro sign, 0x80 in Windows-1252", u'\x20ac', 0x80, support::ansiPage,
       true},
      {"ESC as the glyph a cell shows for it", u'\x1b', 0x1B, support::ansiPage,
       true},
      {"the arrow glyph itself", u'\x2190', 0x1B, support::oemPage, true},
      {"a C1 control shows as an undefined byte does", u'\x9b', 0x81,
       support::ansiPage, true},
      {"different characters", u'b', 'a', support::ansiPage, false},
  };
  for (const Row& row : rows) {
    // Both argument orders are checked, so the result must not depend on which side holds the
    // byte.
    support::ModelCell a{row.byte, 7, row.page};
    support::ModelCell w = support::WideCell(row.wide, 7);
    EXPECT_EQ(support::SameCell(a, w), row.same) << row.name;
    EXPECT_EQ(support::SameCell(w, a), row.same) << row.name;
  }
  // The same character is not enough: the attributes must match too.
  EXPECT_FALSE(support::SameCell(support::WideCell(u'a', 7),
                                 support::WideCell(u'a', 0x1E)));

  // WriteConsoleOutputW keeps the characters.
  ConsoleModel console = Lettered();
  const WideCharInfo cells[] = {{u'\x1b', 7}, {u'\xf1', 7}, {u'\x4e2d', 7},
                                {u'x', 7}};
  // Trace: Left -1 is cut to 0, so the source's first cell (ESC) is skipped and the next three
  // land on columns 0 to 2 of row 3; column 3 keeps 'd'.
  SmallRect region{-1, 3, 2, 3};
  ASSERT_TRUE(console.WriteConsoleOutputW(cells, Coord{4, 1}, Coord{0, 0}, &region));
  EXPECT_EQ(region.Left, 0);
  EXPECT_EQ(region.Right, 2);
  EXPECT_EQ(console.At(0, 3).wide, u'\xf1');
  EXPECT_EQ(console.At(1, 3).wide, u'\x4e2d');
  // The cells keep their wide characters; RowText gives byte 0xF1 for U+00F1 and '?' for the
  // character at column 1.
  EXPECT_EQ(console.RowText(3), "\xf1?xd");
}

TEST(ConsoleModel, FirstDifferenceTellsWindowsAndDroppedRowsApart) {
  ConsoleModel a = LetteredTall(6, 0, 2);
  ConsoleModel b = a;
  // Equal consoles give an empty string from both comparisons.
  EXPECT_EQ(support::FirstDifference(a, b), "");
  EXPECT_EQ(support::WindowDifference(a, b), "");
  b.SetWindow(SmallRect{0, 1, 3, 3});
  // FirstDifference ignores the window, which only WindowDifference reports, as both windows
  // separated by " / ".
  EXPECT_EQ(support::FirstDifference(a, b), "");
  EXPECT_EQ(support::WindowDifference(a, b), "window (0,0)-(3,2) / (0,1)-(3,3)");
  b = a;
  std::uint32_t written = 0;
  // Both cursors are on the last row, so each line feed scrolls its buffer and drops "aaaa", and
  // the two still agree.
  a.cursor = b.cursor = Coord{0, 5};
  a.WriteConsoleW(u"\n", 1, &written);
  b.WriteConsoleW(u"\n", 1, &written);
  EXPECT_EQ(support::FirstDifference(a, b), "");
  // A change to a dropped row is reported with its index among the dropped rows, the column, and
  // each side's character, attribute and page.
  b.scrolledOff[0][1].character = 'z';
  EXPECT_EQ(support::FirstDifference(a, b),
            "dropped row 0, column 1: 'a' attribute 7 page 850 / 'z' attribute "
            "7 page 850");
}

// The writer's reference for scrolling as the console's own output does
// (support::LineFeedByteWriter), on a buffer of 4 x 6 cells with a window
// of 3 rows.
TEST(LineFeedByteWriter, ScrollsWithTheConsolesLineFeedKeepingEveryRow) {
  // The same fields as the WriteConsoleW table, so the two ways of scrolling can be compared case
  // by case.
  struct Row {
    const char* name;
    int windowTop;
    Coord cursor;
    std::string bytes;
    std::vector<std::string> rows;
    Coord cursorAfter;
    int windowTopAfter;
    std::vector<std::string> dropped;
  };
  // Unlike WriteConsoleW, a row the window moves onto is blanked ("y" rather than "yddd"), a line
  // feed alone keeps the column (x at column 2, cursor {3,3}), and a cursor outside the window
  // moves only the window, leaving the rows as they were.
  const Row rows[] = {
      {"a line end on the window's bottom row: the window moves down, the "
       "row it brings in blanked",
       0, {0, 2}, "x\r\ny", {"aaaa", "bbbb", "xccc", "y", "eeee", "ffff"},
       {1, 3}, 1, {}},
      {"at the buffer's end the buffer moves up, its top row dropped", 3,
       {0, 5}, "x\r\ny", {"bbbb", "cccc", "dddd", "eeee", "xfff", "y"}, {1, 5},
       3, {"aaaa"}},
      {"wrapping past the bottom-right cell", 0, {3, 2}, "xy",
       {"aaaa", "bbbb", "cccx", "y", "eeee", "ffff"}, {1, 3}, 1, {}},
      {"10 alone goes down a row in the same column", 0, {2, 2}, "\nx",
       {"aaaa", "bbbb", "cccc", "  x", "eeee", "ffff"}, {3, 3}, 1, {}},
      {"a cursor outside the window brings the window to it first", 0,
       {1, 4}, "x", {"aaaa", "bbbb", "cccc", "dddd", "exee", "ffff"}, {2, 4}, 2,
       {}},
      {"8 stops at the left edge, 7 shows nothing", 0, {1, 0}, "\b\bx\a",
       {"xaaa", "bbbb", "cccc", "dddd", "eeee", "ffff"}, {1, 0}, 0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConsoleModel console = LetteredTall(6, row.windowTop, row.windowTop + 2);
    console.cursor = row.cursor;
    support::LineFeedByteWriter writer(console);
    writer.Write(row.bytes);
    std::vector<std::string> texts;
    for (int r = 0; r < console.rows; ++r) texts.push_back(console.RowText(r));
    EXPECT_EQ(texts, row.rows);
    EXPECT_EQ(console.cursor.X, row.cursorAfter.X);
    EXPECT_EQ(console.cursor.Y, row.cursorAfter.Y);
    EXPECT_EQ(console.window.Top, row.windowTopAfter);
    EXPECT_EQ(console.ScrolledOffText(), row.dropped);
    // The writer never changes the output code page; it maps each byte itself.
    EXPECT_EQ(console.calls["SetConsoleOutputCP"], 0);
  }
}

// Each byte's character: the font's glyphs for control bytes, Windows-1252
// for the others, U+FFFD for its five holes.
TEST(LineFeedByteWriter, WritesEachByteAsTheCharacterItShows) {
  struct Row {
    std::uint8_t byte;
    char16_t character;
  };
  // Byte 0 shows as a space, 0x81 and 0x9D are among the holes and become U+FFFD, and 0xA0 and
  // 0xF1 keep their values.
  const Row rows[] = {{0x00, u' '},      {0x01, u'\x263a'}, {0x1b, u'\x2190'},
                      {0x7f, u'\x2302'}, {'A', u'A'},       {0x80, u'\x20ac'},
                      {0x81, u'\xfffd'}, {0x9d, u'\xfffd'}, {0xa0, u'\xa0'},
                      {0xf1, u'\xf1'}};
  for (const Row& row : rows) {
    // Printed as a number, since many of these bytes are control bytes.
    EXPECT_EQ(support::LineFeedByteWriter::CharacterOf(row.byte), row.character)
        << "byte " << int{row.byte};
  }
  ConsoleModel console(4, 2);
  // Trace: the console is set to page 850 first, yet ESC still becomes the arrow glyph and 0xF1
  // becomes U+00F1, as Windows-1252 reads it, and the page is left as set.
  console.SetConsoleOutputCP(support::oemPage);
  support::LineFeedByteWriter writer(console);
  writer.Write("\x1b\xf1");
  EXPECT_EQ(console.At(0, 0).wide, u'\x2190');
  EXPECT_EQ(console.At(1, 0).wide, u'\xf1');
  EXPECT_EQ(console.outputPage, support::oemPage);
}

}  // namespace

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
  screen.changed = false;
  return screen;
}

// A row of `columns` cells drawn as text, '?' for an undefined cell.
std::string RowText(const platform::vt::ScreenCell* cells, int columns) {
  std::string text;
  for (int column = 0; column < columns; ++column) {
    text += cells[column].defined ? static_cast<char>(cells[column].character)
                                  : '?';
  }
  return text;
}

std::vector<std::string> Drawing(const ScreenBuffer& screen) {
  std::vector<std::string> rows;
  for (int row = 0; row < screen.rows; ++row) {
    rows.push_back(RowText(platform::vt::RowCells(screen, row), screen.columns));
  }
  return rows;
}

const std::vector<std::string> letters = {"abcde", "fghij", "klmno", "pqrst"};

TEST(ScreenBuffer, ScrollMovesCellsAsWindowsDoes) {
  struct Case {
    const char* name;
    SmallRect scroll;
    bool clipped;
    SmallRect clip;
    Coord destination;
    std::vector<std::string> after;
  };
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
  for (const Case& c : cases) {
    ScreenBuffer screen = Drawn(letters);
    std::uint32_t error = 0;
    platform::CharInfo fill{'.', 7};
    EXPECT_TRUE(platform::vt::ScrollScreen(screen, c.scroll,
                                              c.clipped ? &c.clip : nullptr,
                                              c.destination, fill, &error))
        << c.name;
    EXPECT_EQ(Drawing(screen), c.after) << c.name;
  }
}

// What a scroll keeps for the renderer, as drawn rows.
std::vector<std::string> ScrolledOff(const ScreenBuffer& screen) {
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
  struct Scroll {
    SmallRect source;
    Coord destination;
  };
  struct Case {
    const char* name;
    std::vector<Scroll> scrolls;
    std::vector<std::string> scrolledOff;
  };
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
                                 scroll.destination, platform::CharInfo{'.', 7},
                                 &error);
    }
    EXPECT_TRUE(screen.changed) << c.name;
    EXPECT_EQ(ScrolledOff(screen), c.scrolledOff) << c.name;
  }

  // A row changed after an earlier scroll goes as it is when it leaves,
  // attributes and all.
  ScreenBuffer screen = Drawn(letters);
  std::uint32_t written = 0;
  std::uint32_t error = 0;
  SmallRect whole{0, 0, 4, 3};
  SmallRect up{0, 1, 4, 3};
  platform::vt::ScrollScreen(screen, up, &whole, Coord{0, 0},
                             platform::CharInfo{'.', 7}, &error);
  platform::vt::WriteCharacters(screen, "XY", 2, Coord{1, 0}, &written, &error);
  platform::vt::FillAttributes(screen, 0x1E, 1, Coord{2, 0}, &written, &error);
  platform::vt::ScrollScreen(screen, up, &whole, Coord{0, 0},
                             platform::CharInfo{'.', 7}, &error);
  EXPECT_EQ(ScrolledOff(screen), (std::vector<std::string>{"abcde", "fXYij"}));
  EXPECT_EQ(platform::vt::ScrolledOffRow(screen, 1)[2].attribute, 0x1E);
  EXPECT_EQ(platform::vt::ScrolledOffRow(screen, 1)[3].attribute, 7);

  // What another writer wrote is no longer known, nor what scrolled off.
  platform::vt::ForgetScreen(screen);
  EXPECT_EQ(platform::vt::ScrolledOffRows(screen), 0);
}

TEST(ScreenBuffer, UndefinedCellsMoveOnlyWithAWholeScroll) {
  ScreenBuffer screen = Drawn(letters);
  platform::vt::ForgetScreen(screen);
  std::uint32_t written = 0;
  std::uint32_t error = 0;
  platform::vt::WriteCharacters(screen, "XY", 2, Coord{0, 3}, &written,
                                   &error);
  platform::CharInfo fill{'.', 7};
  SmallRect whole{0, 0, 4, 3};
  platform::vt::ScrollScreen(screen, SmallRect{0, 1, 4, 3}, &whole,
                                Coord{0, 0}, fill, &error);
  EXPECT_EQ(Drawing(screen),
            (std::vector<std::string>{"?????", "?????", "XY???", "....."}));
  // Moved by a partial scroll, what another writer left becomes blank.
  platform::vt::ScrollScreen(screen, SmallRect{0, 0, 1, 0}, &whole,
                                Coord{3, 0}, fill, &error);
  EXPECT_EQ(Drawing(screen)[0], "..?  ");
}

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
    std::uint32_t written = 99;
    std::uint32_t error = 0;
    bool ok = platform::vt::FillCharacters(screen, '*', c.length, c.first,
                                              &written, &error);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(written, c.written) << c.name;
    if (!c.ok) {
      EXPECT_EQ(error, platform::ERROR_INVALID_PARAMETER) << c.name;
    }
    EXPECT_EQ(Drawing(screen), c.after) << c.name;
  }
}

// A rectangle of cells (WriteConsoleOutputA) lands where it is asked, cut
// to the buffer and to the cells given, a cut on the left or top taking
// the cells from further in; the region tells what was written. Also after
// the ring of rows has turned.
TEST(ScreenBuffer, CellRectanglesAreCutToTheBufferAndTheirCells) {
  // The cells given: 3 columns by 2 rows, "123" over "456".
  const platform::CharInfo cells[] = {{'1', 0x1E}, {'2', 0x1E}, {'3', 0x1E},
                                      {'4', 0x1E}, {'5', 0x1E}, {'6', 0x1E}};
  struct Case {
    const char* name;
    SmallRect region;
    Coord first;  // in the cells given
    SmallRect written;
    std::vector<std::string> after;
  };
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
    EXPECT_TRUE(platform::vt::WriteCellRectangle(screen, cells, Coord{3, 2},
                                                 c.first, &region, &error));
    EXPECT_EQ(Drawing(screen), c.after);
    EXPECT_EQ((std::vector<int>{region.Left, region.Top, region.Right, region.Bottom}),
              (std::vector<int>{c.written.Left, c.written.Top, c.written.Right,
                                c.written.Bottom}));
    EXPECT_EQ(screen.changed, c.written.Right >= c.written.Left);
    if (c.written.Right >= c.written.Left) {
      EXPECT_EQ(platform::vt::RowCells(screen, c.written.Top)[c.written.Left].attribute,
                0x1E);
    }
  }

  // After a whole scroll the ring has turned: row 3 is the new blank row.
  ScreenBuffer screen = Drawn(letters);
  std::uint32_t error = 0;
  SmallRect whole{0, 0, 4, 3};
  platform::vt::ScrollScreen(screen, SmallRect{0, 1, 4, 3}, &whole, Coord{0, 0},
                             platform::CharInfo{'.', 7}, &error);
  SmallRect region{1, 3, 2, 3};
  EXPECT_TRUE(platform::vt::WriteCellRectangle(screen, cells, Coord{3, 2},
                                               Coord{0, 0}, &region, &error));
  EXPECT_EQ(Drawing(screen),
            (std::vector<std::string>{"fghij", "klmno", "pqrst", ".12.."}));
}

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
  EXPECT_EQ(platform::vt::RowCells(screen, 1)[1].attribute, 7);
  EXPECT_EQ(platform::vt::RowCells(screen, 2)[2].attribute, 0x4F);
  EXPECT_EQ(platform::vt::RowCells(screen, 2)[3].attribute, 7);
}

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
  EXPECT_EQ(screen.cursorColumn, 4);
  EXPECT_EQ(screen.cursorRow, 3);
}

}  // namespace

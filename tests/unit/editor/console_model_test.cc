// The console in memory that the window writer's tests compare writers on
// (tests/support/console_model.h): the rules of the Windows calls it
// keeps, each shown on a small buffer whose rows start "aaaa", "bbbb", ...
#include "tests/support/console_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::CharInfo;
using platform::Coord;
using platform::SmallRect;
using support::ConsoleModel;

// A buffer of 4 x 4 cells, row r all the letter 'a' + r.
ConsoleModel Lettered() {
  ConsoleModel console(4, 4);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      console.At(column, row).character = static_cast<std::uint8_t>('a' + row);
    }
  }
  return console;
}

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

const CharInfo fill{'.', 7};

TEST(ConsoleModel, ChangesCellsAsTheWindowsCallsDo) {
  struct Row {
    const char* name;
    std::function<bool(ConsoleModel&)> call;  // the call's result
    bool result;
    std::vector<std::string> rows;
  };
  const Row rows[] = {
      {"a run goes on into the next row",
       [](ConsoleModel& c) {
         std::uint32_t written = 0;
         return c.WriteConsoleOutputCharacterA("123456", 6, Coord{2, 0}, &written) &&
                written == 6;
       },
       true, {"aa12", "3456", "cccc", "dddd"}},
      {"a run stops at the end of the buffer",
       [](ConsoleModel& c) {
         std::uint32_t written = 0;
         return c.FillConsoleOutputCharacterA('x', 9, Coord{2, 3}, &written) &&
                written == 2;
       },
       true, {"aaaa", "bbbb", "cccc", "ddxx"}},
      {"a run from outside the buffer fails and writes nothing",
       [](ConsoleModel& c) {
         std::uint32_t written = 0;
         return c.WriteConsoleOutputCharacterA("12", 2, Coord{4, 0}, &written) ||
                written != 0 || c.lastError != platform::ERROR_INVALID_PARAMETER;
       },
       false, {"aaaa", "bbbb", "cccc", "dddd"}},
      {"a rectangle cut on its left and top skips as many source cells",
       [](ConsoleModel& c) {
         const CharInfo cells[] = {{'1', 7}, {'2', 7}, {'3', 7},
                                   {'4', 7}, {'5', 7}, {'6', 7}};
         SmallRect region{-1, -1, 1, 0};
         return c.WriteConsoleOutputA(cells, Coord{3, 2}, Coord{0, 0}, &region) &&
                region.Left == 0 && region.Top == 0 && region.Right == 1 &&
                region.Bottom == 0;
       },
       true, {"56aa", "bbbb", "cccc", "dddd"}},
      {"a rectangle is cut to the buffer and to its source",
       [](ConsoleModel& c) {
         const CharInfo cells[] = {{'1', 7}, {'2', 7}, {'3', 7}, {'4', 7}};
         SmallRect region{2, 2, 9, 9};
         return c.WriteConsoleOutputA(cells, Coord{2, 2}, Coord{0, 0}, &region) &&
                region.Right == 3 && region.Bottom == 3;
       },
       true, {"aaaa", "bbbb", "cc12", "dd34"}},
      {"a rectangle outside the buffer writes nothing",
       [](ConsoleModel& c) {
         const CharInfo cells[] = {{'1', 7}};
         SmallRect region{4, 0, 4, 0};
         return c.WriteConsoleOutputA(cells, Coord{1, 1}, Coord{0, 0}, &region) &&
                region.Right < region.Left;
       },
       true, {"aaaa", "bbbb", "cccc", "dddd"}},
      {"a scroll up by one row fills the row it leaves",
       [](ConsoleModel& c) {
         SmallRect source{0, 1, 3, 3};
         return c.ScrollConsoleScreenBufferA(&source, nullptr, Coord{0, 0}, &fill);
       },
       true, {"bbbb", "cccc", "dddd", "...."}},
      // Only cells of the source take the fill: rows between the
      // destination and the source keep what they had.
      {"a scroll by more than half the rows leaves the rows between",
       [](ConsoleModel& c) {
         SmallRect source{0, 3, 3, 3};
         return c.ScrollConsoleScreenBufferA(&source, nullptr, Coord{0, 0}, &fill);
       },
       true, {"dddd", "bbbb", "cccc", "...."}},
      {"only cells inside the clip change",
       [](ConsoleModel& c) {
         SmallRect source{0, 1, 3, 3};
         SmallRect clip{1, 0, 2, 2};
         return c.ScrollConsoleScreenBufferA(&source, &clip, Coord{0, 0}, &fill);
       },
       true, {"abba", "bccb", "cddc", "dddd"}},
      {"a source cut on its left moves the destination with it",
       [](ConsoleModel& c) {
         SmallRect source{-2, 0, 1, 0};
         return c.ScrollConsoleScreenBufferA(&source, nullptr, Coord{0, 2}, &fill);
       },
       true, {"..aa", "bbbb", "ccaa", "dddd"}},
      {"an empty source changes nothing",
       [](ConsoleModel& c) {
         SmallRect source{0, 3, 3, 2};
         return c.ScrollConsoleScreenBufferA(&source, nullptr, Coord{0, 0}, &fill);
       },
       true, {"aaaa", "bbbb", "cccc", "dddd"}},
      {"a clip outside the buffer changes nothing",
       [](ConsoleModel& c) {
         SmallRect source{0, 1, 3, 3};
         SmallRect clip{0, 5, 3, 6};
         return c.ScrollConsoleScreenBufferA(&source, &clip, Coord{0, 0}, &fill);
       },
       true, {"aaaa", "bbbb", "cccc", "dddd"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ConsoleModel console = Lettered();
    EXPECT_EQ(row.call(console), row.result);
    EXPECT_EQ(Rows(console), row.rows);
  }
}

// A character is the byte with the page it was written in; the fill of a
// scroll too.
TEST(ConsoleModel, CellsKeepThePageTheirCharacterWasWrittenIn) {
  ConsoleModel console(4, 2);
  std::uint32_t written = 0;
  console.WriteConsoleOutputCharacterA("\xf1n", 2, Coord{0, 0}, &written);
  console.SetConsoleOutputCP(support::ansiPage);
  console.WriteConsoleOutputCharacterA("\xf1n", 2, Coord{0, 1}, &written);
  EXPECT_FALSE(support::SameCell(console.At(0, 0), console.At(0, 1)));
  EXPECT_TRUE(support::SameCell(console.At(1, 0), console.At(1, 1)));
  EXPECT_EQ(console.pagesWhileWriting,
            (std::vector<std::uint32_t>{support::oemPage, support::ansiPage}));
}

TEST(ConsoleModel, TheCursorStaysInTheBufferAndTheWindowFollowsIt) {
  ConsoleModel console(10, 20);
  console.SetWindow(SmallRect{0, 0, 9, 4});
  EXPECT_FALSE(console.SetConsoleCursorPosition(Coord{10, 0}));
  EXPECT_FALSE(console.SetConsoleCursorPosition(Coord{0, -1}));
  EXPECT_EQ(console.cursor.X, 0);
  EXPECT_EQ(console.cursor.Y, 0);
  EXPECT_TRUE(console.SetConsoleCursorPosition(Coord{3, 12}));
  EXPECT_EQ(console.window.Top, 8);
  EXPECT_EQ(console.window.Bottom, 12);
  EXPECT_TRUE(console.SetConsoleCursorPosition(Coord{3, 10}));
  EXPECT_EQ(console.window.Top, 8) << "a cursor in the window moves nothing";
}

}  // namespace

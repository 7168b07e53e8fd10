// The renderer's bytes, replayed into libvterm: the emulated terminal must
// show every cell the buffer knows and the cursor where the buffer has it,
// with few bytes and no control sequence but the renderer's own.
#include "platform/posix/vt/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/glyphs.h"
#include "tests/support/vterm_screen.h"

namespace {

using platform::Coord;
using platform::SmallRect;
using platform::vt::ScreenBuffer;
using platform::vt::TerminalImage;

// The terminal's cell as text, a space for an empty cell.
std::string Text(const support::VtermScreen& emulator, int row, int column) {
  std::string text = emulator.CellAt(row, column).text;
  return text.empty() ? " " : text;
}

// -1 for the default colour, else the palette index.
int Color(const support::VtermScreen& emulator, int row, int column,
          bool foreground) {
  support::Cell cell = emulator.CellAt(row, column);
  return foreground ? cell.foreground : cell.background;
}

std::string GlyphText(std::uint8_t byte) {
  const platform::Glyph& glyph = platform::GlyphOfCell(byte);
  return std::string(glyph.bytes, glyph.length);
}

// The terminal colour index of a Windows colour (blue 1, green 2, red 4,
// bright 8).
int PaletteIndex(int windowsColor) {
  int rgb = ((windowsColor & 1) << 2) | (windowsColor & 2) | ((windowsColor & 4) >> 2);
  return rgb + (windowsColor & 8);
}

// A buffer and an emulator side by side, the renderer between them.
struct Bench {
  Bench(int columns, int rows) : emulator(rows, columns) {
    platform::vt::ResetScreen(screen, columns, rows);
    platform::vt::ResetImage(image, screen, columns, rows);
    image.lineFeedReturns = false;
    // The emulator starts blank: there is no other writer's output to keep.
    image.foreignOutput = false;
  }

  // Paints, feeds the bytes to the emulator, and returns them. libvterm
  // does no output post-processing: a terminal whose line feeds return
  // gets CR LF for LF, as the line discipline makes it.
  std::string PaintAndShow() {
    std::string out;
    platform::vt::Paint(screen, image, out);
    if (image.lineFeedReturns) {
      std::string returned;
      for (char byte : out) {
        returned += byte == '\n' ? "\r\n" : std::string(1, byte);
      }
      emulator.Feed(returned);
    } else {
      emulator.Feed(out);
    }
    return out;
  }

  void Write(int column, int row, const std::string& text,
             std::uint16_t attribute = 7) {
    std::uint32_t written = 0;
    std::uint32_t error = 0;
    Coord at{static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)};
    platform::vt::WriteCharacters(screen, text.data(),
                                     static_cast<std::uint32_t>(text.size()),
                                     at, &written, &error);
    platform::vt::FillAttributes(screen, attribute,
                                    static_cast<std::uint32_t>(text.size()), at,
                                    &written, &error);
  }

  void Clear() {
    std::uint32_t written = 0;
    std::uint32_t error = 0;
    std::uint32_t cells = static_cast<std::uint32_t>(screen.columns * screen.rows);
    platform::vt::FillCharacters(screen, ' ', cells, Coord{0, 0}, &written, &error);
    platform::vt::FillAttributes(screen, 7, cells, Coord{0, 0}, &written, &error);
  }

  void ScrollUp() {
    SmallRect source{0, 1, static_cast<std::int16_t>(screen.columns - 1),
                     static_cast<std::int16_t>(screen.rows - 1)};
    SmallRect clip{0, 0, static_cast<std::int16_t>(screen.columns - 1),
                   static_cast<std::int16_t>(screen.rows - 1)};
    std::uint32_t error = 0;
    platform::vt::ScrollScreen(screen, source, &clip, Coord{0, 0},
                                  platform::vt::CharInfo{' ', 7}, &error);
  }

  // A line as the console writer writes it: on the row below the last
  // one, the window scrolled up when that is past the bottom row, and the
  // cursor left at the start of the next row.
  void AddLine(const std::string& text, std::uint16_t attribute = 7) {
    Write(0, writerRow, text, attribute);
    if (++writerRow == screen.rows) {
      ScrollUp();
      --writerRow;
    }
    Cursor(0, writerRow);
  }

  // Another program writes to the terminal: the layer knows nothing of it.
  void Foreign(const std::string& bytes) {
    emulator.Feed(bytes);
    platform::vt::ForgetScreen(screen);
    platform::vt::NoteForeignOutput(image);
  }

  // The terminal takes a new size, as the layer learns it from SIGWINCH.
  void Resize(int columns, int rows) {
    emulator.Resize(rows, columns);
    platform::vt::ResizeImage(image, columns, rows);
    screen.changed = true;
  }

  std::vector<std::string> Scrollback() const {
    std::vector<std::string> lines;
    for (int line = 0; line < emulator.ScrollbackLines(); ++line) {
      lines.push_back(emulator.ScrollbackText(line));
    }
    return lines;
  }

  // The scrollback, then the screen's rows, without the blank ones.
  std::vector<std::string> ScrollbackAndScreen() const {
    std::vector<std::string> lines = Scrollback();
    for (int row = 0; row < emulator.Rows(); ++row) {
      std::string text;
      for (int column = 0; column < emulator.Columns(); ++column) {
        text += Text(emulator, row, column);
      }
      lines.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    std::erase(lines, std::string());
    return lines;
  }

  void Cursor(int column, int row) {
    std::uint32_t error = 0;
    platform::vt::SetCursor(
        screen, Coord{static_cast<std::int16_t>(column), static_cast<std::int16_t>(row)},
        &error);
  }

  // Every defined cell shows its glyph in its colours, and the cursor
  // stands on the buffer's.
  void ExpectTerminalShowsBuffer(const std::string& context) {
    for (int row = 0; row < screen.rows; ++row) {
      const platform::vt::ScreenCell* cells =
          platform::vt::RowCells(screen, row);
      for (int column = 0; column < screen.columns; ++column) {
        const platform::vt::ScreenCell& cell = cells[column];
        if (!cell.defined) continue;
        ASSERT_EQ(Text(emulator, row, column), GlyphText(cell.character))
            << context << " at row " << row << " column " << column;
        int attribute = cell.attribute & 0xFF;
        int foreground = attribute == 7 ? -1 : PaletteIndex(attribute & 15);
        int background = attribute == 7 ? -1 : PaletteIndex(attribute >> 4);
        ASSERT_EQ(Color(emulator, row, column, true), foreground)
            << context << " at row " << row << " column " << column;
        ASSERT_EQ(Color(emulator, row, column, false), background)
            << context << " at row " << row << " column " << column;
      }
    }
    if (screen.cursorKnown) {
      support::Position cursor = emulator.Cursor();
      ASSERT_EQ(cursor.row, screen.cursorRow) << context;
      ASSERT_EQ(cursor.column, screen.cursorColumn) << context;
    }
    ASSERT_EQ(emulator.UnrecognisedSequences(), 0) << context;
  }

  // The scrollback holds `rows` (each `columns` cells, all of them
  // defined), in order, and nothing else.
  void ExpectScrollbackHolds(const std::vector<platform::vt::ScreenCell>& rows,
                             const std::string& context) {
    std::size_t width = static_cast<std::size_t>(screen.columns);
    ASSERT_EQ(static_cast<std::size_t>(emulator.ScrollbackLines()),
              rows.size() / width)
        << context;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      int line = static_cast<int>(i / width);
      int column = static_cast<int>(i % width);
      const platform::vt::ScreenCell& cell = rows[i];
      support::Cell shown = emulator.ScrollbackCellAt(line, column);
      ASSERT_EQ(shown.text.empty() ? " " : shown.text, GlyphText(cell.character))
          << context << ": scrollback line " << line << " column " << column;
      int attribute = cell.attribute & 0xFF;
      ASSERT_EQ(shown.foreground, attribute == 7 ? -1 : PaletteIndex(attribute & 15))
          << context << ": scrollback line " << line << " column " << column;
      ASSERT_EQ(shown.background, attribute == 7 ? -1 : PaletteIndex(attribute >> 4))
          << context << ": scrollback line " << line << " column " << column;
    }
  }

  ScreenBuffer screen;
  TerminalImage image;
  support::VtermScreen emulator;
  int writerRow = 0;  // where AddLine writes next
};

// The only bytes below 32 the renderer sends: its motion (LF, CR) and the
// ESC of its sequences.
void ExpectOnlyOwnControls(const std::string& bytes, const std::string& context) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    bool allowed = byte >= 32 || byte == 10 || byte == 13 || byte == 27;
    ASSERT_TRUE(allowed) << context << ": byte " << int(byte) << " at " << i;
    ASSERT_NE(byte, 0x7F) << context;
    if (byte == 27) {
      // ESC [ ... with a final among the renderer's, or ESC = / ESC >.
      ASSERT_LT(i + 1, bytes.size()) << context;
      char next = bytes[i + 1];
      ASSERT_TRUE(next == '[' || next == '=' || next == '>') << context;
      if (next == '[') {
        std::size_t end = i + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') ||
                                      bytes[end] == ';')) {
          ++end;
        }
        ASSERT_LT(end, bytes.size()) << context;
        ASSERT_NE(std::string("HKJm").find(bytes[end]), std::string::npos)
            << context << ": final " << bytes[end];
      }
    }
  }
}

TEST(VtRenderer, SequencesCountFromOneAndLeaveOutDefaults) {
  struct Case {
    const char* name;
    void (*append)(std::string&);
    const char* bytes;
  };
  const Case cases[] = {
      {"home", [](std::string& o) { platform::vt::AppendCursorPosition(o, 0, 0); }, "\x1b[H"},
      {"row 5, column 0", [](std::string& o) { platform::vt::AppendCursorPosition(o, 4, 0); }, "\x1b[5H"},
      {"row 3, column 4", [](std::string& o) { platform::vt::AppendCursorPosition(o, 2, 3); }, "\x1b[3;4H"},
      {"row 0, column 12", [](std::string& o) { platform::vt::AppendCursorPosition(o, 0, 11); }, "\x1b[1;12H"},
      {"row 1024, column 1000", [](std::string& o) { platform::vt::AppendCursorPosition(o, 1023, 999); }, "\x1b[1024;1000H"},
      {"default colours", [](std::string& o) { platform::vt::AppendGraphicRendition(o, 7); }, "\x1b[m"},
      {"bright yellow on blue", [](std::string& o) { platform::vt::AppendGraphicRendition(o, 0x1E); }, "\x1b[0;93;44m"},
      {"black on grey", [](std::string& o) { platform::vt::AppendGraphicRendition(o, 0x70); }, "\x1b[0;30;47m"},
      {"attribute bits above the colours do not show", [](std::string& o) { platform::vt::AppendGraphicRendition(o, 0x107); }, "\x1b[m"},
  };
  for (const Case& c : cases) {
    std::string out;
    c.append(out);
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

TEST(VtRenderer, PaintsOnlyWhatChangedWithFewBytes) {
  struct Case {
    const char* name;
    void (*change)(Bench&);
    std::size_t maxBytes;
  };
  const Case cases[] = {
      {"nothing changed", [](Bench&) {}, 0},
      // Each moves there, writes, and puts the cursor back home.
      {"one cell", [](Bench& b) { b.Write(7, 3, "x"); }, 10},
      {"a word in the middle of a row", [](Bench& b) { b.Write(5, 2, "hello"); }, 14},
      {"the cursor alone", [](Bench& b) { b.Cursor(10, 4); }, 7},
      {"a scroll of the whole window by one row",
       [](Bench& b) {
         b.ScrollUp();
         b.Write(0, 7, "new line");
         b.Cursor(8, 7);
       },
       24},
      {"a clear of the whole window",
       [](Bench& b) {
         b.Clear();
         b.Cursor(0, 0);
       },
       8},
  };
  for (const Case& c : cases) {
    Bench bench(20, 8);
    for (int row = 0; row < 8; ++row) {
      bench.Write(0, row, "row " + std::to_string(row) + " of the window");
    }
    bench.Cursor(0, 0);
    bench.PaintAndShow();
    c.change(bench);
    std::string bytes = bench.PaintAndShow();
    EXPECT_LE(bytes.size(), c.maxBytes) << c.name << ": " << testing::PrintToString(bytes);
    bench.ExpectTerminalShowsBuffer(c.name);
  }
}

// A move of the cursor alone: a carriage return to the start of its row,
// CR LF to the start of the next, else its absolute position.
TEST(VtRenderer, MovesTheCursorByReturnLineFeedOrPosition) {
  struct Case {
    const char* name;
    int fromColumn, fromRow, toColumn, toRow;
    const char* bytes;
  };
  const Case cases[] = {
      {"to the left edge", 5, 2, 0, 2, "\r"},
      {"one down to the left edge", 5, 2, 0, 3, "\r\n"},
      {"two left", 5, 2, 3, 2, "\x1b[3;4H"},
      {"one down", 5, 2, 5, 3, "\x1b[4;6H"},
      {"two down to the left edge", 5, 2, 0, 4, "\x1b[5H"},
      {"one up to the left edge", 5, 2, 0, 1, "\x1b[2H"},
      {"far down and right", 5, 0, 15, 7, "\x1b[8;16H"},
      {"home", 15, 7, 0, 0, "\x1b[H"},
  };
  for (const Case& c : cases) {
    Bench bench(20, 8);
    for (int row = 0; row < 8; ++row) {
      bench.Write(0, row, "row " + std::to_string(row) + " of the window");
    }
    bench.Cursor(c.fromColumn, c.fromRow);
    bench.PaintAndShow();
    bench.Cursor(c.toColumn, c.toRow);
    std::string bytes = bench.PaintAndShow();
    EXPECT_EQ(bytes, c.bytes) << c.name;
    bench.ExpectTerminalShowsBuffer(c.name);
  }
}

TEST(VtRenderer, ColoursMapToTheSixteenAndEndAtTheDefault) {
  Bench bench(20, 4);
  bench.Write(0, 0, "plain");
  bench.Write(0, 1, "yellow on blue", 0x1E);
  bench.Write(0, 2, "black on grey", 0x70);
  bench.Write(0, 3, "red", 0x04);
  bench.Cursor(0, 3);
  std::string bytes = bench.PaintAndShow();
  bench.ExpectTerminalShowsBuffer("colours");
  EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x1b[m") << testing::PrintToString(bytes);
  EXPECT_EQ(Color(bench.emulator, 1, 0, true), 11);
  EXPECT_EQ(Color(bench.emulator, 1, 0, false), 4);
  EXPECT_EQ(Color(bench.emulator, 3, 0, true), 1);
}

TEST(VtRenderer, LeavesWhatAnotherWriterShowedUntilTheLayerWritesThere) {
  Bench bench(20, 6);
  bench.emulator.Feed("\x1b[3;1Hforeign text");
  // The layer knows nothing; it writes two cells and learns the cursor.
  bench.Write(2, 4, "ab");
  bench.Cursor(4, 4);
  bench.PaintAndShow();
  EXPECT_EQ(Text(bench.emulator, 2, 0), "f");
  EXPECT_EQ(Text(bench.emulator, 2, 11), "t");
  bench.ExpectTerminalShowsBuffer("after foreign output");
  // A scroll of the whole window moves what the other writer left with it.
  bench.ScrollUp();
  bench.PaintAndShow();
  EXPECT_EQ(Text(bench.emulator, 1, 0), "f");
  EXPECT_EQ(Text(bench.emulator, 3, 2), "a");
  bench.ExpectTerminalShowsBuffer("after the scroll");
}

// "line 0", "line 1", ... "line <count - 1>".
std::vector<std::string> Lines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

void AddLines(Bench& b, int first, int end, bool paintEach = false) {
  for (int i = first; i < end; ++i) {
    b.AddLine("line " + std::to_string(i));
    if (paintEach) b.PaintAndShow();
  }
}

// The rows that scroll off the buffer reach the terminal's scrollback, in
// order, once each, however the paints fall; nothing else does but the
// screen of another writer that the console covers whole.
TEST(VtRenderer, RowsScrolledOffReachTheScrollbackAndNothingElse) {
  struct Case {
    const char* name;
    void (*run)(Bench&);
    std::vector<std::string> scrollback;
  };
  const Case cases[] = {
      {"ten lines on four rows, one paint at the end",
       [](Bench& b) { AddLines(b, 0, 10); b.PaintAndShow(); },
       Lines(7)},
      {"ten lines on four rows, a paint after each",
       [](Bench& b) { AddLines(b, 0, 10, true); },
       Lines(7)},
      {"a paint after six lines, then four more",
       [](Bench& b) {
         AddLines(b, 0, 6);
         b.PaintAndShow();
         AddLines(b, 6, 10);
         b.PaintAndShow();
       },
       Lines(7)},
      {"a row changed after its paint leaves as changed",
       [](Bench& b) {
         AddLines(b, 0, 3);
         b.PaintAndShow();
         b.Write(0, 0, "changed");
         AddLines(b, 3, 5);
         b.PaintAndShow();
       },
       {"changed", "line 1"}},
      {"overwriting and moving the cursor",
       [](Bench& b) {
         AddLines(b, 0, 3, true);
         b.Write(3, 1, "over");
         b.Cursor(5, 0);
         b.PaintAndShow();
         b.Write(0, 3, "and over again");
         b.Cursor(2, 2);
         b.PaintAndShow();
       },
       {}},
      {"a clear of the console's own rows",
       [](Bench& b) {
         AddLines(b, 0, 3, true);
         b.Clear();
         b.PaintAndShow();
       },
       {}},
      {"a scroll of a narrower part of the window",
       [](Bench& b) {
         AddLines(b, 0, 3, true);
         SmallRect part{0, 1, 9, 3};
         SmallRect clip{0, 0, 9, 3};
         std::uint32_t error = 0;
         platform::vt::ScrollScreen(b.screen, part, &clip, Coord{0, 0},
                                    platform::vt::CharInfo{' ', 7}, &error);
         b.PaintAndShow();
       },
       {}},
      {"a screen of another writer's output that the console clears",
       [](Bench& b) {
         b.Foreign("one\r\ntwo\r\nthree");
         b.Clear();
         b.writerRow = 0;
         AddLines(b, 0, 5);
         b.PaintAndShow();
       },
       {"one", "two", "three", "", "line 0", "line 1"}},
      {"another writer's output that the console writes below",
       [](Bench& b) {
         b.Foreign("one\r\ntwo\r\n");
         b.writerRow = 2;
         AddLines(b, 0, 1);
         b.PaintAndShow();
       },
       {}},
      {"another writer's output that scrolls on with the console's lines",
       [](Bench& b) {
         b.Foreign("one\r\ntwo\r\n");
         b.writerRow = 2;
         AddLines(b, 0, 3);
         b.PaintAndShow();
       },
       {"one", "two"}},
      {"a terminal taller than the buffer",
       [](Bench& b) {
         AddLines(b, 0, 3, true);
         b.Resize(20, 6);
         b.PaintAndShow();
         AddLines(b, 3, 8);
         b.PaintAndShow();
       },
       {}},
  };
  for (const Case& c : cases) {
    for (bool lineFeedReturns : {false, true}) {
      Bench bench(20, 4);
      bench.image.lineFeedReturns = lineFeedReturns;
      std::string context = std::string(c.name) +
                            (lineFeedReturns ? ", LF returns" : ", LF only");
      c.run(bench);
      EXPECT_EQ(bench.Scrollback(), c.scrollback) << context;
      bench.ExpectTerminalShowsBuffer(context);
    }
  }
}

// The colours of a row go with it into the scrollback.
TEST(VtRenderer, RowsScrolledOffKeepTheirColours) {
  Bench bench(20, 3);
  bench.AddLine("yellow on blue", 0x1E);
  bench.AddLine("plain");
  bench.AddLine("red", 0x04);
  bench.AddLine("last");
  bench.PaintAndShow();
  ASSERT_EQ(bench.Scrollback(),
            (std::vector<std::string>{"yellow on blue", "plain"}));
  EXPECT_EQ(bench.emulator.ScrollbackCellAt(0, 0).foreground, 11);
  EXPECT_EQ(bench.emulator.ScrollbackCellAt(0, 13).background, 4);
  EXPECT_EQ(bench.emulator.ScrollbackCellAt(1, 0).foreground, -1);
  EXPECT_EQ(bench.emulator.ScrollbackCellAt(1, 0).background, -1);
  bench.ExpectTerminalShowsBuffer("colours");
  EXPECT_EQ(Color(bench.emulator, 0, 0, true), 1);
}

// However the terminal's size changes, each line is once in the
// scrollback or on the screen, in order: the rows that the terminal itself
// pushes or takes back when resized are not sent again.
TEST(VtRenderer, AResizeDoesNotRepeatRowsInTheScrollback) {
  struct Resize {
    int rows;
    int linesBefore;  // written and painted before the resize
  };
  struct Case {
    const char* name;
    std::vector<Resize> resizes;
  };
  const Case cases[] = {
      {"shorter", {{4, 8}}},
      {"shorter, then back", {{4, 8}, {6, 2}}},
      {"shorter twice, lines between", {{5, 7}, {3, 3}}},
      {"shorter before any paint", {{4, 0}}},
      {"shorter while the cursor is high", {{3, 1}}},
  };
  for (const Case& c : cases) {
    Bench bench(20, 6);
    bench.Cursor(0, 0);  // the writer's, as after a clear
    int line = 0;
    for (const Resize& resize : c.resizes) {
      AddLines(bench, line, line + resize.linesBefore);
      line += resize.linesBefore;
      bench.PaintAndShow();
      bench.Resize(20, resize.rows);
      bench.PaintAndShow();
    }
    AddLines(bench, line, line + 5);
    line += 5;
    bench.PaintAndShow();
    EXPECT_EQ(bench.ScrollbackAndScreen(), Lines(line)) << c.name;
  }
}

// Random writes, scrolls, clears and cursor moves, each followed by a
// paint: the emulator always shows the buffer, and its scrollback holds
// every row that scrolled off the buffer, in order, glyphs and colours.
TEST(VtRenderer, RandomChangesAlwaysShowAsTheBuffer) {
  std::mt19937 random(12345);
  for (int round = 0; round < 40; ++round) {
    int columns = 3 + static_cast<int>(random() % 30);
    int rows = 2 + static_cast<int>(random() % 12);
    Bench bench(columns, rows);
    bench.image.lineFeedReturns = round % 2 == 1;
    bench.Clear();
    std::vector<platform::vt::ScreenCell> scrolledOff;
    for (int step = 0; step < 30; ++step) {
      int changes = 1 + static_cast<int>(random() % 6);
      for (int i = 0; i < changes; ++i) {
        switch (random() % 6) {
          case 0:
          case 1: {
            std::string text;
            int length = 1 + static_cast<int>(random() % (2 * columns));
            for (int k = 0; k < length; ++k) text += static_cast<char>(random() % 256);
            std::uint16_t attribute =
                random() % 3 == 0 ? static_cast<std::uint16_t>(random() % 256) : 7;
            bench.Write(static_cast<int>(random() % columns),
                        static_cast<int>(random() % rows), text, attribute);
            break;
          }
          case 2:
            for (int k = static_cast<int>(random() % 3); k >= 0; --k) bench.ScrollUp();
            break;
          case 3:
            if (random() % 4 == 0) bench.Clear();
            break;
          case 4: {
            int width = static_cast<int>(random() % columns);
            std::uint32_t written = 0;
            std::uint32_t error = 0;
            platform::vt::FillCharacters(
                bench.screen, ' ', static_cast<std::uint32_t>(width),
                Coord{static_cast<std::int16_t>(columns - width),
                      static_cast<std::int16_t>(random() % rows)},
                &written, &error);
            break;
          }
          default:
            bench.Cursor(static_cast<int>(random() % columns),
                         static_cast<int>(random() % rows));
            break;
        }
      }
      scrolledOff.insert(scrolledOff.end(), bench.screen.scrolledOff.begin(),
                         bench.screen.scrolledOff.end());
      std::string bytes = bench.PaintAndShow();
      std::string context = "round " + std::to_string(round) + " step " +
                            std::to_string(step) + " (" + std::to_string(columns) +
                            "x" + std::to_string(rows) + ")";
      ExpectOnlyOwnControls(bytes, context);
      bench.ExpectTerminalShowsBuffer(context);
      bench.ExpectScrollbackHolds(scrolledOff, context);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace

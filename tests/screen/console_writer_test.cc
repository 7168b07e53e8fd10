// The console writer in a real terminal: ConsoleOutput through the POSIX
// console layer, seen through libvterm, on a small window so that wrapping
// and scrolling are cheap to show.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "tests/support/terminal.h"

namespace {

const char* const driver = TEST_DRIVER_DIR "/console_writer_driver";

support::Options Writer(const std::vector<std::string>& steps, int rows = 6,
                        int columns = 20) {
  support::Options options;
  options.argv = {driver};
  options.argv.insert(options.argv.end(), steps.begin(), steps.end());
  options.rows = rows;
  options.columns = columns;
  return options;
}

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "console_writer_" + std::to_string(getpid()) +
         "_" + name;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs the driver to its end; the screen and cursor are then final.
void RunToEnd(support::Terminal& terminal) {
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  ASSERT_EQ(terminal.ExitCode(), 0) << terminal.Describe();
}

bool WaitingForKeys(support::Terminal& terminal) {
  return terminal.WaitFor([&] { return terminal.KeypadApplicationMode(); });
}

struct ScreenCase {
  const char* name;
  std::vector<std::string> steps;
  std::vector<std::string> rows;  // from the top; the others are empty
  support::Position cursor;
};

void ExpectScreen(const ScreenCase& c) {
  support::Terminal terminal(Writer(c.steps));
  RunToEnd(terminal);
  for (int row = 0; row < terminal.Rows(); ++row) {
    std::string expected =
        row < static_cast<int>(c.rows.size()) ? c.rows[row] : "";
    EXPECT_EQ(terminal.Row(row), expected)
        << c.name << ", row " << row << "\n" << terminal.Describe();
  }
  EXPECT_EQ(terminal.Cursor(), c.cursor) << c.name << "\n" << terminal.Describe();
}

TEST(ConsoleWriter, WrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  const ScreenCase cases[] = {
      {"text past the right edge goes on at the left edge one row down",
       {"text:abcdefghijklmnopqrstuvwxy", "push"},
       {"abcdefghijklmnopqrst", "uvwxy"},
       {1, 5}},
      {"text that fills the row leaves the cursor on the next row",
       {"text:abcdefghijklmnopqrst", "push"},
       {"abcdefghijklmnopqrst"},
       {1, 0}},
      {"a line end on the bottom row scrolls the window up one row",
       {"line:1", "line:2", "line:3", "line:4", "line:5", "line:6", "line:7"},
       {"3", "4", "5", "6", "7", ""},
       {5, 0}},
      {"wrapping past the bottom-right cell scrolls",
       {"line:1", "line:2", "line:3", "line:4", "line:5",
        "text:abcdefghijklmnopqrstXY", "push"},
       {"2", "3", "4", "5", "abcdefghijklmnopqrst", "XY"},
       {5, 2}},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

TEST(ConsoleWriter, ControlBytesActAsTheWriterSays) {
  const ScreenCase cases[] = {
      {"7 shows nothing", {"text:ab\\x07c", "push"}, {"abc"}, {0, 3}},
      {"8 moves one cell left, erasing nothing",
       {"text:abc\\x08\\x08X", "push"}, {"aXc"}, {0, 2}},
      {"8 never moves past the left edge", {"text:\\x08\\x08ab", "push"},
       {"ab"}, {0, 2}},
      {"8 never moves back to the row above",
       {"text:abcdefghijklmnopqrstu\\x08\\x08\\x08X", "push"},
       {"abcdefghijklmnopqrst", "X"}, {1, 1}},
      {"10 moves one row down in the same column", {"text:ab\\ncd", "push"},
       {"ab", "  cd"}, {1, 4}},
      {"13 goes to the left edge", {"text:abc\\rX", "push"}, {"Xbc"}, {0, 1}},
      {"13 10 begins the next row", {"text:ab\\r\\ncd", "push"}, {"ab", "cd"},
       {1, 2}},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

TEST(ConsoleWriter, WriteTextShowsAtThePushAndWriteLineAtOnce) {
  support::Terminal terminal(
      Writer({"text:held back", "wait", "push", "wait", "line:at once", "wait"}));
  ASSERT_TRUE(WaitingForKeys(terminal)) << terminal.Describe();
  EXPECT_EQ(terminal.Screen().find("held"), std::string::npos)
      << terminal.Describe();
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForText("held back")) << terminal.Describe();
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForText("at once")) << terminal.Describe();
  terminal.Type("\r");
  RunToEnd(terminal);
}

TEST(ConsoleWriter, ClearScreenPutsTheNextWriteAtTheTopLeft) {
  const ScreenCase cases[] = {
      {"after the writer's own text",
       {"line:first", "line:second", "text:third", "push", "clear", "text:X",
        "push"},
       {"X"},
       {0, 1}},
      {"after what was written past the console",
       {"stdout:one\\r\\ntwo\\r\\nthree", "clear", "text:X", "push"},
       {"X"},
       {0, 1}},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

TEST(ConsoleWriter, GoesOnWhereAnotherProgramLeftTheCursor) {
  const ScreenCase cases[] = {
      {"a child process",
       {"text:abc", "push", "child:printf \"[child]\\n\"", "text:after", "push"},
       {"abc[child]", "after"},
       {1, 5}},
      {"a child process whose output scrolls the terminal",
       {"text:abc", "push", "child:printf \"1\\n2\\n3\\n4\\n5\\n6\\n7\\n\"",
        "text:after", "push"},
       {"3", "4", "5", "6", "7", "after"},
       {5, 5}},
      {"a write through the standard output handle",
       {"text:abc", "push", "stdout:[out]\\r\\n", "text:after", "push"},
       {"abc[out]", "after"},
       {1, 5}},
      {"a write that leaves the cursor inside a row",
       {"line:first", "stdout:12345", "text:after", "push"},
       {"first", "12345after"},
       {1, 10}},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

// The glyphs the cells must show, written out here independently of the
// layer's own table: the console glyphs for 0-31 (0 a blank), then ASCII,
// then ⌂ for 127, then Windows-1252 with U+FFFD for its five holes.
std::vector<std::string> ExpectedGlyphs() {
  const char* low[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•",
                         "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
                         "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",
                         "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  const char* high[32] = {"€", "�", "‚", "ƒ", "„", "…", "†", "‡",
                          "ˆ", "‰", "Š", "‹", "Œ", "�", "Ž", "�",
                          "�", "‘", "’", "“", "”", "•", "–", "—",
                          "˜", "™", "š", "›", "œ", "�", "ž", "Ÿ"};
  std::vector<std::string> glyphs;
  for (int b = 0; b < 32; ++b) glyphs.push_back(low[b]);
  for (int b = 32; b < 127; ++b) glyphs.push_back(std::string(1, static_cast<char>(b)));
  glyphs.push_back("⌂");
  for (int b = 128; b < 160; ++b) glyphs.push_back(high[b - 128]);
  // Windows-1252 agrees with Latin-1 from 160 on.
  for (int b = 160; b < 256; ++b) {
    glyphs.emplace_back();
    platform::AppendUtf8(glyphs.back(), static_cast<std::uint32_t>(b));
  }
  return glyphs;
}

TEST(ConsoleWriter, EveryByteShowsAsOneCharacterAndChangesNoTerminalState) {
  struct Case {
    const char* name;
    const char* step;
    bool controlsAct;  // 7, 8, 10 and 13 act instead of showing
  };
  const Case cases[] = {
      {"bytes written into cells", "cells:0", false},
      {"bytes written through ConsoleOutput", "written", true},
  };
  std::vector<std::string> glyphs = ExpectedGlyphs();
  for (const Case& c : cases) {
    support::Terminal terminal(Writer({c.step}, 10, 32));
    RunToEnd(terminal);
    int cell = 0;
    for (int b = 0; b < 256; ++b) {
      if (c.controlsAct && (b == 7 || b == 8 || b == 10 || b == 13)) continue;
      support::Cell shown = terminal.CellAt(cell / 32, cell % 32);
      EXPECT_EQ(shown.text, glyphs[static_cast<std::size_t>(b)])
          << c.name << ", byte " << b;
      EXPECT_EQ(shown.width, 1) << c.name << ", byte " << b;
      EXPECT_EQ(shown.foreground, support::defaultColor) << c.name << ", byte " << b;
      EXPECT_EQ(shown.background, support::defaultColor) << c.name << ", byte " << b;
      ++cell;
    }
    EXPECT_EQ(terminal.Title(), "") << c.name;
    EXPECT_EQ(terminal.Bells(), 0) << c.name;
    EXPECT_EQ(terminal.UnrecognisedSequences(), 0) << c.name;
    EXPECT_TRUE(terminal.CursorVisible()) << c.name;
    EXPECT_FALSE(terminal.KeypadApplicationMode()) << c.name;
    EXPECT_FALSE(terminal.CursorKeysApplicationMode()) << c.name;
    EXPECT_EQ(terminal.LinesScrolledOff(), 0) << c.name;
  }
}

TEST(ConsoleWriter, EscapeSequencesInTextStayText) {
  // What a hostile catalogue name might hold: a title, colours, cursor-key
  // mode, keypad mode, a clear and a cursor move.
  support::Terminal terminal(Writer(
      {"line:\\e]2;owned\\x07\\e[31;44m\\e[?1h\\e=\\e[2J\\e[HX"}, 6, 40));
  RunToEnd(terminal);
  // The bell (7) acts as the writer's control: it shows nothing.
  EXPECT_EQ(terminal.Row(0), "←]2;owned←[31;44m←[?1h←=←[2J←[HX");
  EXPECT_EQ(terminal.Cursor(), (support::Position{1, 0}));
  EXPECT_EQ(terminal.Title(), "");
  for (int column = 0; column < 30; ++column) {
    EXPECT_EQ(terminal.CellAt(0, column).foreground, support::defaultColor);
    EXPECT_EQ(terminal.CellAt(0, column).background, support::defaultColor);
  }
  EXPECT_FALSE(terminal.CursorKeysApplicationMode());
  EXPECT_FALSE(terminal.KeypadApplicationMode());
  EXPECT_EQ(terminal.Bells(), 0);
}

// The console's own output (WriteConsoleW): a line feed on the bottom row
// scrolls the whole screen, and the row leaving its top reaches the
// terminal's scrollback, in order and once each, however many screenfuls
// go by, in one call or a call per line.
TEST(ConsoleWriter, TheConsolesOwnLineFeedsKeepEveryRowInTheScrollback) {
  constexpr int lines = 40;
  constexpr int rows = 6;
  std::vector<std::string> expected;
  std::string all;
  std::vector<std::string> callPerLine;
  for (int i = 1; i <= lines; ++i) {
    std::string line = "linea " + std::to_string(i);
    std::string end = i < lines ? "\\r\\n" : "";
    expected.push_back(line);
    all += line + end;
    callPerLine.push_back("wide:" + line + end);
  }
  struct Case {
    const char* name;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"in one call", {"wide:" + all}},
      {"a call per line", callPerLine},
  };
  for (const Case& c : cases) {
    support::Terminal terminal(Writer(c.steps, rows));
    RunToEnd(terminal);
    std::vector<std::string> scrolledOff(expected.begin(), expected.end() - rows);
    EXPECT_EQ(terminal.Scrollback(), scrolledOff) << c.name << "\n"
                                                  << terminal.Describe();
    for (int row = 0; row < rows; ++row) {
      EXPECT_EQ(terminal.Row(row), expected[lines - rows + row])
          << c.name << ", row " << row;
    }
    EXPECT_EQ(terminal.Cursor(), (support::Position{rows - 1, 8})) << c.name;
  }
}

// UTF-16 cells (WriteConsoleOutputW) holding ESC, CSI (U+009B) and the text
// of escape sequences show glyphs, and the terminal's title, colours,
// screen and cursor stay as they were.
TEST(ConsoleWriter, WideCellsShowControlsAsGlyphsAndChangeNoTerminalState) {
  support::Terminal terminal(Writer(
      {"line:before",
       "wcells:2,\\e]2;owned\\x07\\e[31;44m\\e[?1h\\e[2J\\e[H\\x9b31mX"},
      6, 40));
  RunToEnd(terminal);
  EXPECT_EQ(terminal.Row(0), "before") << terminal.Describe();
  EXPECT_EQ(terminal.Row(2), "←]2;owned•←[31;44m←[?1h←[2J←[H\xef\xbf\xbd" "31mX")
      << terminal.Describe();
  EXPECT_EQ(terminal.Cursor(), (support::Position{1, 0}));
  EXPECT_EQ(terminal.Title(), "");
  for (int column = 0; column < 40; ++column) {
    EXPECT_EQ(terminal.CellAt(2, column).foreground, support::defaultColor);
    EXPECT_EQ(terminal.CellAt(2, column).background, support::defaultColor);
    EXPECT_EQ(terminal.CellAt(2, column).width, 1);
  }
  EXPECT_FALSE(terminal.CursorKeysApplicationMode());
  EXPECT_EQ(terminal.Bells(), 0);
  EXPECT_EQ(terminal.UnrecognisedSequences(), 0);
  EXPECT_EQ(terminal.LinesScrolledOff(), 0);
}

// The menu lines as the driver writes them.
std::string MenuBytes(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    bytes += std::string(1, static_cast<char>('a' + i % 26)) +
             " para descargar entry number " + std::to_string(i) + "\r\n";
  }
  return bytes + "\r\n> ";
}

// The terminal keeps what a line-by-line program (cat) leaves: the same
// screen and the same scrollback, with about as many bytes.
TEST(ConsoleWriter, ALongMenuLeavesTheScreenAndScrollbackOfWritingItLineByLine) {
  struct Case {
    int entries;
    int rows;
    int columns;
  };
  const Case cases[] = {{50, 6, 20}, {999, 25, 80}};
  for (const Case& c : cases) {
    std::string script = TempPath("menu.txt");
    {
      std::ofstream file(script, std::ios::binary);
      file << MenuBytes(c.entries);
    }
    support::Options plain;
    plain.argv = {"cat", script};
    plain.rows = c.rows;
    plain.columns = c.columns;
    support::Terminal lineByLine(plain);
    RunToEnd(lineByLine);

    support::Terminal writer(Writer({"menu:" + std::to_string(c.entries)},
                                    c.rows, c.columns));
    RunToEnd(writer);
    EXPECT_EQ(writer.Screen(), lineByLine.Screen())
        << c.entries << " entries\n" << writer.Describe();
    EXPECT_EQ(writer.Cursor(), lineByLine.Cursor()) << c.entries << " entries";
    EXPECT_EQ(writer.Scrollback(), lineByLine.Scrollback())
        << c.entries << " entries";

    EXPECT_LE(writer.BytesReceived() * 10, lineByLine.BytesReceived() * 11)
        << c.entries << " entries: " << writer.BytesReceived()
        << " bytes, line by line " << lineByLine.BytesReceived();
    ::testing::Test::RecordProperty(
        "menu_" + std::to_string(c.entries) + "_bytes",
        std::to_string(writer.BytesReceived()));
    unlink(script.c_str());
  }
}

// A long menu is painted a screenful at a time, and what is painted waits
// to be written: it reaches the terminal before whatever comes next, as
// the same text through cat does.
TEST(ConsoleWriter, ALongMenuReachesTheTerminalBeforeWhatFollowsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> after;  // steps after the menu
    std::string typed;               // keys, once the program reads them
    std::string catAfter;            // what cat writes after the menu
  };
  const Case cases[] = {
      {"the end of the run", {}, "", ""},
      {"a key wait", {"wait"}, "\r", "\r\n"},
      {"a child's output", {"child:printf \"hijo\\r\\n\""}, "", "hijo\r\n"},
      {"a write through the standard output handle", {"stdout:fuera\\r\\n"},
       "", "fuera\r\n"},
  };
  for (const Case& c : cases) {
    std::string script = TempPath("menu.txt");
    {
      std::ofstream file(script, std::ios::binary);
      file << MenuBytes(120) << c.catAfter;
    }
    support::Options plain;
    plain.argv = {"cat", script};
    plain.rows = 25;
    plain.columns = 80;
    support::Terminal lineByLine(plain);
    RunToEnd(lineByLine);

    std::vector<std::string> steps = {"menu:120"};
    steps.insert(steps.end(), c.after.begin(), c.after.end());
    support::Terminal writer(Writer(steps, 25, 80));
    if (!c.typed.empty()) {
      ASSERT_TRUE(WaitingForKeys(writer)) << c.name << "\n" << writer.Describe();
      writer.Type(c.typed);
    }
    RunToEnd(writer);
    EXPECT_EQ(writer.Scrollback(), lineByLine.Scrollback()) << c.name;
    EXPECT_EQ(writer.Screen(), lineByLine.Screen())
        << c.name << "\n" << writer.Describe();
    unlink(script.c_str());
  }
}

TEST(ConsoleWriter, NothingReachesARedirectedStandardOutput) {
  std::string out = TempPath("out.txt");
  support::Options options =
      Writer({"line:console text", "clear", "menu:3", "text:more", "push",
              "stdout:through the handle"});
  options.standardOutputFile = out;
  support::Terminal terminal(options);
  RunToEnd(terminal);
  EXPECT_EQ(ReadWhole(out), "through the handle");
  EXPECT_EQ(terminal.Screen(), "\n\n\n\n\n\n") << terminal.Describe();
  EXPECT_EQ(terminal.BytesReceived(), 0u);
  unlink(out.c_str());
}

TEST(ConsoleWriter, AChangeShowsWithinMillisecondsWithoutAPaintPoint) {
  // The driver shows a line, then only makes console calls until a key
  // comes: no key wait, no child, no end paints it meanwhile.
  support::Terminal terminal(Writer({"line:early", "spin"}));
  ASSERT_TRUE(terminal.WaitForText("early")) << terminal.Describe();
  EXPECT_TRUE(terminal.Running());
  terminal.Type("x");
  RunToEnd(terminal);
}

TEST(ConsoleWriter, WorksWhenTheStandardInputIsNotTheTerminal) {
  support::Options options =
      Writer({"stdout:one\r\ntwo", "text:X", "push", "line:", "line:Y"});
  options.standardInput = support::Options::Input::closed;
  support::Terminal terminal(options);
  RunToEnd(terminal);
  EXPECT_EQ(terminal.Row(0), "one");
  EXPECT_EQ(terminal.Row(1), "twoX");
  EXPECT_EQ(terminal.Row(2), "Y");
  EXPECT_EQ(terminal.Cursor(), (support::Position{3, 0}));
}

TEST(ConsoleWriter, ATerminalThatDoesNotAnswerGetsTheBottomRow) {
  support::Options options =
      Writer({"text:abc", "push", "stdout:\\r\\nout\\r\\n", "text:def", "push"});
  options.answerQueries = false;
  support::Terminal terminal(options);
  RunToEnd(terminal);
  // The writer starts on the bottom row; the write through the handle
  // scrolls it up and ends on the bottom row again, where the writer goes
  // on.
  EXPECT_EQ(terminal.Row(3), "abc") << terminal.Describe();
  EXPECT_EQ(terminal.Row(4), "out") << terminal.Describe();
  EXPECT_EQ(terminal.Row(5), "def") << terminal.Describe();
}

TEST(ConsoleWriter, KeysTypedBeforeTheCursorReportAreKept) {
  support::Terminal terminal(Writer({"read"}));
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  // Typed before the harness reads the program's first bytes, so before
  // the report that answers its query.
  terminal.Type("abc\r");
  ASSERT_TRUE(terminal.WaitForText("[abc]")) << terminal.Describe();
  RunToEnd(terminal);
}

TEST(ConsoleWriter, TerminalModesWhileWaitingAndAfterEveryEnd) {
  struct Case {
    const char* name;
    int signal;        // sent while the program waits; 0: Enter typed
    const char* keys;  // typed instead of a signal
  };
  const Case cases[] = {
      {"normal end", 0, "\r"},
      {"Ctrl+C", 0, "\x03"},
      {"SIGTERM", SIGTERM, nullptr},
      {"SIGHUP", SIGHUP, nullptr},
  };
  for (const Case& c : cases) {
    support::Terminal terminal(Writer({"line:waiting", "wait"}));
    ASSERT_TRUE(WaitingForKeys(terminal)) << c.name << "\n" << terminal.Describe();
    EXPECT_FALSE(terminal.EchoOn()) << c.name;
    EXPECT_FALSE(terminal.CanonicalOn()) << c.name;
    if (c.keys != nullptr) {
      terminal.Type(c.keys);
    } else {
      kill(terminal.Pid(), c.signal);
    }
    ASSERT_TRUE(terminal.WaitForExit()) << c.name << "\n" << terminal.Describe();
    if (std::string(c.name) == "normal end") {
      EXPECT_EQ(terminal.ExitCode(), 0) << c.name;
    } else if (std::string(c.name) == "Ctrl+C") {
      EXPECT_EQ(terminal.TermSignal(), SIGINT) << c.name;
    } else {
      EXPECT_EQ(terminal.TermSignal(), c.signal) << c.name;
    }
    EXPECT_TRUE(terminal.EchoOn()) << c.name;
    EXPECT_TRUE(terminal.CanonicalOn()) << c.name;
    EXPECT_FALSE(terminal.KeypadApplicationMode()) << c.name;
  }
}

TEST(ConsoleWriter, AResizedTerminalShowsTheRowsAroundTheCursor) {
  support::Terminal terminal(Writer({"menu:8", "wait"}, 6, 40));
  ASSERT_TRUE(WaitingForKeys(terminal)) << terminal.Describe();
  ASSERT_EQ(terminal.Row(5), ">");
  terminal.Resize(4, 40);
  ASSERT_TRUE(terminal.WaitFor([&] {
    return terminal.Row(3) == ">" && terminal.Row(2).empty() &&
           terminal.Row(1) == "i para descargar entry number 8";
  })) << terminal.Describe();
  EXPECT_EQ(terminal.Cursor(), (support::Position{3, 2}));
  terminal.Type("\r");
  RunToEnd(terminal);
}

}  // namespace

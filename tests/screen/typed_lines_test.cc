// The line editor in a real terminal, with the line program of the tests
// (tests/support/console_lines.h).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/console_lines.h"
#include "tests/support/terminal.h"

namespace {

using support::ConsoleLinesRun;
using support::consoleLinesProgram;

// ---------------------------------------------------------------------------
// Typing in a terminal
// ---------------------------------------------------------------------------

// Keys as the user types them, each step shown on the screen before the
// next: the echo comes from the editor, not from the terminal.
TEST(LineEditorScreen, EchoesAndEditsTheTypedLine) {
  support::Terminal terminal(ConsoleLinesRun(1));
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  ASSERT_TRUE(terminal.WaitForText("> ")) << terminal.Describe();

  struct Step {
    const char* name;
    std::string keys;
    std::string row;  // row 0 afterwards
    int column;       // the cursor's
  };
  const Step steps[] = {
      {"typing", "abcd", "> abcd", 6},
      {"Backspace (DEL)", "\x7f", "> abc", 5},
      {"Left, Left", "\x1b[D\x1bOD", "> abc", 3},
      {"a letter overwrites", "X", "> aXc", 4},
      {"Backspace inside the line does nothing", "\x08", "> aXc", 4},
      {"Home", "\x1b[H", "> aXc", 2},
      {"End", "\x1b[4~", "> aXc", 5},
      {"Ctrl+Left does nothing", "\x1b[1;5D", "> aXc", 5},
      {"Alt+b (ESC b) does nothing", "\x1b" "b", "> aXc", 5},
      {"Esc clears", "\x1b", ">", 2},
      {"typing again", "n\xc3\xb1o/", "> n\xc3\xb1o/", 6},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    terminal.Type(step.keys);
    EXPECT_TRUE(terminal.WaitFor([&] {
      return terminal.Row(0) == step.row &&
             terminal.Cursor() == (support::Position{0, step.column});
    })) << terminal.Describe();
  }
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(terminal.ExitCode(), 0);
  EXPECT_EQ(terminal.Row(1), "[n<241>o/]");
  EXPECT_EQ(terminal.Row(2), "end");
}

// Each row runs the program for `lines` lines in a terminal of its size,
// types with `type`, and expects the program to end normally with each of
// `shown` on the screen and none of `notShown`.
struct TypedLines {
  const char* name;
  int lines;
  int rows;
  int columns;
  std::function<void(support::Terminal&)> type;
  std::vector<std::string> shown;
  std::vector<std::string> notShown;
};

// The screen at the end shows each of `shown` and none of `notShown`.
void ExpectScreen(const support::Terminal& terminal,
                  const std::vector<std::string>& shown,
                  const std::vector<std::string>& notShown) {
  for (const std::string& text : shown) {
    EXPECT_NE(terminal.Screen().find(text), std::string::npos)
        << text << "\n" << terminal.Describe();
  }
  for (const std::string& text : notShown) {
    EXPECT_EQ(terminal.Screen().find(text), std::string::npos)
        << text << "\n" << terminal.Describe();
  }
}

void AtThePrompt(support::Terminal& terminal) {
  ASSERT_TRUE(terminal.WaitForText("> ")) << terminal.Describe();
}

const TypedLines typedLines[] = {
    {"keypad Enter and / in application keypad mode, as the emulator sends "
     "them",
     2, 6, 30,
     [](support::Terminal& terminal) {
       AtThePrompt(terminal);
       ASSERT_TRUE(terminal.WaitFor([&] { return terminal.KeypadApplicationMode(); }))
           << terminal.Describe();
       terminal.TypeCharacter('a');
       terminal.PressKey(VTERM_KEY_KP_DIVIDE);
       terminal.PressKey(VTERM_KEY_KP_5);
       terminal.PressKey(VTERM_KEY_KP_ENTER);
       terminal.TypeCharacter('b');
       terminal.PressKey(VTERM_KEY_KP_ENTER, VTERM_MOD_CTRL);
     },
     {"[a/5]", "[b]"},
     {}},
    {"keys typed before the program asks for them are kept for the line", 2, 6,
     30, [](support::Terminal& terminal) { terminal.Type("first\rsecond\r"); },
     {"[first]", "[second]"},
     {}},
    {"a line takes at most 254 bytes", 1, 12, 40,
     [](support::Terminal& terminal) {
       AtThePrompt(terminal);
       terminal.Type(std::string(250, 'x'));
       terminal.Type("abcdefgh");
       ASSERT_TRUE(terminal.WaitForText("abcd")) << terminal.Describe();
       terminal.Type("\r");
     },
     {"xabcd]"},
     {"abcde"}},
};

TEST(LineEditorScreen, TakesTheTypedLinesByTheTable) {
  for (const TypedLines& row : typedLines) {
    SCOPED_TRACE(row.name);
    support::Terminal terminal(ConsoleLinesRun(row.lines, row.rows, row.columns));
    ASSERT_TRUE(terminal.Started()) << terminal.StartError();
    row.type(terminal);
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
    EXPECT_EQ(terminal.ExitCode(), 0);
    ExpectScreen(terminal, row.shown, row.notShown);
  }
}

// ---------------------------------------------------------------------------
// The terminal's mode after the run
// ---------------------------------------------------------------------------

// A shell saves the terminal's mode, runs the program for `lines` lines,
// and tells the program's status and whether the mode is the same
// afterwards; on Ctrl+C its trap tells.
support::Options ModeCheck(int lines) {
  const std::string compare =
      "if [ \"$saved\" = \"$(stty -g)\" ]; then echo MODE KEPT; "
      "else echo MODE CHANGED; fi";
  support::Options options;
  options.argv = {"/bin/bash", "-c",
                  "saved=$(stty -g); trap '" + compare + "; exit' INT; " +
                      consoleLinesProgram + " " + std::to_string(lines) +
                      "; echo \"status $?\"; " + compare};
  options.rows = 8;
  options.columns = 40;
  return options;
}

TEST(LineEditorScreen, LeavesTheTerminalAsFoundOnEveryWayOut) {
  struct Keys {
    std::string typed;
    std::string shownAfter;  // waited for before the next keys; may be empty
  };
  struct Row {
    const char* name;
    int lines;
    std::vector<Keys> keys;
    std::vector<std::string> shown;
    std::vector<std::string> notShown;
  };
  const Row rows[] = {
      {"a normal end", 1, {{"ok\r", ""}}, {"status 0", "MODE KEPT"}, {}},
      {"a stop", 3, {{"stop\r", ""}},
       {"Runtime error 2", "status 2", "MODE KEPT"}, {}},
      {"Ctrl+C in the middle of a line, which ends the run at once", 3,
       {{"half a li", "half a li"}, {"\x03", ""}},
       {"MODE KEPT"},
       {"[half"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::Terminal terminal(ModeCheck(row.lines));
    ASSERT_TRUE(terminal.Started()) << terminal.StartError();
    ASSERT_TRUE(terminal.WaitForText("> ")) << terminal.Describe();
    for (const Keys& keys : row.keys) {
      terminal.Type(keys.typed);
      if (!keys.shownAfter.empty()) {
        ASSERT_TRUE(terminal.WaitForText(keys.shownAfter)) << terminal.Describe();
      }
    }
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
    ExpectScreen(terminal, row.shown, row.notShown);
  }
}

}  // namespace

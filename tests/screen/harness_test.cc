// The harness itself, driven by small shell programs whose effect on a
// terminal is known.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/terminal.h"

namespace {

// Builds options that run `script` under bash -c in a terminal of 6 rows by 20 columns, small
// enough that a few short lines wrap and scroll.
support::Options Shell(const std::string& script, int rows = 6,
                       int columns = 20) {
  support::Options options;
  options.argv = {"/bin/bash", "-c", script};
  options.rows = rows;
  options.columns = columns;
  return options;
}

// The process id in the name keeps concurrent runs of this test binary from sharing files in the
// common temporary directory.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "harness_" + std::to_string(getpid()) + "_" +
         name;
}

TEST(Harness, ShowsRowsAndCursor) {
  support::Terminal terminal(Shell("printf 'one\\r\\ntwo\\r\\n  three'"));
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(terminal.Row(0), "one");
  EXPECT_EQ(terminal.Row(1), "two");
  EXPECT_EQ(terminal.Row(2), "  three");
  EXPECT_EQ(terminal.Row(3), "");
  // Row 2 holds "  three", seven characters, so the cursor rests in column 7 just past them.
  // Screen() ends every one of the six rows with a newline, blank rows included.
  EXPECT_EQ(terminal.Cursor(), (support::Position{2, 7}));
  EXPECT_EQ(terminal.Screen(), "one\ntwo\n  three\n\n\n\n");
  // The terminal turns each LF into CR LF (ONLCR): 17 bytes become 19.
  EXPECT_EQ(terminal.BytesReceived(), 19u);
  EXPECT_GE(terminal.ReadChunks(), 1u);
}

TEST(Harness, WrapsAndScrollsLikeATerminal) {
  // 25 letters on a 20-column terminal, then enough lines to scroll twice.
  support::Terminal terminal(
      Shell("printf 'abcdefghijklmnopqrstuvwxy\\r\\n1\\r\\n2\\r\\n3\\r\\n4\\r\\n5'"));
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(terminal.Row(0), "uvwxy");
  EXPECT_EQ(terminal.Row(5), "5");
  EXPECT_EQ(terminal.LinesScrolledOff(), 1);
}

TEST(Harness, ReportsExitCodeAndSignal) {
  struct Case {
    const char* name;
    const char* script;
    int exitCode;
    int signal;
  };
  // An exit code of -1 marks a run that ended by a signal. kill $$ signals the bash process
  // itself, so no child stands in between.
  const Case cases[] = {
      {"normal end", "exit 0", 0, 0},
      {"exit code", "exit 3", 3, 0},
      {"killed by SIGTERM", "kill -TERM $$", -1, SIGTERM},
      {"killed by SIGINT", "kill -INT $$", -1, SIGINT},
  };
  for (const Case& c : cases) {
    support::Terminal terminal(Shell(c.script));
    ASSERT_TRUE(terminal.WaitForExit()) << c.name << "\n" << terminal.Describe();
    EXPECT_EQ(terminal.ExitCode(), c.exitCode) << c.name;
    EXPECT_EQ(terminal.TermSignal(), c.signal) << c.name;
  }
}

TEST(Harness, AnswersCursorPositionQuery) {
  // The program moves the cursor, asks where it is and prints the answer.
  support::Terminal terminal(Shell(
      "stty raw -echo; printf '\\033[3;5H\\033[6n';"
      " IFS= read -r -d R reply; stty sane;"
      " printf '\\r\\ngot %s\\r\\n' \"${reply#?}\""));
  // The answer is ESC [ 3 ; 5 R. read -d R stops at the R and drops it, and ${reply#?} strips the
  // leading ESC, which leaves "[3;5". Raw mode without echo lets read see the answer byte by byte
  // and keeps it off the screen.
  ASSERT_TRUE(terminal.WaitForText("got [3;5")) << terminal.Describe();
  EXPECT_GT(terminal.AnswerBytes(), 0u);
  ASSERT_TRUE(terminal.WaitForExit());
  EXPECT_EQ(terminal.ExitCode(), 0);
}

TEST(Harness, CanPlayATerminalThatDoesNotAnswer) {
  support::Options options = Shell(
      "stty raw -echo; printf '\\033[6n';"
      " if IFS= read -r -t 0.3 -d R reply; then echo answered;"
      " else echo silent; fi; stty sane");
  // With no answer coming, read times out after 0.3 seconds and the script prints "silent".
  options.answerQueries = false;
  support::Terminal terminal(options);
  ASSERT_TRUE(terminal.WaitForText("silent")) << terminal.Describe();
  EXPECT_EQ(terminal.AnswerBytes(), 0u);
}

TEST(Harness, TypesIntoTheProgram) {
  support::Terminal terminal(
      Shell("printf 'name? '; read line; echo \"<$line>\""));
  ASSERT_TRUE(terminal.WaitForText("name?")) << terminal.Describe();
  // read waits in canonical mode, so the line reaches it only once Enter is pressed.
  terminal.Type("abc");
  terminal.PressKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(terminal.WaitForText("<abc>")) << terminal.Describe();
  ASSERT_TRUE(terminal.WaitForExit());
}

TEST(Harness, ReadsColoursTitleAndKeyModes) {
  support::Terminal terminal(Shell(
      "printf '\\033]2;the title\\007\\033[31;44mX\\033[0mY\\033[93;100mZ"
      "\\033=\\033[?1h'; read"));
  ASSERT_TRUE(terminal.WaitForText("XYZ")) << terminal.Describe();
  support::Cell x = terminal.CellAt(0, 0);
  EXPECT_EQ(x.text, "X");
  // SGR 31 and 44 give palette indices 1 and 4. The bright codes 93 and 100 give 11 and 8.
  EXPECT_EQ(x.foreground, 1);
  EXPECT_EQ(x.background, 4);
  support::Cell y = terminal.CellAt(0, 1);
  EXPECT_EQ(y.foreground, support::defaultColor);
  EXPECT_EQ(y.background, support::defaultColor);
  support::Cell z = terminal.CellAt(0, 2);
  EXPECT_EQ(z.foreground, 11);
  EXPECT_EQ(z.background, 8);
  EXPECT_EQ(terminal.CellAt(0, 3).text, "");
  EXPECT_EQ(terminal.Title(), "the title");
  // ESC = sets keypad application mode and ESC [ ? 1 h sets cursor-key application mode. The
  // trailing read keeps the shell alive while these are checked, and the typed "\r" then lets it
  // end.
  EXPECT_TRUE(terminal.KeypadApplicationMode());
  EXPECT_TRUE(terminal.CursorKeysApplicationMode());
  EXPECT_EQ(terminal.UnrecognisedSequences(), 0);
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForExit());
}

TEST(Harness, DefaultModesAndUnrecognisedSequences) {
  support::Terminal terminal(Shell("printf 'a\\033[5;5zb'; read"));
  ASSERT_TRUE(terminal.WaitForText("ab")) << terminal.Describe();
  EXPECT_FALSE(terminal.KeypadApplicationMode());
  EXPECT_FALSE(terminal.CursorKeysApplicationMode());
  // The final byte z is not a known CSI command, so the sequence counts once as unrecognised. The
  // letters on either side still land side by side.
  EXPECT_EQ(terminal.UnrecognisedSequences(), 1);
}

TEST(Harness, RedirectsStandardStreams) {
  std::string in = TempPath("in.txt");
  std::string out = TempPath("out.txt");
  {
    std::ofstream file(in);
    file << "from the file\n";
  }
  support::Options options =
      Shell("read line; echo \"out:$line\"; echo err >&2; echo \"$EXTRA\"; pwd >&2");
  options.standardInput = support::Options::Input::file;
  options.standardInputFile = in;
  options.standardOutputFile = out;
  options.environment = {"EXTRA=given"};
  options.workingDirectory = "/tmp";
  options.columns = 40;
  support::Terminal terminal(options);
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  // Standard output goes to the file, so the terminal shows only what went to standard error:
  // "err" and the working directory.
  EXPECT_EQ(terminal.Row(0), "err");
  EXPECT_EQ(terminal.Row(1), "/tmp");
  std::ifstream file(out);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "out:from the file\ngiven\n");
  unlink(in.c_str());
  unlink(out.c_str());
}

TEST(Harness, ClosedStandardInput) {
  support::Options options =
      Shell("if read -r line 2>/dev/null; then echo read; else echo closed; fi");
  options.standardInput = support::Options::Input::closed;
  support::Terminal terminal(options);
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  // With the input closed, read fails and takes the else branch.
  EXPECT_EQ(terminal.Row(0), "closed");
}

TEST(Harness, ReportsAProgramThatCannotStart) {
  support::Options options;
  options.argv = {"/nonexistent/program"};
  support::Terminal terminal(options);
  EXPECT_FALSE(terminal.Started());
  // The exec fails in the child, so Started() is false and the error text names exec.
  EXPECT_NE(terminal.StartError().find("exec"), std::string::npos)
      << terminal.StartError();
}

TEST(Harness, ResizeReachesTheProgram) {
  support::Terminal terminal(Shell(
      "trap 'echo \"size $(stty size)\"' WINCH; echo ready;"
      " while :; do read -t 0.05 && break; done"));
  ASSERT_TRUE(terminal.WaitForText("ready")) << terminal.Describe();
  terminal.Resize(8, 30);
  ASSERT_TRUE(terminal.WaitForText("size 8 30")) << terminal.Describe();
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForExit());
}

}  // namespace

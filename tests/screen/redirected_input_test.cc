// The line input when the standard input is a file or closed: the whole
// run of the line program of the tests (tests/support/console_lines.h) in
// a real terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/console_lines.h"
#include "tests/support/terminal.h"

namespace {

using support::ConsoleLinesRun;

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "line_input_" + std::to_string(getpid()) +
         "_" + name;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Each row runs the program for up to 20 lines with the standard input a
// file of `bytes` or closed, and the standard output a file, which must
// hold `output` when the program has ended with status 0.
TEST(LineInput, ReadsTheLinesOfAStandardInputThatIsNoConsole) {
  using Input = support::Options::Input;
  struct Row {
    const char* name;
    Input input;
    std::string bytes;
    std::string output;
  };
  const Row rows[] = {
      {"a file's lines, to its end", Input::file,
       "2\n\nthird line\r\n" + std::string(300, 'x') + "\nlast, no line end",
       "[2]\r\n[]\r\n[third line]\r\n[" + std::string(254, 'x') +
           "]\r\n[last, no line end]\r\nend\r\n"},
      {"an empty file", Input::file, "", "end\r\n"},
      {"a closed standard input", Input::closed, "", "end\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support::Options options = ConsoleLinesRun(20);
    options.standardInput = row.input;
    options.standardInputFile = TempPath("input");
    options.standardOutputFile = TempPath("output");
    if (row.input == Input::file) {
      std::ofstream(options.standardInputFile, std::ios::binary) << row.bytes;
    }
    {
      support::Terminal terminal(options);
      ASSERT_TRUE(terminal.Started()) << terminal.StartError();
      ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
      EXPECT_EQ(terminal.ExitCode(), 0);
    }
    EXPECT_EQ(ReadWhole(options.standardOutputFile), row.output);
    std::remove(options.standardInputFile.c_str());
    std::remove(options.standardOutputFile.c_str());
  }
}

// With the output on the terminal, the terminal is opened for its reports:
// it must not take the closed input's descriptor and become the input.
TEST(LineInput, AClosedStandardInputEndsTheRunInATerminal) {
  support::Options options = ConsoleLinesRun(20);
  options.standardInput = support::Options::Input::closed;
  support::Terminal terminal(options);
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(terminal.ExitCode(), 0);
  EXPECT_NE(terminal.Screen().find("end"), std::string::npos)
      << terminal.Describe();
}

}  // namespace

// The end of a run on a real terminal: the report where the cursor stands,
// its walk cut after 9 lines, and Ctrl+C taking the default way out.
//
// The report on the terminal is compared with the same run's report in a
// file or a pipe (tests/process/runtime_stop_test.cc resolves those addresses
// with addr2line): the addresses are offsets in the image, the same in
// every run.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/report.h"
#include "tests/support/scratch.h"
#include "tests/support/stand_in_downloader.h"
#include "tests/support/terminal.h"

namespace {

namespace fs = std::filesystem;

const std::string catalogo = CATALOGO_PATH;
const std::string driver = std::string(TEST_DRIVER_DIR) + "/runtime_stops";

constexpr int rows = 24;
constexpr int columns = 80;

using support::ScratchDirectory;

// The rows of the screen from the one that starts the report, up to and
// including the first empty row after it.
std::vector<std::string> ReportRows(const support::Terminal& terminal) {
  std::vector<std::string> shown;
  int row = 0;
  while (row < terminal.Rows() &&
         terminal.Row(row).rfind("Runtime error ", 0) != 0) {
    ++row;
  }
  for (; row < terminal.Rows(); ++row) {
    shown.push_back(terminal.Row(row));
    if (shown.back().empty()) break;
  }
  return shown;
}

// `downloader` serves the catalogue files, as the test arranged them.
support::Options OnTerminal(std::vector<std::string> argv,
                            const fs::path& directory,
                            const support::StandInDownloader& downloader) {
  support::Options options;
  options.argv = std::move(argv);
  options.rows = rows;
  options.columns = columns;
  options.workingDirectory = directory.string();
  options.environment = downloader.Environment();
  return options;
}

// The same run with its standard output on a pipe.
std::vector<std::string> ReportInPipe(
    std::vector<std::string> argv, const fs::path& directory,
    const support::StandInDownloader& downloader) {
  support::ProcessOptions options;
  options.argv = std::move(argv);
  options.environment = downloader.Environment();
  options.workingDirectory = directory.string();
  support::ProcessResult run = support::RunProcess(options);
  EXPECT_TRUE(run.finished) << run.startError;
  return support::CrLfLines(run.output);
}

// The fetches succeed, and "1.zvd" is a link to nothing: the loader's open
// of it stops the run with code 2.
TEST(RuntimeReport, MissingCatalogueFileShowsTheReportOnTheTerminal) {
  ScratchDirectory directory;
  support::StandInDownloader downloader;
  downloader.ServeDanglingKeysFile();
  downloader.Serve("2.zvd", "");
  downloader.Serve("3.zvd", "");
  support::Terminal terminal(
      OnTerminal({catalogo}, directory.Path(), downloader));
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(terminal.ExitCode(), 2);

  std::vector<std::string> expected =
      ReportInPipe({catalogo}, directory.Path(), downloader);
  ASSERT_EQ(expected.size(), 5u);
  EXPECT_EQ(ReportRows(terminal), expected) << terminal.Describe();
  // Nothing else reaches the terminal: no standard error, no other text.
  std::string screen;
  for (const std::string& line : expected) screen += line + "\n";
  screen += std::string(rows - expected.size(), '\n');
  EXPECT_EQ(terminal.Screen(), screen);
}

TEST(RuntimeReport, WalkStopsAfterNineLinesOnATerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    // The faulting instruction differs from run to run: the kernel places
    // the stack at a random offset, so the page beyond its limit is first
    // touched by a different instruction of the recursing routine.
    bool placeVaries = false;
  };
  const Case cases[] = {
      // Depth d gives d + 3 back-trace lines in all.
      {"whole chain of 9 lines", {"recursion", "6"}, 3},
      {"one frame too many", {"recursion", "7"}, 3},
      {"deep recursion", {"recursion", "500"}, 3},
      {"stack overflow", {"stack-overflow"}, 202, true},
  };
  support::StandInDownloader noDownloads;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    std::vector<std::string> argv = {driver};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    support::Terminal terminal(OnTerminal(argv, directory.Path(), noDownloads));
    ASSERT_TRUE(terminal.Started()) << terminal.StartError();
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
    EXPECT_EQ(terminal.ExitCode(), c.exitCode);

    // The location line, its repetition, 9 back-trace lines, the empty
    // line: the first lines of the same report away from a terminal.
    std::vector<std::string> whole =
        ReportInPipe(argv, directory.Path(), noDownloads);
    ASSERT_GE(whole.size(), 12u);
    std::vector<std::string> expected(whole.begin(), whole.begin() + 11);
    expected.push_back("");
    std::vector<std::string> shown = ReportRows(terminal);
    if (c.placeVaries && shown.size() == expected.size()) {
      // The place stands twice, the same both times, in each report.
      const std::string head = "Runtime error 202 at $";
      ASSERT_EQ(shown[0].rfind(head, 0), 0u) << terminal.Describe();
      EXPECT_EQ(shown[1], "  $" + shown[0].substr(head.size()));
      for (std::vector<std::string>* report : {&shown, &expected}) {
        (*report)[0] = head + "########";
        (*report)[1] = "  $########";
      }
    }
    EXPECT_EQ(shown, expected) << terminal.Describe();
  }
}

// ---------------------------------------------------------------------------
// What the run wrote before the stop
// ---------------------------------------------------------------------------

// The console writer holds the lines a run writes until something shows
// them; a stop shows them before the report, which starts where they left
// the cursor: on the row of "fin", which has no line end. Lines that
// scrolled the window have scrolled it before the report is written below
// them.
TEST(RuntimeReport, WhatWasWrittenComesBeforeTheReport) {
  support::StandInDownloader noDownloads;
  for (const support::WrittenThenStopCase& c : support::writtenThenStopCases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    std::vector<std::string> argv = {driver, "written-then-check",
                                     std::to_string(c.count)};
    support::Terminal terminal(OnTerminal(argv, directory.Path(), noDownloads));
    ASSERT_TRUE(terminal.Started()) << terminal.StartError();
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
    EXPECT_EQ(terminal.ExitCode(), 2);

    // Away from a terminal the lines go nowhere: the report alone.
    std::vector<std::string> report =
        ReportInPipe(argv, directory.Path(), noDownloads);
    ASSERT_GE(report.size(), 3u);
    ASSERT_EQ(report[0].rfind("Runtime error 2 at $", 0), 0u) << report[0];
    std::vector<std::string> lines = support::LinesThenReport(c.count, report, rows);
    std::string expected;
    for (const std::string& line : lines) expected += line + "\n";
    expected += std::string(rows - lines.size(), '\n');
    EXPECT_EQ(terminal.Screen(), expected) << terminal.Describe();
    EXPECT_EQ(terminal.Cursor(), (support::Position{static_cast<int>(lines.size()) - 1, 0}))
        << terminal.Describe();
  }
}

// ---------------------------------------------------------------------------
// Ctrl+C
// ---------------------------------------------------------------------------

// A downloader that serves a catalogue of one entry.
void ServeCatalogue(const support::StandInDownloader& downloader) {
  downloader.Serve("1.zvd", "1\r\n");
  downloader.Serve("2.zvd", "uno\r\n");
  downloader.Serve("3.zvd", "uno.bin\r\n");
}

TEST(RuntimeReport, CtrlCAtThePromptEndsTheRunByTheSignal) {
  ScratchDirectory directory;
  support::StandInDownloader downloader;
  ServeCatalogue(downloader);
  support::Terminal terminal(OnTerminal({catalogo}, directory.Path(), downloader));
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  ASSERT_TRUE(terminal.WaitForText("> ")) << terminal.Describe();
  terminal.Type("\x03");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(terminal.TermSignal(), SIGINT);
  EXPECT_EQ(terminal.Screen().find("Runtime error"), std::string::npos)
      << terminal.Describe();
}

// The program run by a shell that compares the terminal's mode (stty -g)
// before and after it, prints "status <its exit status> <same|changed>"
// and then waits for a line, so that the terminal can be looked at as the
// program left it. `preamble` runs first. The shell finds stty on the
// test's PATH; the program finds the downloader's wget.
support::Options InModeComparingShell(const std::string& preamble,
                                      const fs::path& directory,
                                      const support::StandInDownloader& downloader) {
  support::Options options;
  options.argv = {"/bin/bash", "-c",
                  preamble + "; before=$(stty -g); PATH=$RUN_PATH \"$0\";"
                  " status=$?; after=$(stty -g);"
                  " if [ \"$before\" = \"$after\" ]; then mode=same;"
                  " else mode=changed; fi; printf '\\r\\nstatus %s %s\\r\\n'"
                  " \"$status\" \"$mode\"; read -r ignored",
                  catalogo};
  options.rows = rows;
  options.columns = columns;
  options.workingDirectory = directory.string();
  for (const std::string& entry : downloader.Environment()) {
    options.environment.push_back(entry.rfind("PATH=", 0) == 0 ? "RUN_" + entry
                                                               : entry);
  }
  return options;
}

TEST(RuntimeReport, CtrlCAtThePromptLeavesTheTerminalInItsMode) {
  // The shell survives the Ctrl+C: its trap is not inherited.
  ScratchDirectory directory;
  support::StandInDownloader downloader;
  ServeCatalogue(downloader);
  support::Terminal terminal(
      InModeComparingShell("trap : INT", directory.Path(), downloader));
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  ASSERT_TRUE(terminal.WaitForText("> ")) << terminal.Describe();
  terminal.Type("\x03");
  // 130: ended by SIGINT.
  ASSERT_TRUE(terminal.WaitForText("status 130 same")) << terminal.Describe();
  EXPECT_EQ(terminal.Screen().find("Runtime error"), std::string::npos);
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
}

// ---------------------------------------------------------------------------
// Other signals that end the run
// ---------------------------------------------------------------------------

// Each signal whose default action ends a process, sent by another process
// while the program waits at the prompt: the terminal's mode, its keypad
// mode and the cursor are as before the run, and the program died by that
// very signal.
TEST(RuntimeReport, SignalsThatEndTheRunRestoreTheTerminal) {
  const int signals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGABRT, SIGUSR1,
                         SIGUSR2, SIGALRM,   SIGTERM, SIGIO,   SIGXCPU,
                         SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR,  SIGSYS,
                         SIGSTKFLT, SIGRTMIN, SIGRTMAX};
  support::StandInDownloader downloader;
  ServeCatalogue(downloader);
  for (int signalNumber : signals) {
    SCOPED_TRACE(strsignal(signalNumber));
    ScratchDirectory directory;
    // No core file for the signals whose default action dumps one.
    support::Terminal terminal(
        InModeComparingShell("ulimit -c 0", directory.Path(), downloader));
    ASSERT_TRUE(terminal.Started()) << terminal.StartError();
    ASSERT_TRUE(terminal.WaitForText("> ")) << terminal.Describe();
    // At the prompt the console has the terminal in its own modes.
    ASSERT_TRUE(terminal.WaitFor([&] { return terminal.KeypadApplicationMode(); }))
        << terminal.Describe();
    EXPECT_FALSE(terminal.EchoOn());
    pid_t program = support::FirstChildOf(terminal.Pid());
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, signalNumber), 0);

    const std::string expected =
        "status " + std::to_string(128 + signalNumber) + " same";
    ASSERT_TRUE(terminal.WaitForText(expected)) << terminal.Describe();
    // The shell waits for a line: the terminal as the program left it.
    EXPECT_FALSE(terminal.KeypadApplicationMode());
    EXPECT_FALSE(terminal.CursorKeysApplicationMode());
    EXPECT_TRUE(terminal.CursorVisible());
    EXPECT_TRUE(terminal.EchoOn());
    EXPECT_TRUE(terminal.CanonicalOn());
    EXPECT_EQ(terminal.Screen().find("Runtime error"), std::string::npos);
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  }
}

// A program started with SIGINT ignored (in the background, say) stays
// immune to it: the signal changes nothing, and the run goes on to its end.
TEST(RuntimeReport, InheritedIgnoredInterruptStaysIgnored) {
  ScratchDirectory directory;
  support::StandInDownloader downloader;
  ServeCatalogue(downloader);
  support::Options options =
      OnTerminal({"/usr/bin/env", "--ignore-signal=INT", catalogo},
                 directory.Path(), downloader);
  support::Terminal terminal(options);
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  ASSERT_TRUE(terminal.WaitForText("> ")) << terminal.Describe();
  ASSERT_EQ(kill(terminal.Pid(), SIGINT), 0);
  terminal.Type("9\r");
  ASSERT_TRUE(terminal.WaitForText("No hay ninguna entrada con esa tecla."))
      << terminal.Describe();
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(terminal.TermSignal(), 0);
  EXPECT_EQ(terminal.ExitCode(), 1);
}

}  // namespace

// The end of a run of the Windows build under Wine: the run-time error
// report of a failed open in the loader in a file and on the terminal, its addresses
// resolved with MinGW's addr2line, the processor faults that the fault
// filter turns into stops (a stack overflow included), and Ctrl+C.
//
// Report addresses are offsets from the image's load address, relative
// virtual addresses: addr2line wants the image base of the PE header
// added back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/terminal.h"
#include "tests/support/process.h"
#include "tests/support/report.h"
#include "tests/support/stand_in_downloader.h"
#include "tests/wine/pe_image.h"
#include "tests/wine/wine_bed.h"

namespace {

namespace fs = std::filesystem;
using support::ParsedReport;
using support::ParseReport;
using winebed::Build;

const std::string faultsProgram = CATALOGO_WINDOWS_FAULTS_EXE;
const char* const addr2line = "/usr/bin/x86_64-w64-mingw32-addr2line";

constexpr int rows = 24;
constexpr int columns = 80;

std::string Missing() {
  std::string missing = winebed::Missing(Build::windows);
  if (!missing.empty()) return missing;
  if (!fs::exists(faultsProgram)) return "no " + faultsProgram + " (build the Windows tree)";
  if (access(addr2line, X_OK) != 0) {
    return std::string(addr2line) + " is missing (binutils-mingw-w64-x86-64)";
  }
  return "";
}

// `argv` (a Windows program and its arguments) run by Wine in the stage's
// working directory for the Windows build, with no terminal, its standard
// output into `output`; with a stand-in `downloader`, the wget.exe bridge
// on its search path, which runs the first wget on PATH: the stand-in's.
support::ProcessOptions UnderWine(
    std::vector<std::string> argv, const winebed::Stage& stage,
    const fs::path& output,
    const support::StandInDownloader* downloader = nullptr) {
  support::ProcessOptions options;
  options.argv = {"/usr/bin/wine"};
  options.argv.insert(options.argv.end(), argv.begin(), argv.end());
  options.environment = stage.Environment();
  for (const std::string& entry : winebed::WineEnvironment(
           downloader != nullptr ? winebed::Downloader::bridge : winebed::Downloader::none)) {
    options.environment.push_back(entry);
  }
  options.environment.push_back("PATH=/usr/bin:/bin");
  if (downloader != nullptr) {
    for (const std::string& entry : downloader->Environment("/usr/bin:/bin")) {
      options.environment.push_back(entry);
    }
  }
  options.workingDirectory = stage.Work(Build::windows).string();
  options.output = support::OutputTo::file;
  options.outputFile = output.string();
  options.timeoutMs = 60000;
  return options;
}

// The routine that MinGW's addr2line names at `offset` in `image` (the
// outermost of those inlined there), without its scope or parameters; ""
// if none.
std::string RoutineAt(const std::string& image, std::uint32_t offset) {
  pe::Image headers;
  if (!pe::LoadImage(image, &headers).empty()) return "";
  std::vector<std::string> functions =
      support::FunctionsAt(image, headers.imageBase + offset, addr2line);
  if (functions.empty()) return "";
  std::string routine = functions.back();
  routine = routine.substr(0, routine.find('('));
  std::size_t scope = routine.rfind("::");
  return scope == std::string::npos ? routine : routine.substr(scope + 2);
}

// `argv` under Wine on the terminal, to its end.
struct TerminalRun {
  bool ended = false;
  int exitCode = -1;
  // Every row, each as a line of the report would be: its text and CR LF.
  std::string rows;
  support::Position cursor{0, 0};
  std::string screen;
};

TerminalRun OnTerminal(std::vector<std::string> argv, const winebed::Stage& stage,
                       const support::StandInDownloader* downloader = nullptr) {
  std::vector<std::string> environment = stage.Environment();
  if (downloader != nullptr) {
    for (const std::string& entry : downloader->Environment("/usr/bin:/bin")) {
      environment.push_back(entry);
    }
  }
  support::Options options = winebed::ProgramOptions(
      Build::windows, std::move(argv), stage.Work(Build::windows).string(),
      environment,
      downloader != nullptr ? winebed::Downloader::bridge : winebed::Downloader::none);
  options.rows = rows;
  options.columns = columns;
  support::Terminal terminal(options);
  TerminalRun run;
  run.ended = terminal.WaitForExit(60000);
  run.exitCode = terminal.ExitCode();
  for (int row = 0; row < rows; ++row) run.rows += terminal.Row(row) + "\r\n";
  run.cursor = terminal.Cursor();
  run.screen = terminal.Describe();
  return run;
}

// What a terminal shows of `report`, a report in a file, from its top
// row: the location lines and at most 9 back-trace lines (the walk's limit
// on a character device), the empty line, and blank rows below.
std::string ShownOnTerminal(const std::string& bytes,
                            const ParsedReport& report) {
  std::size_t count = std::min<std::size_t>(report.backTrace.size(), 9) + 2;
  std::size_t end = 0;
  for (std::size_t line = 0; line < count; ++line) end = bytes.find("\r\n", end) + 2;
  std::string shown = bytes.substr(0, end);
  for (std::size_t row = count; row < static_cast<std::size_t>(rows); ++row) {
    shown += "\r\n";
  }
  return shown;
}

// ---------------------------------------------------------------------------
// The worked case: the loader cannot open "1.zvd"
// ---------------------------------------------------------------------------

// The fetches succeed (a stand-in downloader serves "1.zvd" as a
// directory) and the loader's open of "1.zvd" is refused: code 5, at the
// check in the loader.
TEST(WineRuntimeReport, KeysFileThatCannotBeOpenedReportsTheLoaderCheck) {
  SKIP_UNLESS_PRESENT(Missing());
  const std::string program = winebed::ProgramPath(Build::windows);
  winebed::Stage stage;
  support::StandInDownloader downloader;
  downloader.ServeKeysFileAsDirectory();
  downloader.Serve("2.zvd", "");
  downloader.Serve("3.zvd", "");
  fs::path output = stage.Work(Build::windows) / "report.out";

  support::ProcessResult run =
      support::RunProcess(UnderWine({program}, stage, output, &downloader));
  ASSERT_TRUE(run.finished) << run.startError;
  EXPECT_EQ(run.exitCode, 5);
  // The standard output is a file: the report lands in it, CR LF lines.
  std::string bytes = support::ReadBytes(output);
  ParsedReport report = ParseReport(bytes);
  ASSERT_EQ(report.problem, "") << bytes;
  EXPECT_EQ(report.code, 5);
  // The check in the loader, the loader's call in the main body, the main
  // body's call in the start-up code; nothing beyond.
  ASSERT_EQ(report.backTrace.size(), 2u) << bytes;
  EXPECT_EQ(RoutineAt(program, report.location), "LoadCatalogue");
  EXPECT_EQ(RoutineAt(program, report.backTrace[0]), "MainBody");
  EXPECT_EQ(RoutineAt(program, report.backTrace[1]), "StartRun");
  EXPECT_TRUE(fs::is_directory(stage.Work(Build::windows) / "1.zvd"));

  // On the terminal: the same lines, where the cleared console starts. The
  // directory left in place would stop the next run earlier, when the new
  // one cannot replace it.
  fs::remove_all(stage.Work(Build::windows) / "1.zvd");
  TerminalRun shown = OnTerminal({program}, stage, &downloader);
  ASSERT_TRUE(shown.ended) << shown.screen;
  EXPECT_EQ(shown.exitCode, 5);
  EXPECT_EQ(shown.rows, ShownOnTerminal(bytes, report))
      << shown.screen;
}

// ---------------------------------------------------------------------------
// What the run wrote before the stop
// ---------------------------------------------------------------------------

// The console writer holds the lines a run writes until something shows
// them; a stop shows them before the report, which starts where they left
// the cursor: on the row of "fin", which has no line end. Lines that
// scrolled the window have scrolled it before the report is written below
// them. runtime_faults.exe written-then-check COUNT writes "linea 1" to
// "linea COUNT" and "fin", then fails a check with code 2.
TEST(WineRuntimeReport, WhatWasWrittenComesBeforeTheReport) {
  SKIP_UNLESS_PRESENT(Missing());
  for (const support::WrittenThenStopCase& c : support::writtenThenStopCases) {
    SCOPED_TRACE(c.name);
    winebed::Stage stage;
    const std::vector<std::string> argv = {faultsProgram, "written-then-check",
                                           std::to_string(c.count)};
    TerminalRun shown = OnTerminal(argv, stage);
    ASSERT_TRUE(shown.ended) << shown.screen;
    EXPECT_EQ(shown.exitCode, 2);

    // In a file the lines go nowhere: the report alone.
    fs::path output = stage.Work(Build::windows) / "report.out";
    support::ProcessResult run = support::RunProcess(UnderWine(argv, stage, output));
    ASSERT_TRUE(run.finished) << run.startError;
    EXPECT_EQ(run.exitCode, 2);
    std::string bytes = support::ReadBytes(output);
    ParsedReport report = ParseReport(bytes);
    ASSERT_EQ(report.problem, "") << bytes;
    ASSERT_EQ(report.code, 2);

    std::vector<std::string> lines =
        support::LinesThenReport(c.count, support::CrLfLines(bytes), rows);
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    for (std::size_t row = lines.size(); row < static_cast<std::size_t>(rows); ++row) {
      expected += "\r\n";
    }
    EXPECT_EQ(shown.rows, expected) << shown.screen;
    EXPECT_EQ(shown.cursor, (support::Position{static_cast<int>(lines.size()) - 1, 0}))
        << shown.screen;
  }
}

// ---------------------------------------------------------------------------
// Processor faults
// ---------------------------------------------------------------------------

// Each fault stops the run once, with its code, its report and its exit
// status; the report's place is the faulting routine. A stack overflow
// too: the stop runs on a stack of its own, and its walk finds the whole
// chain of frames, cut at 257 lines in a file and at 9 on a terminal.
TEST(WineRuntimeReport, ProcessorFaultsStopWithTheirCodes) {
  SKIP_UNLESS_PRESENT(Missing());
  struct Case {
    const char* fault;
    int code;
    const char* routine;
    std::size_t backTraceLines;  // in a file
  };
  const Case cases[] = {
      {"null-write", 216, "CauseNullWrite", 2},
      {"division-by-zero", 200, "CauseDivisionByZero", 2},
      // Windows raises an integer overflow (215) for a quotient too large;
      // Wine, told only of a divide error, raises a division by zero.
      {"quotient-overflow", 200, "CauseQuotientOverflow", 2},
      {"illegal-instruction", 216, "CauseIllegalInstruction", 2},
      {"privileged-instruction", 218, "CausePrivilegedInstruction", 2},
      {"stack-overflow", 202, "OverflowStack", 257},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    winebed::Stage stage;
    fs::path output = stage.Work(Build::windows) / "report.out";
    support::ProcessResult run = support::RunProcess(
        UnderWine({faultsProgram, c.fault}, stage, output));
    ASSERT_TRUE(run.finished) << run.startError;
    EXPECT_EQ(run.exitCode, c.code);
    std::string bytes = support::ReadBytes(output);
    ParsedReport report = ParseReport(bytes);
    ASSERT_EQ(report.problem, "") << bytes;
    EXPECT_EQ(report.code, c.code);
    EXPECT_EQ(RoutineAt(faultsProgram, report.location), c.routine);
    ASSERT_EQ(report.backTrace.size(), c.backTraceLines) << bytes;
    EXPECT_EQ(RoutineAt(faultsProgram, report.backTrace.back()),
              c.backTraceLines == 2 ? "StartRun" : c.routine);

    TerminalRun shown = OnTerminal({faultsProgram, c.fault}, stage);
    ASSERT_TRUE(shown.ended) << shown.screen;
    EXPECT_EQ(shown.exitCode, c.code);
    EXPECT_EQ(shown.rows, ShownOnTerminal(bytes, report)) << shown.screen;
  }
}

// ---------------------------------------------------------------------------
// Ctrl+C
// ---------------------------------------------------------------------------

// Ctrl+C at the prompt takes the system's default way out at once: no
// report, no exit sequence. The exit status is the platform's own: natively
// the process dies by SIGINT; on Windows it ends with STATUS_CONTROL_C_EXIT;
// Wine 8's default handler ends it with 0.
TEST(WineRuntimeReport, CtrlCAtThePromptEndsTheRunWithoutAReport) {
  SKIP_UNLESS_PRESENT(Missing());
  winebed::Stage stage;
  stage.ServeCatalogue({{"1", "uno", "uno.txt"}});
  ASSERT_TRUE(stage.StartServer());
  support::Options options = winebed::ProgramOptions(
      Build::windows, {winebed::ProgramPath(Build::windows)},
      stage.Work(Build::windows).string(), stage.Environment());
  options.rows = 8;
  options.columns = 40;
  support::Terminal terminal(options);
  ASSERT_TRUE(support::WaitLooking(terminal, [&] {
    return terminal.Row(2) == ">" && !terminal.EchoOn();
  })) << terminal.Describe();
  terminal.Type("\x03");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(terminal.TermSignal(), 0);
  EXPECT_EQ(terminal.Screen(), "1 para descargar uno\n\n>\n" + std::string(5, '\n'))
      << terminal.Describe();
}

}  // namespace

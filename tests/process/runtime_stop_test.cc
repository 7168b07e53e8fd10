// The end of a run, seen from outside: real processes (the program and the
// runtime_stops driver), their standard output in a file or a pipe, the
// report read back and its addresses resolved with addr2line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/report.h"
#include "tests/support/scratch.h"
#include "tests/support/stand_in_downloader.h"
#include "tests/support/ci.h"

namespace {

using support::FunctionsAt;
using support::OutputTo;
using support::ParseReport;
using support::ParsedReport;
using support::ProcessOptions;
using support::ProcessResult;
using support::RunProcess;

// Both binaries are run as processes and also handed to addr2line, so each path must name the very
// file whose offsets the reports hold.
const std::string catalogo = CATALOGO_PATH;
const std::string driver = std::string(TEST_DRIVER_DIR) + "/runtime_stops";

// The function addr2line names for `offset`, the outermost when some are
// inlined there: the routine whose frame holds the address.
std::string RoutineAt(const std::string& binary, std::uint32_t offset) {
  // An offset addr2line cannot place gives an empty vector and so an empty name, which fails every
  // Names check below because each routine they look for is non-empty.
  std::vector<std::string> functions = FunctionsAt(binary, offset);
  return functions.empty() ? "" : functions.back();
}

// addr2line names a routine "Routine", "Routine(...)" or
// "(anonymous namespace)::Routine(...)".
bool Names(const std::string& function, const std::string& routine) {
  // Only the first occurrence of `routine` is tested. For "(anonymous namespace)::Recurse(int)"
  // and "Recurse", at is 23, preceded by "::", and the character after it is '(', so the match
  // holds.
  std::size_t at = function.find(routine);
  if (at == std::string::npos) return false;
  std::size_t after = at + routine.size();
  // The name must start the string or follow "::", and then end the string or meet '('. That way
  // "MyLoadCatalogue" and "LoadCatalogueAll" both fail for "LoadCatalogue".
  bool startOk = at == 0 || (at >= 2 && function.compare(at - 2, 2, "::") == 0);
  bool endOk = after == function.size() || function[after] == '(';
  return startOk && endOk;
}

// Each test runs its processes with the scratch folder as working directory, and any report file
// is written there.
class RunEnd : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    // The macro is handed the name of the missing tool, or an empty string when /usr/bin/addr2line
    // is present.
    SKIP_UNLESS_PRESENT(support::ToolPresent("/usr/bin/addr2line")
                            ? ""
                            : "addr2line");
  }

  std::string ReadFile(const std::string& name) {
    // A file that was never written opens as a failed stream, so this returns an empty string and
    // ParseReport is left to complain.
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  // The program with a downloader whose "1.zvd" is a link to nothing: the
  // fetches succeed, and the loader's open of "1.zvd" finds no file, the
  // worked case of a missing "1.zvd".
  ProcessResult RunCatalogoWithoutFiles(OutputTo output) {
    // The downloader stays in scope until RunProcess returns, so it serves the whole run. Its
    // environment is what points the program at it.
    support::StandInDownloader downloader;
    downloader.ServeDanglingKeysFile();
    downloader.Serve("2.zvd", "");
    downloader.Serve("3.zvd", "");
    ProcessOptions options;
    options.argv = {catalogo};
    options.environment = downloader.Environment();
    options.workingDirectory = dir_.string();
    options.output = output;
    // The output file is named whatever the output kind is; only OutputTo::file runs read it back.
    options.outputFile = (dir_ / "report.out").string();
    return RunProcess(options);
  }

  // The driver's argv is its own path followed by the scenario name and the scenario's arguments.
  // Output defaults to a pipe, so the report arrives in run.output.
  ProcessResult RunDriver(std::vector<std::string> arguments,
                          OutputTo output = OutputTo::pipe) {
    ProcessOptions options;
    options.argv = {driver};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.workingDirectory = dir_.string();
    options.output = output;
    options.outputFile = (dir_ / "report.out").string();
    return RunProcess(options);
  }
};

// ---------------------------------------------------------------------------
// The worked case
// ---------------------------------------------------------------------------

TEST_F(RunEnd, MissingCatalogueFileReportsTheLoaderCheckIntoTheFile) {
  ProcessResult run = RunCatalogoWithoutFiles(OutputTo::file);
  ASSERT_TRUE(run.finished) << run.startError;
  // The exit status and the reported code are both 2 here. That is the loader check's code, and it
  // is small enough to pass through unchanged.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.errorOutput, "");

  std::string bytes = ReadFile("report.out");
  ParsedReport report = ParseReport(bytes);
  ASSERT_EQ(report.problem, "") << bytes;
  EXPECT_EQ(report.code, 2);
  // The check in the loader, the loader's call in the main body, the main
  // body's call in the start-up code; nothing beyond.
  ASSERT_EQ(report.backTrace.size(), 2u) << bytes;
  EXPECT_PRED2(Names, RoutineAt(catalogo, report.location), "LoadCatalogue");
  EXPECT_PRED2(Names, RoutineAt(catalogo, report.backTrace[0]), "MainBody");
  EXPECT_PRED2(Names, RoutineAt(catalogo, report.backTrace[1]), "StartRun");
}

TEST_F(RunEnd, ReportThatCannotBeWrittenKeepsTheExitStatus) {
  // Whether standard output is closed or every write fails on /dev/full, the status is the only
  // trace of the stop left to check.
  for (OutputTo output : {OutputTo::closed, OutputTo::deviceFull}) {
    SCOPED_TRACE(output == OutputTo::closed ? "closed" : "/dev/full");
    ProcessResult run = RunCatalogoWithoutFiles(output);
    ASSERT_TRUE(run.finished) << run.startError;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errorOutput, "");

    // A second run, through the driver, checks that a deeper back-trace written to the same dead
    // output still ends with the stop's status, 3.
    run = RunDriver({"recursion", "20"}, output);
    ASSERT_TRUE(run.finished) << run.startError;
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.errorOutput, "");
  }
}

// ---------------------------------------------------------------------------
// Ends without a report
// ---------------------------------------------------------------------------

TEST_F(RunEnd, EndsWithoutAReport) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
  };
  const Case cases[] = {
      {"normal end", {"normal"}, 0},
      {"normal end the program marked as failed", {"normal-failure"}, 1},
      {"stop before the standard streams exist", {"check-before-bind"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult run = RunDriver(c.arguments);
    ASSERT_TRUE(run.finished) << run.startError;
    EXPECT_EQ(run.exitCode, c.exitCode);
    // Empty standard output means no report at all was written for these endings.
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorOutput, "");
  }
}

// ---------------------------------------------------------------------------
// Stops and processor faults
// ---------------------------------------------------------------------------

TEST_F(RunEnd, EachStopReportsItsCodePlaceAndCallers) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    int exitCode;
    const char* placeIn;  // the routine of the location
    std::vector<const char*> callers;  // the back-trace, by routine
  };
  const Case cases[] = {
      {"code above 255", {"check", "267"}, 267, 11, "DriverBody", {"StartRun"}},
      {"code with low byte 0", {"check", "512"}, 512, 255, "DriverBody",
       {"StartRun"}},
      {"null write", {"null-write"}, 216, 216, "CauseNullWrite",
       {"DriverBody", "StartRun"}},
      {"integer division by zero", {"division-by-zero"}, 200, 200,
       "CauseDivisionByZero", {"DriverBody", "StartRun"}},
      {"quotient too large", {"quotient-overflow"}, 215, 215,
       "CauseQuotientOverflow", {"DriverBody", "StartRun"}},
      {"illegal instruction", {"illegal-instruction"}, 216, 216,
       "CauseIllegalInstruction", {"DriverBody", "StartRun"}},
      {"privileged instruction", {"privileged-instruction"}, 218, 218,
       "CausePrivilegedInstruction", {"DriverBody", "StartRun"}},
      {"nested calls", {"recursion", "2"}, 3, 3, "OpenMissingFile",
       {"Recurse", "Recurse", "Recurse", "DriverBody", "StartRun"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult run = RunDriver(c.arguments);
    ASSERT_TRUE(run.finished) << run.startError;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.errorOutput, "");
    ParsedReport report = ParseReport(run.output);
    ASSERT_EQ(report.problem, "") << run.output;
    EXPECT_EQ(report.code, c.code);
    EXPECT_PRED2(Names, RoutineAt(driver, report.location), c.placeIn);
    ASSERT_EQ(report.backTrace.size(), c.callers.size()) << run.output;
    // The back-trace lists callers innermost first, so index 0 is the direct caller of the routine
    // at the location.
    for (std::size_t i = 0; i < c.callers.size(); ++i) {
      EXPECT_PRED2(Names, RoutineAt(driver, report.backTrace[i]), c.callers[i])
          << "line " << i;
    }
  }
}

TEST_F(RunEnd, StackOverflowStopsOnceWithAFullBackTrace) {
  struct Case {
    const char* name;
    const char* scenario;
    int code;
  };
  const Case cases[] = {
      {"at the stack's limit", "stack-overflow", 202},
      // Taken for an access violation; the stop itself then needs the
      // reserve stack.
      {"at a limit lowered during the run", "unforeseen-stack-overflow", 216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult run = RunDriver({c.scenario}, OutputTo::file);
    ASSERT_TRUE(run.finished) << run.startError;
    // An exit status of 99 stops the case at once and shows the standard error, before the finer
    // checks run.
    ASSERT_NE(run.exitCode, 99) << run.errorOutput;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, c.code);
    EXPECT_EQ(run.errorOutput, "");
    std::string bytes = ReadFile("report.out");
    ParsedReport report = ParseReport(bytes);
    ASSERT_EQ(report.problem, "") << bytes.substr(0, 400);
    EXPECT_EQ(report.code, c.code);
    EXPECT_PRED2(Names, RoutineAt(driver, report.location), "OverflowStack");
    // The walk is cut at 257 lines while the recursion is still deeper, so the last line is still
    // in OverflowStack and never reaches StartRun.
    ASSERT_EQ(report.backTrace.size(), 257u);
    EXPECT_PRED2(Names, RoutineAt(driver, report.backTrace.back()),
                 "OverflowStack");
  }
}

// ---------------------------------------------------------------------------
// The walk's limit away from a character device
// ---------------------------------------------------------------------------

TEST_F(RunEnd, WalkStopsAfter257LinesInAFileOrPipe) {
  struct Case {
    const char* name;
    const char* depth;
    OutputTo output;
    bool reachesStartRun;
  };
  // Depth d gives d + 1 lines in Recurse, then DriverBody and StartRun.
  const Case cases[] = {
      {"whole chain of 257 lines, file", "254", OutputTo::file, true},
      {"one frame too many, file", "255", OutputTo::file, false},
      {"far deeper, pipe", "1000", OutputTo::pipe, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult run = RunDriver({"recursion", c.depth}, c.output);
    ASSERT_TRUE(run.finished) << run.startError;
    EXPECT_EQ(run.exitCode, 3);
    std::string bytes =
        c.output == OutputTo::file ? ReadFile("report.out") : run.output;
    ParsedReport report = ParseReport(bytes);
    ASSERT_EQ(report.problem, "");
    ASSERT_EQ(report.backTrace.size(), 257u);
    std::string last = RoutineAt(driver, report.backTrace.back());
    EXPECT_EQ(Names(last, "StartRun"), c.reachesStartRun) << last;
  }
}

// ---------------------------------------------------------------------------
// Faults while the run ends
// ---------------------------------------------------------------------------

TEST_F(RunEnd, FaultDuringTheWalkEndsTheWalkOnly) {
  // The argument 40 asks for that many frames across the unreadable page.
  ProcessResult run = RunDriver({"walk-fault", "40"});
  ASSERT_TRUE(run.finished) << run.startError;
  ASSERT_NE(run.exitCode, 99) << run.errorOutput;
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.errorOutput, "");
  // One report, its empty line included, with the frames below the
  // unreadable page and none above it.
  ParsedReport report = ParseReport(run.output);
  ASSERT_EQ(report.problem, "") << run.output;
  EXPECT_EQ(report.code, 2);
  // At least one frame was walked before the fault, and fewer than the 40 requested were, so the
  // walk stopped at the page.
  ASSERT_GE(report.backTrace.size(), 1u);
  EXPECT_LT(report.backTrace.size(), 40u);
  // Every line left must lie in the routine below the page; a frame from above it would mean the
  // walk read past the fault.
  for (std::uint32_t address : report.backTrace) {
    EXPECT_PRED2(Names, RoutineAt(driver, address), "StopAcrossUnreadablePage");
  }
}

TEST_F(RunEnd, FaultWhileWritingTheReportStillEndsOnceWithTheStopsStatus) {
  ProcessResult run = RunDriver({"fault-while-ending"});
  ASSERT_TRUE(run.finished) << run.startError;
  ASSERT_NE(run.exitCode, 99) << run.errorOutput;
  // No signal, status 3 and empty output together show that the fault inside the report's writing
  // neither killed the process nor started a second ending.
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errorOutput, "");
}

}  // namespace

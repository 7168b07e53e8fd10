/*
 * Implements the Wine test bed's checks, paths, environments and run loop. Missing and MissingWine
 * name the first absent piece, or "" when all are there. ProgramOptions turns an argv into
 * terminal options, putting wine in front and adding WineEnvironment for the Windows build.
 * Stage::Run calls RunOnce, which lays out the program when asked, drives the scenario's steps in
 * a support::Terminal, then gathers the screen through ScreenOf and the working directory's files
 * into an Outcome. Differences compares two such outcomes line by line. The paths come from
 * compile definitions and do not change during a run.
 */
#include "tests/wine/wine_bed.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>
#include <utility>

#include "tests/support/files.h"
#include "tests/support/path_search.h"

namespace winebed {

namespace fs = std::filesystem;

namespace {

// Set by the build (tests/wine/CMakeLists.txt).
const fs::path nativeProgram = CATALOGO_PATH;
const fs::path windowsProgram = CATALOGO_WINDOWS_EXE;
const fs::path winePrefix = WINE_PREFIX_DIR;
const fs::path bridgeDirectory = WINE_BRIDGE_DIR;
const fs::path wgetExeDirectory = WGET_EXE_DIR;

// The stamp scripts/wine-prefix leaves in a prefix it has finished.
const char* const prefixStamp = ".catalogo-prefix";

// What both builds' copies are built for.
const std::string& baseAddress = support::e2eAddress;

}  // namespace

// These names also make the working directories' names, work-native and work-windows, through
// WorkName.
const char* BuildName(Build build) {
  return build == Build::native ? "native" : "windows";
}

std::string Missing(Build build) {
  if (build == Build::native) {
    if (!fs::exists(nativeProgram)) return "no native program at " + nativeProgram.string();
    return "";
  }
  // The Windows build needs Wine ready before its executable matters, so a machine without Wine is
  // told that first, even when the executable is also absent.
  if (std::string missing = MissingWine(); !missing.empty()) return missing;
  if (!fs::exists(windowsProgram)) {
    return "no Windows executable at " + windowsProgram.string() +
           " (build the Windows tree, or set CATALOGO_WINDOWS_EXE)";
  }
  return "";
}

std::string MissingWine() {
  // Checked in the order a setup makes them: Wine, then the prefix, then each wget.exe file, then
  // the bridge. Only the first missing one is named. A prefix counts only by its stamp, so one
  // without the stamp counts as absent.
  if (support::FindOnPath("wine").empty()) return "wine is not installed (scripts/install-deps)";
  if (!fs::exists(winePrefix / prefixStamp)) {
    return "no Wine prefix at " + winePrefix.string() +
           " (the wine_prefix test makes it: run ctest)";
  }
  for (const char* file : wgetExeFiles) {
    if (!fs::exists(wgetExeDirectory / file)) {
      return "no " + std::string(file) + " in \"" + wgetExeDirectory.string() +
             "\" (scripts/build-wget-exe builds it; configure with "
             "-DCATALOGO_WGET_EXE=<its folder>/wget.exe)";
    }
  }
  if (!fs::exists(bridgeDirectory / "wget.exe")) {
    return "no wget.exe bridge in " + bridgeDirectory.string();
  }
  return "";
}

fs::path WgetExeDirectory() { return wgetExeDirectory; }

std::string ProgramPath(Build build) {
  return (build == Build::native ? nativeProgram : windowsProgram).string();
}

std::string WindowsPath(const fs::path& unixPath) {
  // A relative path is made absolute against the current directory and cleaned before the drive
  // goes on: "/tmp/x/../y" becomes "Z:\tmp\y".
  std::string path = "Z:" + fs::absolute(unixPath).lexically_normal().string();
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::vector<std::string> WineEnvironment(Downloader downloader) {
  std::string searchPath;
  // With Downloader::none neither assignment runs and WINEPATH is set empty, so nothing is added
  // to Wine's search path.
  if (downloader == Downloader::wgetExe) searchPath = WindowsPath(wgetExeDirectory);
  if (downloader == Downloader::bridge) searchPath = WindowsPath(bridgeDirectory);
  return {
      "WINEPREFIX=" + winePrefix.string(),
      "WINEARCH=win64",
      "WINEDEBUG=-all",
      // No offer to install Mono or Gecko.
      "WINEDLLOVERRIDES=mscoree,mshtml=",
      // Added to the prefix's search path. Wine does not search the Unix
      // PATH for Windows programs: without this there is no wget.exe.
      "WINEPATH=" + searchPath,
      "DISPLAY=",
      "WAYLAND_DISPLAY=",
  };
}

support::Options ProgramOptions(Build build, std::vector<std::string> argv,
                                const std::string& workingDirectory,
                                const std::vector<std::string>& environment,
                                Downloader downloader) {
  support::Options options;
  options.workingDirectory = workingDirectory;
  options.environment = environment;
  if (build == Build::windows) {
    // The Windows executable becomes wine's argument: the argv[0] the caller gives is the program
    // wine runs.
    argv.insert(argv.begin(), "wine");
    std::vector<std::string> wine = WineEnvironment(downloader);
    options.environment.insert(options.environment.end(), wine.begin(), wine.end());
  } else if (downloader == Downloader::none) {
    // The native build finds wget through PATH, and a directory that does not exist gives it none.
    // The Windows build with none gets only an empty WINEPATH.
    options.environment.push_back("PATH=/nonexistent");
  }
  options.argv = std::move(argv);
  return options;
}

// ---------------------------------------------------------------------------
// Comparing outcomes
// ---------------------------------------------------------------------------

namespace {

std::string Show(const support::Cell& cell) {
  std::ostringstream out;
  out << '"' << cell.text << '"';
  // Attributes at their defaults are not printed, so a plain cell shows as its quoted text alone.
  if (cell.foreground != support::defaultColor) out << " fg " << cell.foreground;
  if (cell.background != support::defaultColor) out << " bg " << cell.background;
  if (cell.bold) out << " bold";
  if (cell.underline) out << " underline";
  if (cell.reverse) out << " reverse";
  return out.str();
}

bool Same(const support::Cell& a, const support::Cell& b) {
  // An empty cell and a blank one look alike.
  auto text = [](const support::Cell& c) { return c.text.empty() ? " " : c.text; };
  return text(a) == text(b) && a.width == b.width &&
         a.foreground == b.foreground && a.background == b.background &&
         a.bold == b.bold && a.underline == b.underline && a.reverse == b.reverse;
}

bool IsHexDigit(const std::string& text) {
  // Only "0" to "9" and "A" to "F", each a whole cell, count; a lowercase hex letter stops the
  // masking.
  return text.size() == 1 && std::isxdigit(static_cast<unsigned char>(text[0])) &&
         !std::islower(static_cast<unsigned char>(text[0]));
}

}  // namespace

Outcome ScreenOf(const support::Terminal& terminal) {
  Outcome outcome;
  // One row per terminal row, each filled with Columns() cells read at this moment; the outcome
  // keeps no link to the terminal.
  outcome.cells.resize(static_cast<std::size_t>(terminal.Rows()));
  for (int row = 0; row < terminal.Rows(); ++row) {
    for (int column = 0; column < terminal.Columns(); ++column) {
      outcome.cells[static_cast<std::size_t>(row)].push_back(terminal.CellAt(row, column));
    }
  }
  outcome.cursor = terminal.Cursor();
  outcome.exitCode = terminal.ExitCode();
  outcome.description = terminal.Describe();
  return outcome;
}

std::string RowText(const Outcome& outcome, int row) {
  std::string text;
  for (const support::Cell& cell : outcome.cells.at(static_cast<std::size_t>(row))) {
    text += cell.text.empty() ? " " : cell.text;
  }
  // With no non-blank cell, find_last_not_of gives npos and npos + 1 wraps to 0, so the row is "".
  // A row reading "ab  " gives "ab".
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

void MaskReportAddresses(Outcome* outcome) {
  for (auto& row : outcome->cells) {
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (row[column].text != "$") continue;
      // At most the eight cells after each "$" change, stopping at the first that is not an
      // uppercase hex digit: "$0040A1B2:" becomes "$########:" and "$12g" becomes "$##g". Only the
      // text changes; colours and attributes stay.
      for (std::size_t digit = column + 1;
           digit < row.size() && digit <= column + 8 && IsHexDigit(row[digit].text);
           ++digit) {
        row[digit].text = "#";
      }
    }
  }
}

std::string Differences(const Outcome& expected, const Outcome& actual) {
  std::ostringstream out;
  // A failed run still has its screen compared, so the failure lines come first and explain the
  // differences that follow.
  if (!expected.failure.empty()) out << "first run: " << expected.failure << "\n";
  if (!actual.failure.empty()) out << "second run: " << actual.failure << "\n";
  if (expected.cells.size() != actual.cells.size()) {
    out << "rows: " << expected.cells.size() << " vs " << actual.cells.size() << "\n";
  }
  // Only rows and columns present in both screens are compared cell by cell; a different row count
  // is reported once, above.
  for (std::size_t row = 0; row < expected.cells.size() && row < actual.cells.size(); ++row) {
    const auto& a = expected.cells[row];
    const auto& b = actual.cells[row];
    for (std::size_t column = 0; column < a.size() && column < b.size(); ++column) {
      if (!Same(a[column], b[column])) {
        out << "cell " << row << "," << column << ": " << Show(a[column])
            << " vs " << Show(b[column]) << "\n";
      }
    }
  }
  if (!(expected.cursor == actual.cursor)) {
    out << "cursor: " << expected.cursor.row << "," << expected.cursor.column
        << " vs " << actual.cursor.row << "," << actual.cursor.column << "\n";
  }
  if (expected.exitCode != actual.exitCode) {
    out << "exit code: " << expected.exitCode << " vs " << actual.exitCode << "\n";
  }
  // Files are matched by name in both directions, so a file that only one run left behind is named
  // once.
  for (const auto& [name, bytes] : expected.files) {
    auto other = actual.files.find(name);
    if (other == actual.files.end()) {
      out << "file " << name << ": only after the first run\n";
    } else if (other->second != bytes) {
      out << "file " << name << ": different bytes\n";
    }
  }
  for (const auto& [name, bytes] : actual.files) {
    if (expected.files.count(name) == 0) {
      out << "file " << name << ": only after the second run\n";
    }
  }
  // Both screens are appended only when some line was written, which keeps the result "" exactly
  // when the outcomes agree.
  if (!out.str().empty()) {
    out << "first screen:\n" << expected.description << "second screen:\n"
        << actual.description;
  }
  return out.str();
}

// ---------------------------------------------------------------------------
// Stage
// ---------------------------------------------------------------------------

// wget reads our configuration only: quiet, one try, no proxy, and the
// server trusted to name what it sends. No read timeout: with one, wget
// for Windows waits for a body's bytes with select and then reads them,
// and under Wine on a loaded machine the read sometimes fails at once
// ("Read error at byte 0/6 (Unknown error)"), which no real fault of the
// server causes; the connection keeps its time limit.
Stage::Stage()
    : support::Stage("quiet = on\ntries = 1\ntimeout = 30\nread_timeout = 0\n"
                     "use_proxy = off\ncontent_disposition = on\ntrust_server_names = on\n",
                     {WorkName(Build::native), WorkName(Build::windows)}) {}

std::string Stage::WorkName(Build build) {
  // The names the constructor registers with support::Stage.
  return std::string("work-") + BuildName(build);
}

fs::path Stage::Work(Build build) const { return support::Stage::Work(WorkName(build)); }

void Stage::LeaveCatalogue(const std::vector<Entry>& entries) const {
  // Both folders get the same files, so the two builds start from the same catalogue.
  for (Build build : {Build::native, Build::windows}) {
    support::WriteCatalogue(Work(build), entries);
  }
}

Outcome Stage::Run(Build build, const Scenario& scenario) {
  // With the build's own program, RunOnce skips the base-address check for the native build; the
  // Windows executable is checked either way.
  return Run(build, scenario, ProgramPath(build));
}

namespace {

bool ShowsRow(const Outcome& outcome, const std::string& text) {
  // Whole rows are compared after their trailing blanks are dropped, so the message matches only
  // when it is alone on its row apart from blanks.
  for (int row = 0; row < static_cast<int>(outcome.cells.size()); ++row) {
    if (RowText(outcome, row) == text) return true;
  }
  return false;
}

}  // namespace

// Wine now and then fails to start a new Windows process on a busy machine
// (seen once in a whole test run, not again in runs of the row alone): the
// program then says that it could not start the wget.exe it finds. Such a
// run of the Windows build is made once more, from an empty working
// directory, as it began. A program that really cannot start wget.exe says
// so the second time too.
Outcome Stage::Run(Build build, const Scenario& scenario, const std::string& program) {
  Outcome outcome = RunOnce(build, scenario, program);
  // Only the Windows build with some downloader is run again, and only once; the second outcome is
  // returned whatever it shows.
  if (build == Build::windows && scenario.downloader != Downloader::none &&
      ShowsRow(outcome, "No se pudo iniciar wget.exe.")) {
    std::error_code ignored;
    // Errors are ignored so that a file that cannot be removed does not stop the second run;
    // remove_all also empties subdirectories.
    for (const auto& file : fs::directory_iterator(Work(build), ignored)) {
      fs::remove_all(file.path(), ignored);
    }
    outcome = RunOnce(build, scenario, program);
  }
  return outcome;
}

Outcome Stage::RunOnce(Build build, const Scenario& scenario,
                       const std::string& program) {
  Outcome outcome;
  // The executable's bytes must contain the test server's address. When they do not, the outcome
  // has no screen, and exit code -1.
  if ((build == Build::windows || program != ProgramPath(build)) &&
      support::ReadBytes(program).find(baseAddress) == std::string::npos) {
    outcome.failure = program + " was not built for " + baseAddress;
    return outcome;
  }
  // The stage's entries come first and the scenario's after them.
  std::vector<std::string> environment = Environment();
  environment.insert(environment.end(), scenario.environment.begin(),
                     scenario.environment.end());
  std::vector<std::string> laidOut;
  std::string run = program;
  Downloader downloader = scenario.downloader;
  // A double-click run starts the copy laid out in the working directory. Natively PATH names that
  // folder, where the wget link is. Under Wine the search path is left empty, so only the wget.exe
  // beside the program can be found.
  if (scenario.layout == Layout::doubleClick) {
    run = LayOut(build, program, &laidOut);
    if (build == Build::native) {
      environment.push_back("PATH=" + Work(build).string());
    } else {
      downloader = Downloader::none;
    }
  }
  support::Options options =
      ProgramOptions(build, {run}, Work(build).string(), environment, downloader);
  options.rows = scenario.rows;
  options.columns = scenario.columns;
  support::Terminal terminal(options);
  // When the terminal cannot start, the outcome carries only the start error.
  if (!terminal.Started()) {
    outcome.failure = terminal.StartError();
    return outcome;
  }
  for (const support::Step& step : scenario.steps) {
    // support::Drive returns "" when a step succeeds; the first failing step stops the rest, and
    // the screen is still taken below.
    outcome.failure = support::Drive(terminal, step, this);
    if (!outcome.failure.empty()) break;
  }
  // Not waited for when a step failed or when the scenario leaves the program waiting for keys;
  // the exit code is then what the terminal reports, -1 while the program runs.
  if (outcome.failure.empty() && scenario.endsByItself && !terminal.WaitForExit()) {
    outcome.failure = "the program did not end";
  }
  // The last bytes of a screen update may still be on their way.
  terminal.Pump(0);
  // Only the screen's parts are taken from ScreenOf, so the failure set above is kept.
  Outcome shown = ScreenOf(terminal);
  outcome.cells = std::move(shown.cells);
  outcome.cursor = shown.cursor;
  outcome.exitCode = shown.exitCode;
  outcome.description = std::move(shown.description);
  // Directories are not entered, only marked with directoryMark; the copies the layout put there
  // are left out by name.
  for (const auto& file : fs::directory_iterator(Work(build))) {
    std::string name = file.path().filename().string();
    if (std::find(laidOut.begin(), laidOut.end(), name) != laidOut.end()) continue;
    outcome.files[name] =
        file.is_directory() ? directoryMark : support::ReadBytes(file.path());
  }
  return outcome;
}

std::string Stage::LayOut(Build build, const std::string& program,
                          std::vector<std::string>* names) const {
  const fs::path work = Work(build);
  if (build == Build::windows) {
    *names = {"catalogo.exe"};
    fs::copy_file(program, work / "catalogo.exe", fs::copy_options::overwrite_existing);
    for (const char* file : wgetExeFiles) {
      names->push_back(file);
      fs::copy_file(wgetExeDirectory / file, work / file,
                    fs::copy_options::overwrite_existing);
    }
    return (work / "catalogo.exe").string();
  }
  *names = {"catalogo", "wget"};
  fs::copy_file(program, work / "catalogo", fs::copy_options::overwrite_existing);
  // create_symlink fails on a name that exists, so a link left by an earlier run is removed first.
  fs::remove(work / "wget");
  fs::create_symlink(support::FindOnPath("wget"), work / "wget");
  return (work / "catalogo").string();
}

}  // namespace winebed

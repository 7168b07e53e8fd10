// The Wine test bed: runs the Windows build under Wine in the real-terminal
// harness, the same way as the native program, so that one scenario can
// run against both builds and their screens be compared cell for cell.
// Both builds run their copies for the end-to-end test server
// (catalogo_e2e and catalogo_e2e.exe), which differ from the product only
// in the base address.
//
// Under Wine the program runs in a private prefix in the build tree (made
// once by scripts/wine-prefix, a ctest fixture), headless (no display, the
// null graphics driver) and with Wine's debug output off. Wine's console
// draws its cells onto the pseudo-terminal with cursor-addressing
// sequences, sized from the terminal.
//
// "wget.exe" is GNU wget for Windows, built from Debian's wget source
// package by scripts/build-wget-exe with HTTPS, as the zip ships it, found
// on Wine's search path (WINEPATH) in its folder beside its certificate
// file, or with that file in the program's own folder
// (Layout::doubleClick). Where a test needs a downloader that the real one
// cannot be (a stand-in that serves what no server would), the search path
// holds instead a small Windows program of ours (wget_bridge.cc) that runs
// the first wget on PATH and waits for it, because Wine starts a Linux
// program from CreateProcessA without a process handle to wait on.
//
// Usage:
//
//   WINEBED_REQUIRE(winebed::Build::windows);
//   winebed::Stage stage;                  // scratch dir, port lock, wgetrc
//   stage.ServeCatalogue({{"a", "Alfa", "x/alfa.txt"}});
//   ASSERT_TRUE(stage.StartServer());
//   winebed::Scenario scenario{"menu", 10, 40, {{">", "a\r", {{2, 2}}}}};
//   winebed::Outcome windows = stage.Run(winebed::Build::windows, scenario);
//   winebed::Outcome native = stage.Run(winebed::Build::native, scenario);
//   EXPECT_EQ(winebed::Differences(native, windows), "");
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ci.h"
#include "tests/support/terminal.h"
#include "tests/support/catalogue.h"
#include "tests/support/scenario.h"
#include "tests/support/stage.h"

namespace winebed {

enum class Build { native, windows };
const char* BuildName(Build build);

// The wget.exe a Windows run finds.
enum class Downloader {
  wgetExe,  // GNU wget for Windows; natively, Debian's wget
  bridge,   // the bridge to the first wget on PATH, under Wine
  none,     // none: neither build finds a wget
};

// Where the program runs from.
enum class Layout {
  apart,        // its build's folder, wget.exe on the search path
  // As a double click leaves it: the program and wget.exe (with its
  // certificate file) in one folder, which is also the current directory,
  // and no other wget on the search path. Natively a copy of the program
  // and a link to Debian's wget, PATH naming that folder alone.
  doubleClick,
};

// What keeps `build` from running here, or "" when nothing does.
std::string Missing(Build build);
// What keeps the bed from running a Windows program under Wine (Wine, the
// prefix, wget.exe, the bridge), or "" when nothing does.
std::string MissingWine();

// The folder of wget.exe and its certificate file, and their names there.
std::filesystem::path WgetExeDirectory();
inline constexpr const char* wgetExeFiles[] = {"wget.exe", "ca-certificates.crt"};

// Skips the test when `build` cannot run here; fails it when CI=true.
#define WINEBED_REQUIRE(build) SKIP_UNLESS_PRESENT(::winebed::Missing(build))

// The executable of each build.
std::string ProgramPath(Build build);

// Drive Z: is Wine's view of the Unix root: "/a/b" is "Z:\a\b".
std::string WindowsPath(const std::filesystem::path& unixPath);

// The environment entries that run a Windows program under our Wine bed,
// with `downloader` on its search path.
std::vector<std::string> WineEnvironment(Downloader downloader = Downloader::wgetExe);

// Terminal options that start `argv` (argv[0] a Windows executable when
// `build` is windows) in `workingDirectory`, with `environment` added.
// With Downloader::none, neither build finds a wget to run.
support::Options ProgramOptions(Build build, std::vector<std::string> argv,
                                const std::string& workingDirectory,
                                const std::vector<std::string>& environment,
                                Downloader downloader = Downloader::wgetExe);

// ---------------------------------------------------------------------------
// Scenarios
// ---------------------------------------------------------------------------

// The steps of a scenario: see support::Step.
using support::Step;

struct Scenario {
  std::string name;
  int rows = 24;
  int columns = 80;
  std::vector<Step> steps;
  // True: the run ends by itself after the last step; false: the screen
  // is taken once the last step's row shows (the program may still wait
  // for keys, and is then ended).
  bool endsByItself = true;
  Downloader downloader = Downloader::wgetExe;
  // NAME=value entries for both builds' runs, over the stage's own: PATH
  // here decides which wget the native build and the bridge run.
  std::vector<std::string> environment = {};
  Layout layout = Layout::apart;
};

inline const std::string directoryMark = "<directory>";

struct Outcome {
  // Empty when every wait held.
  std::string failure;
  std::vector<std::vector<support::Cell>> cells;
  support::Position cursor{0, 0};
  int exitCode = -1;
  // The files in the working directory afterwards, by name: their bytes,
  // or directoryMark for a directory; not those the layout put there.
  std::map<std::string, std::string> files;
  // The screen as text, for messages.
  std::string description;
};

// What `terminal` shows now: its cells, cursor and description, and its
// exit code (-1 while the program runs).
Outcome ScreenOf(const support::Terminal& terminal);

// The row's text, trailing blanks dropped.
std::string RowText(const Outcome& outcome, int row);

// Hides the 8 hexadecimal digits after each "$" on the screen, the image
// offsets of a run-time error report, which differ between the builds'
// images.
void MaskReportAddresses(Outcome* outcome);

// The cells, cursor, exit code and files that differ, one line each; ""
// when the two outcomes agree.
std::string Differences(const Outcome& expected, const Outcome& actual);

using support::Entry;

// The end-to-end stage (support::Stage) with one working directory per
// build and a wget configuration that keeps wget quiet (its output would
// otherwise reach the terminal behind the console's back) and trusts the
// server to name the files it sends, as a user's may (the program must not
// let it).
class Stage : public support::Stage {
 public:
  Stage();

  using support::Stage::Work;
  std::filesystem::path Work(Build build) const;
  // Writes the three catalogue files into both working directories, as a
  // run that fetched them would have left them.
  void LeaveCatalogue(const std::vector<Entry>& entries) const;

  // Runs `scenario` against `build` in its working directory.
  Outcome Run(Build build, const Scenario& scenario);
  // The same with `program` instead of the build's own copy: an
  // executable of that build for the test server, such as the one taken
  // from a package.
  Outcome Run(Build build, const Scenario& scenario, const std::string& program);

 private:
  static std::string WorkName(Build build);
  Outcome RunOnce(Build build, const Scenario& scenario, const std::string& program);
  // Puts `program` and the downloader into the working directory of
  // `build`: the program to run there, and the names put there.
  std::string LayOut(Build build, const std::string& program,
                     std::vector<std::string>* names) const;
};

}  // namespace winebed

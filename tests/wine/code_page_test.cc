// The console's output code page around a run of the Windows build under
// Wine. The console writer switches the console to the ANSI code page only
// while it puts characters on it: the shell that started the program finds
// its own page again however the run ends, and the downloader the program
// starts runs with that page too.
//
// Under Wine every "wine x.exe" started from a Linux shell has a console of
// its own, which ends with it. So the program runs under
// code_page_host.exe, which sets a page other than the ANSI one, starts the
// program in its console, takes Ctrl+C as a shell does and notes the page
// the run left; and the wget.exe the program finds is
// wget_page_recorder.cc, which notes the page of each fetch and runs the
// downloader behind it: GNU wget for Windows against the test server, or
// the bridge to a stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scenario.h"
#include "tests/support/stand_in_downloader.h"
#include "tests/support/terminal.h"
#include "tests/wine/wine_bed.h"

namespace {

namespace fs = std::filesystem;
using winebed::Build;

// Set by the build (tests/wine/CMakeLists.txt).
const fs::path codePageDirectory = WINE_CODE_PAGE_DIR;
const fs::path host = codePageDirectory / "code_page_host.exe";

// Neither the ANSI code page of the test prefix (1252) nor the console's
// first page (its OEM page, 437).
constexpr long hostPage = 850;
// Ctrl+C ends a program with STATUS_CONTROL_C_EXIT on Windows; under
// Wine 8 with 0.
constexpr long controlCExit = 0xC000013A;
// ENABLE_VIRTUAL_TERMINAL_INPUT, which the host turns on.
constexpr long virtualTerminalInput = 0x200;

std::string Missing() {
  std::string missing = winebed::Missing(Build::windows);
  if (!missing.empty()) return missing;
  if (!fs::exists(CATALOGO_WINDOWS_FAULTS_EXE)) {
    return std::string("no ") + CATALOGO_WINDOWS_FAULTS_EXE + " (build the Windows tree)";
  }
  for (const char* program : {"code_page_host.exe", "wget.exe"}) {
    if (!fs::exists(codePageDirectory / program)) {
      return "no " + (codePageDirectory / program).string() +
             " (the wine_code_page target builds it)";
    }
  }
  return "";
}

// The host's record: "name value" lines.
std::map<std::string, long> ReadRecord(const fs::path& file) {
  std::map<std::string, long> record;
  std::istringstream lines(support::ReadBytes(file));
  std::string name;
  long value = 0;
  while (lines >> name >> value) record[name] = value;
  return record;
}

// The recorder's lines: the page of each fetch, in order.
std::vector<std::string> Pages(const fs::path& file) {
  std::vector<std::string> pages;
  std::istringstream lines(support::ReadBytes(file));
  for (std::string page; lines >> page;) pages.push_back(page);
  return pages;
}

const std::vector<winebed::Entry> catalogue = {{"1", "uno", "uno.txt"}};

// Ends normally, by a run-time error stop (before any line edit, and
// right after one, in the runtime's driver), and by Ctrl+C at the prompt:
// the console has the host's page again each time, and every fetch ran
// with it. Before the writer kept the page to its own writes, the line
// editor held the ANSI page through the wait for a key, and Ctrl+C there
// left the console on it. The console input, whose virtual-terminal input
// the host turned on, has that mode again too: the line editor turns it
// off for the length of each edit.
TEST(WineCodePage, TheConsoleGetsItsPageBackHoweverTheRunEnds) {
  SKIP_UNLESS_PRESENT(Missing());
  enum class Behind { wgetExe, keysFileADirectory, runtimeDriver };
  struct Case {
    const char* name;
    Behind downloader;  // runtimeDriver: the driver runs, no downloader
    std::vector<support::Step> steps;
    std::vector<long> exitCodes;  // any of them
    std::size_t fetches;
    const char* shows;  // a text of the last screen
    const char* downloaded;  // a file the run leaves, or null
  };
  const Case cases[] = {
      {"ends normally",
       Behind::wgetExe,
       {support::AtPrompt(catalogue.size(), "1\r"),
        {"Pulsa ENTER para continuar.", "\r"},
        {"Listo.", "\r"}},
       {0},
       4,
       "Listo.",
       "uno.txt"},
      // The fetches succeed with "1.zvd" a directory, which the loader
      // cannot open: code 5.
      {"stops with the run-time error report",
       Behind::keysFileADirectory,
       {},
       {5},
       3,
       "Runtime error 5 at $",
       nullptr},
      {"Ctrl+C at the prompt",
       Behind::wgetExe,
       {support::AtPrompt(catalogue.size(), "\x03")},
       {0, controlCExit},
       3,
       "1 para descargar uno",
       nullptr},
      {"stops with the report right after a line edit",
       Behind::runtimeDriver,
       {{">", "x\r", support::Position{0, 2}}},
       {2},
       0,
       "Runtime error 2 at $",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winebed::Stage stage;
    support::StandInDownloader standIn;
    std::vector<std::string> environment = stage.Environment();
    fs::path next;
    std::vector<std::string> program = {
        winebed::WindowsPath(winebed::ProgramPath(Build::windows))};
    if (c.downloader == Behind::runtimeDriver) {
      program = {winebed::WindowsPath(CATALOGO_WINDOWS_FAULTS_EXE), "line-then-check"};
      next = fs::path(WINE_BRIDGE_DIR) / "wget.exe";
    } else if (c.downloader == Behind::wgetExe) {
      stage.ServeCatalogue(catalogue);
      ASSERT_TRUE(stage.StartServer());
      next = winebed::WgetExeDirectory() / "wget.exe";
    } else {
      standIn.ServeKeysFileAsDirectory();
      standIn.Serve("2.zvd", "");
      standIn.Serve("3.zvd", "");
      for (const std::string& entry : standIn.Environment("/usr/bin:/bin")) {
        environment.push_back(entry);
      }
      next = fs::path(WINE_BRIDGE_DIR) / "wget.exe";
    }
    const fs::path record = stage.Directory() / "host-record";
    const fs::path pages = stage.Directory() / "fetch-pages";
    const fs::path work = stage.Work(Build::windows);

    std::vector<std::string> argv = {host.string(), winebed::WindowsPath(record),
                                     std::to_string(hostPage)};
    argv.insert(argv.end(), program.begin(), program.end());
    support::Options options = winebed::ProgramOptions(
        Build::windows, argv, work.string(), environment, winebed::Downloader::none);
    // After the bed's own entries, which they replace.
    options.environment.push_back("WINEPATH=" + winebed::WindowsPath(codePageDirectory));
    options.environment.push_back("CATALOGO_PAGE_RECORD=" + winebed::WindowsPath(pages));
    options.environment.push_back("CATALOGO_NEXT_WGET=" + winebed::WindowsPath(next));
    options.rows = 10;
    options.columns = 60;
    support::Terminal terminal(options);
    ASSERT_TRUE(terminal.Started()) << terminal.StartError();
    for (const support::Step& step : c.steps) {
      std::string failure = support::Drive(terminal, step, &stage);
      ASSERT_EQ(failure, "") << terminal.Describe();
    }
    ASSERT_TRUE(terminal.WaitForExit(60000)) << terminal.Describe();
    ASSERT_EQ(terminal.ExitCode(), 0) << terminal.Describe();
    EXPECT_NE(terminal.Screen().find(c.shows), std::string::npos)
        << terminal.Describe();
    if (c.downloaded != nullptr) {
      EXPECT_TRUE(fs::exists(work / c.downloaded)) << c.downloaded;
    }

    std::map<std::string, long> seen = ReadRecord(record);
    ASSERT_EQ(seen.size(), 6u) << support::ReadBytes(record);
    // The page the program found is not the one its writer switches to.
    ASSERT_NE(seen["acp"], hostPage);
    ASSERT_EQ(seen["before"], hostPage);
    EXPECT_NE(std::find(c.exitCodes.begin(), c.exitCodes.end(), seen["exit"]),
              c.exitCodes.end())
        << "exit code " << seen["exit"];
    EXPECT_EQ(seen["after"], hostPage);
    ASSERT_NE(seen["input-before"] & virtualTerminalInput, 0)
        << "the host's console has no virtual-terminal input";
    EXPECT_EQ(seen["input-after"], seen["input-before"]);
    EXPECT_EQ(Pages(pages),
              std::vector<std::string>(c.fetches, std::to_string(hostPage)));
  }
}

}  // namespace

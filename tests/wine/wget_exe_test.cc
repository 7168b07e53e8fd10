// catalogo.exe with GNU wget for Windows under Wine, where the Windows
// downloader's own ways matter: the configuration it reads from its own
// folder, and a Ctrl+C while it fetches the catalogue.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/terminal.h"
#include "tests/wine/wine_bed.h"

namespace {

namespace fs = std::filesystem;
using winebed::Build;

const std::vector<winebed::Entry> catalogue = {
    {"1", "Uno", "uno.txt"},
    {"2", "Dos", "dos.txt"},
};

// The environment of a run in which wget.exe reads its configuration as a
// user's would: no WGETRC, and no .wgetrc in the home folder. The stage's
// environment less WGETRC.
std::vector<std::string> WithoutWgetrc(const winebed::Stage& stage) {
  std::vector<std::string> environment;
  for (const std::string& entry : stage.Environment()) {
    if (entry.rfind("WGETRC=", 0) != 0) environment.push_back(entry);
  }
  return environment;
}

std::vector<std::string> FilesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Why a server must never save wget.ini beside wget.exe: with no other
// configuration, wget for Windows reads the wget.ini in its own folder, and
// what it holds changes every request of the next run. Here a header that
// the test server records; it could as well send a file of the user's, or
// name where downloads land.
TEST(WgetExe, WgetIniBesideItChangesTheNextRunsRequests) {
  WINEBED_REQUIRE(Build::windows);
  struct Case {
    const char* name;
    const char* ini;  // null: none
    std::string header;
  };
  const Case cases[] = {
      {"no wget.ini", nullptr, "-"},
      {"a wget.ini beside wget.exe", "header = X-Plantado: si\r\n", "si"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winebed::Stage stage;
    stage.ServeCatalogue(catalogue);
    ASSERT_TRUE(stage.StartServer({"--record-header", "X-Plantado"}));
    const fs::path work = stage.Work(Build::windows);
    fs::copy_file(winebed::ProgramPath(Build::windows), work / "catalogo.exe");
    for (const char* file : winebed::wgetExeFiles) {
      fs::copy_file(winebed::WgetExeDirectory() / file, work / file);
    }
    if (c.ini != nullptr) support::WriteBytes(work / "wget.ini", c.ini);

    support::Options options = winebed::ProgramOptions(
        Build::windows, {(work / "catalogo.exe").string()}, work.string(),
        WithoutWgetrc(stage), winebed::Downloader::none);
    options.rows = 40;
    options.columns = 100;
    support::Terminal terminal(options);
    ASSERT_TRUE(terminal.Started()) << terminal.StartError();
    // Keys typed before the program reads them would be echoed by the
    // terminal under Wine: the prompt, and the terminal's echo off.
    ASSERT_TRUE(support::WaitLooking(terminal, [&] {
      return terminal.Row(3) == ">" && !terminal.EchoOn();
    })) << terminal.Describe();
    ASSERT_EQ(stage.Requests().size(), 3u);
    EXPECT_EQ(stage.RecordedHeaders(), std::vector<std::string>(3, c.header));
    terminal.Type("0\r");
    ASSERT_TRUE(terminal.WaitForText("No hay ninguna entrada con esa tecla."))
        << terminal.Describe();
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  }
}

// Ctrl+C while wget.exe waits for the names file: Wine hands the terminal's
// SIGINT to both processes as a console control event, the program's
// handler for the fetch deletes the temporary files of the keys file and of
// the names file, and the run ends as a Ctrl+C ends it. The earlier
// catalogue stays.
TEST(WgetExe, CtrlCDuringACatalogueFetchLeavesNoTemporaryFile) {
  WINEBED_REQUIRE(Build::windows);
  winebed::Stage stage;
  stage.ServeCatalogue(catalogue);
  ASSERT_TRUE(stage.StartServer({"--slow", "/catalogo/2.zvd"}));
  const std::vector<winebed::Entry> earlier = {{"v", "Anterior", "anterior.txt"}};
  const fs::path work = stage.Work(Build::windows);
  support::WriteCatalogue(work, earlier);

  support::Options options = winebed::ProgramOptions(
      Build::windows, {winebed::ProgramPath(Build::windows)}, work.string(),
      stage.Environment());
  options.rows = 20;
  options.columns = 80;
  support::Terminal terminal(options);
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  // The keys file is fetched, and wget.exe waits for the names file, whose
  // temporary file is made.
  ASSERT_TRUE(support::WaitLooking(terminal, [&] {
    return stage.Requests().size() == 2 && FilesIn(work).size() == 5;
  })) << terminal.Describe();
  terminal.Type("\x03");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(FilesIn(work), (std::vector<std::string>{"1.zvd", "2.zvd", "3.zvd"}));
  EXPECT_EQ(support::ReadBytes(work / "1.zvd"), support::FilesOf(earlier)[0]);
}

}  // namespace

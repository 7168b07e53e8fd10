// catalogo.exe with GNU wget for Windows under Wine, where the Windows
// downloader's own ways matter: the configuration it reads from its own
// folder, and a Ctrl+C while it fetches the catalogue.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/rules.h"
#include "tests/support/catalogue.h"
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
    // Each of the three files asked for, every request with the header or
    // without it. wget.exe may ask again for a file whose first connection
    // failed (under Wine a socket can fail while the prefix's services
    // start), which changes nothing of what is checked here.
    std::vector<std::string> asked = stage.Requests();
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"/catalogo/1.zvd", "/catalogo/2.zvd",
                                               "/catalogo/3.zvd"}));
    EXPECT_EQ(stage.RecordedHeaders(),
              std::vector<std::string>(stage.Requests().size(), c.header));
    terminal.Type("0\r");
    ASSERT_TRUE(terminal.WaitForText("No hay ninguna entrada con esa tecla."))
        << terminal.Describe();
    terminal.Type("\r");
    ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  }
}

// Ctrl+C while two wget.exe wait for the names and paths files, the keys
// file fetched: Wine hands the terminal's SIGINT to every process as a
// console control event, the program ends the wget.exe it waits for, its
// handler for the fetch deletes the three temporary files, and the run
// ends as a Ctrl+C ends it. The earlier catalogue stays.
TEST(WgetExe, CtrlCDuringACatalogueFetchLeavesNoTemporaryFile) {
  WINEBED_REQUIRE(Build::windows);
  winebed::Stage stage;
  stage.ServeCatalogue(catalogue);
  ASSERT_TRUE(stage.StartServer({"--slow", "/catalogo/2.zvd", "--slow", "/catalogo/3.zvd"}));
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
  // The three fetches run at once, each into a temporary file of its own.
  ASSERT_TRUE(support::WaitLooking(terminal, [&] {
    return stage.Requests().size() == 3 && support::FilesIn(work).size() == 6;
  })) << terminal.Describe();
  terminal.Type("\x03");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(support::FilesIn(work), (std::vector<std::string>{"1.zvd", "2.zvd", "3.zvd"}));
  const support::CatalogueFiles files = support::FilesOf(earlier);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(support::ReadBytes(work / catalogueFileNames[i]), files[i]) << i;
  }
}

// One of the three fetches fails while the others succeed: the run says
// so, the earlier catalogue stays whole and no temporary file is left. A
// failure ends the fetches still running at once: wget.exe would wait 10
// minutes for the paths file that never comes.
struct OneFailure {
  const char* name;
  std::vector<std::string> serverFaults;
};

class OneFetchFails : public ::testing::TestWithParam<OneFailure> {};

TEST_P(OneFetchFails, KeepsTheEarlierCatalogueAndLeavesNothing) {
  WINEBED_REQUIRE(Build::windows);
  winebed::Stage stage;
  stage.SetWgetrc("tries = 1\ntimeout = 600\nread_timeout = 0\nuse_proxy = off\n");
  stage.ServeCatalogue(catalogue);
  ASSERT_TRUE(stage.StartServer(GetParam().serverFaults));
  const std::vector<winebed::Entry> earlier = {{"v", "Anterior", "anterior.txt"}};
  const fs::path work = stage.Work(Build::windows);
  support::WriteCatalogue(work, earlier);

  support::Options options = winebed::ProgramOptions(
      Build::windows, {winebed::ProgramPath(Build::windows)}, work.string(),
      stage.Environment());
  options.rows = 30;
  options.columns = 100;
  support::Terminal terminal(options);
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  ASSERT_TRUE(terminal.WaitForText("No se pudo descargar la lista de entradas."))
      << terminal.Describe();
  ASSERT_TRUE(support::WaitLooking(terminal, [&] { return !terminal.EchoOn(); }))
      << terminal.Describe();
  terminal.Type("\r");
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(terminal.ExitCode(), 1);
  EXPECT_EQ(support::FilesIn(work), (std::vector<std::string>{"1.zvd", "2.zvd", "3.zvd"}));
  const support::CatalogueFiles files = support::FilesOf(earlier);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(support::ReadBytes(work / catalogueFileNames[i]), files[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fetches, OneFetchFails,
    ::testing::Values(
        OneFailure{"KeysFile404", {"--status", "/catalogo/1.zvd=404"}},
        OneFailure{"NamesFileConnectionClosed", {"--close", "/catalogo/2.zvd"}},
        OneFailure{"PathsFileEndless", {"--endless", "/catalogo/3.zvd"}},
        OneFailure{"NamesFileOver1MiB", {"--large", "/catalogo/2.zvd=1048577"}},
        OneFailure{"KeysFile404WhileThePathsFileNeverComes",
                   {"--status", "/catalogo/1.zvd=404", "--slow", "/catalogo/3.zvd"}}),
    [](const ::testing::TestParamInfo<OneFailure>& info) { return info.param.name; });

}  // namespace

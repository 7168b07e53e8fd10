// The three catalogue fetches run at once, and one of them fails while the
// others succeed or are still running: whichever file it is and however it fails, the run says
// "No se pudo descargar la lista de entradas.", the earlier catalogue stays
// whole, no temporary file is left and no wget outlives the run. A failure
// ends the fetches still running at once, so that the user does not wait
// for their servers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/rules.h"
#include "tests/support/catalogue.h"
#include "tests/support/ci.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/scenario.h"
#include "tests/support/stage.h"
#include "tests/support/terminal.h"

namespace {

namespace fs = std::filesystem;

const std::string programPath = CATALOGO_E2E_PATH;
const std::string& basePath = support::pathOnServer;
const std::string noCatalogue = "No se pudo descargar la lista de entradas.";

const std::vector<support::Entry> served = {
    {"1", "Canci\xf3" "n de cuna", "archivos/cancion.txt"},
    {"2", "Mapa", "archivos/mapa.txt"},
};
const std::vector<support::Entry> earlier = {{"v", "Anterior", "anterior.txt"}};

struct Row {
  const char* name;
  std::vector<std::string> serverFaults;
  // The fetch of this catalogue file (its index) is killed from outside
  // once all three have been asked for; -1: none.
  int killed = -1;
};

std::vector<Row> Rows() {
  return {
      {"404 for the keys file", {"--status", basePath + "1.zvd=404"}},
      {"names file's connection closed unanswered", {"--close", basePath + "2.zvd"}},
      {"paths file endless", {"--endless", basePath + "3.zvd"}},
      {"names file of more than 1 MiB", {"--large", basePath + "2.zvd=1048577"}},
      {"paths fetch killed", {"--slow", basePath + "3.zvd"}, 2},
      // wget would wait 10 minutes for the paths file: the failure of the
      // keys file ends that fetch at once.
      {"404 for the keys file while the paths file never comes",
       {"--status", basePath + "1.zvd=404", "--slow", basePath + "3.zvd"}},
  };
}

// The wget among `children` whose command line names `file`, or 0.
pid_t FetchOf(const std::vector<pid_t>& children, const std::string& file) {
  for (pid_t child : children) {
    std::ifstream in("/proc/" + std::to_string(child) + "/cmdline");
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (line.find(basePath + file) != std::string::npos) return child;
  }
  return 0;
}

class OneFetchFails : public ::testing::TestWithParam<Row> {};

TEST_P(OneFetchFails, KeepsTheEarlierCatalogueAndLeavesNothing) {
  SKIP_UNLESS_PRESENT(support::MissingE2eTools());
  const Row& row = GetParam();
  // A long timeout: a run that waited for a held-back file would outlast
  // the test's bound.
  support::Stage stage("use_proxy = off\nhsts = off\ntries = 1\ntimeout = 600\n");
  ASSERT_TRUE(stage.Ready());
  stage.ServeCatalogue(served);
  const fs::path work = stage.Work();
  support::WriteCatalogue(work, earlier);
  ASSERT_TRUE(stage.StartServer(row.serverFaults));

  support::Options options;
  options.argv = {programPath};
  options.rows = 30;
  options.columns = 100;
  options.workingDirectory = work.string();
  options.environment = stage.Environment();
  options.environment.push_back("PATH=" + support::WgetDirectory());
  support::Terminal terminal(options);
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();

  // The wgets seen while the fetch runs, for the check that none
  // outlives it.
  std::vector<pid_t> downloaders;
  auto noteDownloaders = [&] {
    for (pid_t child : support::ChildrenOf(terminal.Pid())) {
      if (std::find(downloaders.begin(), downloaders.end(), child) == downloaders.end()) {
        downloaders.push_back(child);
      }
    }
  };
  if (row.killed >= 0) {
    pid_t fetch = 0;
    ASSERT_TRUE(support::WaitLooking(terminal, [&] {
      noteDownloaders();
      fetch = FetchOf(support::ChildrenOf(terminal.Pid()),
                      catalogueFileNames[row.killed]);
      return fetch > 0 && stage.Requests().size() == 3;
    })) << terminal.Describe();
    ASSERT_EQ(kill(fetch, SIGKILL), 0);
  }
  ASSERT_TRUE(support::WaitLooking(terminal, [&] {
    noteDownloaders();
    return terminal.Screen().find(noCatalogue) != std::string::npos;
  })) << terminal.Describe();
  ASSERT_EQ(support::Drive(terminal, {noCatalogue, "\r"}, &stage), "")
      << terminal.Describe();
  ASSERT_TRUE(terminal.WaitForExit()) << terminal.Describe();
  EXPECT_EQ(terminal.ExitCode(), 1);
  EXPECT_EQ(terminal.Screen().find("para descargar"), std::string::npos)
      << terminal.Describe();

  EXPECT_EQ(support::FilesIn(work), (std::vector<std::string>{"1.zvd", "2.zvd", "3.zvd"}));
  const support::CatalogueFiles files = support::FilesOf(earlier);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(support::ReadBytes(work / catalogueFileNames[i]), files[i]) << i;
  }
  for (pid_t downloader : downloaders) {
    EXPECT_FALSE(support::Alive(downloader)) << "wget " << downloader << " still runs";
    if (support::Alive(downloader)) kill(downloader, SIGKILL);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fetches, OneFetchFails, ::testing::ValuesIn(Rows()),
    [](const ::testing::TestParamInfo<Row>& info) {
      std::string name;
      bool wordStart = true;
      for (const char* c = info.param.name; *c != 0; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
          name += wordStart ? static_cast<char>(std::toupper(*c)) : *c;
          wordStart = false;
        } else {
          wordStart = true;
        }
      }
      return name;
    });

}  // namespace

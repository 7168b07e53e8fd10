// The program's judgement of a download's name against GNU wget for
// Windows under Wine, as tests/e2e/wget_naming_test.cc judges it against
// Debian's wget.
//
// For the same table of entry paths, wget.exe is run as the program runs it
// (its options, then the address) against the test server, with a wgetrc
// that lets the server name what it sends; the name it saves under, as
// Windows stores it (trailing dots and spaces dropped), is compared with
// what SavedFileName makes of the address under the Windows rules, and
// IsSafeDownload's judgement with what was saved. A dangerous name must
// never be one the program lets through; where the program lets a name
// through, wget.exe must save under that very name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/saved_name.h"
#include "tests/support/catalogue.h"
#include "tests/support/files.h"
#include "tests/support/naming_oracle.h"
#include "tests/support/path_search.h"
#include "tests/support/process.h"
#include "tests/wine/wine_bed.h"

namespace {

namespace fs = std::filesystem;
using winebed::Build;

const std::string& base = support::e2eAddress;

// Paths whose names are devices, which wget.exe under Wine writes to the
// console or /dev/null, or opens as a serial or parallel port and waits
// on, here or there until it is ended: no file to compare, so not run here
// (the program refuses them before any request: the scenario table).
bool NamesADevice(const std::string& path) {
  for (const char* device : {"x/nul.txt", "x/CON", "x/com1.zip", "x/Aux.html", "x/lpt9"}) {
    if (path == device) return true;
  }
  return false;
}

TEST(WindowsNaming, ProgramLetsNoDangerousNameThrough) {
  WINEBED_REQUIRE(Build::windows);
  winebed::Stage stage;
  // A network failure of a loaded machine is tried again: only the names
  // matter here.
  stage.SetWgetrc("use_proxy = off\ntries = 3\nretry_connrefused = on\n"
                  "waitretry = 1\ncontent_disposition = on\n"
                  "trust_server_names = on\n");
  support::WriteBytes(stage.Served("../.bashrc"), "bashrc\n");
  support::WriteBytes(stage.Served("adjunto"), "adjunto\n");
  ASSERT_TRUE(stage.StartServer(
      {"--catch-all", "--redirect", support::pathOnServer + "redirige=/.bashrc",
       "--content-disposition", support::pathOnServer + "adjunto=.profile"}));

  std::vector<std::string> environment = stage.Environment();
  for (const std::string& entry : winebed::WineEnvironment(winebed::Downloader::none)) {
    environment.push_back(entry);
  }
  environment.push_back("PATH=/usr/bin:/bin");
  const std::string wine = support::FindOnPath("wine");
  int runs = 0;
  for (const std::string& path : support::NamingOraclePaths()) {
    if (NamesADevice(path)) continue;
    SCOPED_TRACE(path);
    const std::string address = base + path;
    const fs::path work = stage.Work(Build::windows) / std::to_string(runs++);
    fs::create_directories(work);
    support::ProcessOptions options;
    options.argv = {wine, (winebed::WgetExeDirectory() / "wget.exe").string(), "-q"};
    for (const std::string& word : support::DownloadOptionWords()) {
      options.argv.push_back(word);
    }
    options.argv.push_back(address);
    options.environment = environment;
    options.workingDirectory = work.string();
    options.timeoutMs = 60000;
    support::ProcessResult run = support::RunProcess(options);
    ASSERT_TRUE(run.finished) << run.startError;
    // As Windows stores it, and as Wine writes the bytes of the ANSI code
    // page (Windows-1252) in the file's name: in UTF-8.
    std::string ours(SavedFileName(address, FileNameRules::windows).View());
    ours.erase(ours.find_last_not_of(". ") + 1);
    ours = support::Shown(ours);
    EXPECT_TRUE(support::JudgeSavedName(address, ours, run, support::SavedFiles(work)));
  }
}

}  // namespace

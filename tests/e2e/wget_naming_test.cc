// The program's judgement of a download's name against the real wget.
//
// For a table of entry paths, ordinary and hostile, wget is run as the
// program runs it (its options, then the address) against the test server,
// with a wgetrc that lets the server name what it sends; the name wget saves
// under is then compared with what SavedFileName (the POSIX rules) and
// IsSafeDownload make of the same address. A dangerous name must never be
// one the program lets through; and where the program lets a name
// through, wget must save under that very name. The Windows rules meet
// wget.exe under Wine in tests/wine/windows_naming_test.cc.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/saved_name.h"
#include "tests/support/ci.h"
#include "tests/support/catalogue.h"
#include "tests/support/files.h"
#include "tests/support/naming_oracle.h"
#include "tests/support/path_search.h"
#include "tests/support/stage.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

const std::string& base = support::e2eAddress;

TEST(WgetNaming, ProgramLetsNoDangerousNameThrough) {
  SKIP_UNLESS_PRESENT(support::MissingE2eTools());
  // A network failure of a loaded machine is tried again: only the names
  // matter here.
  support::Stage stage("use_proxy = off\ntries = 3\nretry_connrefused = on\n"
                       "waitretry = 1\ncontent_disposition = on\n"
                       "trust_server_names = on\n");
  ASSERT_TRUE(stage.Ready());
  support::WriteBytes(stage.Served("../.bashrc"), "bashrc\n");
  support::WriteBytes(stage.Served("adjunto"), "adjunto\n");
  ASSERT_TRUE(stage.StartServer(
      {"--catch-all", "--redirect", support::pathOnServer + "redirige=/.bashrc",
       "--content-disposition", support::pathOnServer + "adjunto=.profile"}));

  // wget names files differently in a UTF-8 locale, where it takes the
  // address as an international one: both kinds of locale, then.
  for (const char* locale : {"C", "C.UTF-8"}) {
    for (const std::string& path : support::NamingOraclePaths()) {
      SCOPED_TRACE(std::string(locale) + " " + path);
      const std::string address = base + path;
      fs::path work = stage.Work();
      fs::remove_all(work);
      fs::create_directories(work);
      support::ProcessOptions options;
      options.argv = {support::FindOnPath("wget"), "-q"};
      for (const std::string& word : support::DownloadOptionWords()) options.argv.push_back(word);
      options.argv.push_back(address);
      options.environment = stage.Environment();
      options.environment.push_back("PATH=/usr/bin:/bin");
      options.environment.push_back(std::string("LC_ALL=") + locale);
      options.workingDirectory = work.string();
      support::ProcessResult run = support::RunProcess(options);
      ASSERT_TRUE(run.finished) << run.startError;
      const std::string ours(SavedFileName(address, FileNameRules::posix).View());
      EXPECT_TRUE(support::JudgeSavedName(address, ours, run, support::SavedFiles(work)));
    }
  }
}

}  // namespace

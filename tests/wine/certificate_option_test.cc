// The certificate file handed to wget.exe. On Windows the program hands
// the wget.exe it starts the certificate file beside it, so that a wget.exe
// built on a portable TLS library verifies servers wherever its folder
// lies; a wget.exe with no usable file beside it starts exactly as one that
// brings none.
//
// The wget.exe the program finds is wget_page_recorder.cc in a folder of
// the test's own (with a space in its name), which notes the arguments of
// each fetch and runs GNU wget for Windows against the test server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scenario.h"
#include "tests/support/terminal.h"
#include "tests/wine/wine_bed.h"

namespace {

namespace fs = std::filesystem;
using winebed::Build;

// Set by the build (tests/wine/CMakeLists.txt).
const fs::path recorder = fs::path(WINE_CODE_PAGE_DIR) / "wget.exe";

const std::vector<winebed::Entry> catalogue = {{"1", "uno", "uno.txt"}};

TEST(CertificateOption, GivenOnlyForAUsableFileBesideWgetExe) {
  WINEBED_REQUIRE(Build::windows);
  if (!fs::exists(recorder)) {
    SKIP_UNLESS_PRESENT("no " + recorder.string() + " (the wine_code_page target builds it)");
  }
  enum class Beside { shipped, empty, none, folder };
  struct Case {
    const char* name;
    Beside beside;
    bool given;
  };
  const Case cases[] = {
      {"the shipped file", Beside::shipped, true},
      {"an empty file", Beside::empty, false},
      {"no file", Beside::none, false},
      {"a folder of that name", Beside::folder, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    winebed::Stage stage;
    stage.ServeCatalogue(catalogue);
    ASSERT_TRUE(stage.StartServer());
    const fs::path tools = stage.Directory() / "mis programas";
    fs::create_directories(tools);
    fs::copy_file(recorder, tools / "wget.exe");
    const fs::path certificates = tools / "ca-certificates.crt";
    switch (c.beside) {
      case Beside::shipped:
        fs::copy_file(winebed::WgetExeDirectory() / "ca-certificates.crt", certificates);
        break;
      case Beside::empty:
        support::WriteBytes(certificates, "");
        break;
      case Beside::none:
        break;
      case Beside::folder:
        fs::create_directories(certificates);
        break;
    }
    const fs::path arguments = stage.Directory() / "fetch-arguments";
    const fs::path work = stage.Work(Build::windows);

    support::Options options = winebed::ProgramOptions(
        Build::windows, {winebed::ProgramPath(Build::windows)}, work.string(),
        stage.Environment(), winebed::Downloader::none);
    // After the bed's own entries, which they replace.
    options.environment.push_back("WINEPATH=" + winebed::WindowsPath(tools));
    options.environment.push_back("CATALOGO_PAGE_RECORD=" +
                                  winebed::WindowsPath(stage.Directory() / "fetch-pages"));
    options.environment.push_back("CATALOGO_ARGUMENTS_RECORD=" +
                                  winebed::WindowsPath(arguments));
    options.environment.push_back(
        "CATALOGO_NEXT_WGET=" + winebed::WindowsPath(winebed::WgetExeDirectory() / "wget.exe"));
    options.rows = 10;
    options.columns = 60;
    support::Terminal terminal(options);
    ASSERT_TRUE(terminal.Started()) << terminal.StartError();
    for (const support::Step& step :
         {support::AtPrompt(catalogue.size(), "1\r"),
          support::Step{"Pulsa ENTER para continuar.", "\r"}, support::Step{"Listo.", "\r"}}) {
      ASSERT_EQ(support::Drive(terminal, step, &stage), "") << terminal.Describe();
    }
    ASSERT_TRUE(terminal.WaitForExit(60000)) << terminal.Describe();
    EXPECT_EQ(terminal.ExitCode(), 0) << terminal.Describe();
    EXPECT_TRUE(fs::exists(work / "uno.txt"));

    // Quoted, for the space in its folder's name, and first.
    const std::string option =
        "\"--ca-certificate=" + winebed::WindowsPath(certificates) + "\" ";
    // The recorder's lines, the arguments of each fetch in order (each
    // with the CR of its CR LF, which no check below reaches).
    std::vector<std::string> fetches = support::LinesOf(support::ReadBytes(arguments));
    ASSERT_EQ(fetches.size(), 4u) << support::ReadBytes(arguments);
    for (const std::string& fetch : fetches) {
      SCOPED_TRACE(fetch);
      if (c.given) {
        EXPECT_EQ(fetch.rfind(option, 0), 0u);
        EXPECT_EQ(fetch.find("--ca-certificate", option.size()), std::string::npos);
      } else {
        EXPECT_EQ(fetch.find("--ca-certificate"), std::string::npos);
      }
    }
  }
}

}  // namespace

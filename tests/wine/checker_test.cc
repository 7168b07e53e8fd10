// catalogo-revisar.exe, the Windows build of the catalogue checker, under
// Wine: its report on a small catalogue is the native checker's, byte for
// byte, and on a console it shows in UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"
#include "tests/wine/wine_bed.h"

namespace {

namespace fs = std::filesystem;

const std::string nativeChecker = CATALOGO_REVISAR_PATH;
const std::string windowsChecker = CATALOGO_WINDOWS_REVISAR_EXE;

std::string MissingWindowsChecker() {
  if (std::string missing = winebed::MissingWine(); !missing.empty()) return missing;
  if (!fs::exists(windowsChecker)) return "no Windows checker at " + windowsChecker;
  return "";
}

// A catalogue with a finding of each file in servidor/: a key written
// twice, a name in UTF-8, an item that is not there.
void WriteCatalogue(const fs::path& dir) {
  fs::create_directories(dir / "servidor" / "archivos");
  support::WriteBytes(dir / "servidor" / "1.zvd", "a\r\nb\r\na\r\n");
  support::WriteBytes(dir / "servidor" / "2.zvd",
                      "Uno\r\nEspa\xc3\xb1"
                      "a\r\nTres\r\n");
  support::WriteBytes(dir / "servidor" / "3.zvd",
                      "archivos/uno.txt\r\narchivos/dos.txt\r\nfalta.txt\r\n");
  support::WriteBytes(dir / "servidor" / "archivos" / "uno.txt", "1\r\n");
  support::WriteBytes(dir / "servidor" / "archivos" / "dos.txt", "2\r\n");
}

TEST(CheckerUnderWine, ReportsAsTheNativeCheckerAndShowsOnAConsole) {
  SKIP_UNLESS_PRESENT(MissingWindowsChecker());
  support::ScratchDirectory scratch("catalogo-revisar-wine");
  ASSERT_TRUE(scratch.Made());
  WriteCatalogue(scratch.Path());
  const std::vector<std::string> arguments = {"--menu", "40x6", "servidor"};

  support::ProcessOptions native;
  native.argv = {nativeChecker};
  native.argv.insert(native.argv.end(), arguments.begin(), arguments.end());
  native.workingDirectory = scratch.Path().string();
  support::ProcessResult nativeResult = support::RunProcess(native);
  ASSERT_EQ(nativeResult.exitCode, 1) << nativeResult.errorOutput;

  // Run in a terminal, with the standard output to a file: a first Wine
  // start launches Wine's own services, which keep the descriptors they
  // inherit (a pipe's writing end too) open for as long as the server
  // lives, while the terminal's wait ends with the program.
  const fs::path report = scratch.Path() / "informe.txt";
  std::vector<std::string> windowsArgv = {windowsChecker};
  windowsArgv.insert(windowsArgv.end(), arguments.begin(), arguments.end());
  support::Options toFile =
      winebed::ProgramOptions(winebed::Build::windows, windowsArgv, scratch.Path().string(),
                              {"HOME=" + scratch.Path().string()},
                              winebed::Downloader::none);
  toFile.standardOutputFile = report.string();
  {
    support::Terminal terminal(toFile);
    ASSERT_TRUE(terminal.Started()) << terminal.StartError();
    ASSERT_TRUE(terminal.WaitForExit(60000)) << terminal.Describe();
    EXPECT_EQ(terminal.ExitCode(), 1);
  }
  EXPECT_EQ(support::ReadBytes(report), nativeResult.output);

  // On a console the report's UTF-8 shows as written: the checker gives
  // the console the UTF-8 code page while it writes.
  support::Options options = winebed::ProgramOptions(
      winebed::Build::windows, {windowsChecker, "servidor"}, scratch.Path().string(),
      {"HOME=" + scratch.Path().string()}, winebed::Downloader::none);
  options.rows = 12;
  options.columns = 200;
  support::Terminal terminal(options);
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  ASSERT_TRUE(terminal.WaitForExit(60000)) << terminal.Describe();
  EXPECT_EQ(terminal.ExitCode(), 1);
  std::string screen = terminal.Screen();
  EXPECT_NE(
      screen.find("2.zvd:2: el nombre de la entrada 2 está escrito en UTF-8: el menú "
                  "muestra «EspaÃ±a» y no «España»"),
      std::string::npos)
      << terminal.Describe();
  EXPECT_NE(screen.find("Catálogo de 3 entradas: 3 avisos."), std::string::npos)
      << terminal.Describe();
}

}  // namespace

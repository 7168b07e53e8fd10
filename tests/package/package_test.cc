// The packages that scripts/package builds, as a user receives them: the
// Debian package read with dpkg-deb, the Windows zip with unzip, and the
// program taken out of each run end to end against the test server, the
// native one in a real terminal and catalogo.exe under Wine.
//
// The packages are built for the test server's address by
// `scripts/package <that address> <CATALOGO_TEST_PACKAGES>` (scripts/test
// does it before ctest); tests whose package is missing skip, and fail
// when CI=true.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ci.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"
#include "tests/wine/wine_bed.h"

namespace {

namespace fs = std::filesystem;
using harness::Position;
using support::ProcessOptions;
using support::ProcessResult;
using support::RunProcess;
using winebed::Build;

// Set by the build (tests/package/CMakeLists.txt).
const fs::path debPackage = CATALOGO_DEB_PACKAGE;
const fs::path zipPackage = CATALOGO_ZIP_PACKAGE;
const std::string version = CATALOGO_VERSION;
const fs::path sourceDir = CATALOGO_SOURCE_DIR;
// The test server's, which the packages are built for.
const std::string& testAddress = support::e2eAddress;

const char* const dpkgDeb = "/usr/bin/dpkg-deb";
const char* const unzip = "/usr/bin/unzip";

// What keeps the tests of `package` from running, or "".
std::string MissingPackage(const fs::path& package, const char* tool) {
  if (!support::ToolPresent(tool)) {
    return std::string(tool) + " is not installed (scripts/install-deps)";
  }
  if (!fs::exists(package)) {
    return "no package at " + package.string() + " (scripts/package " + testAddress +
           " " + package.parent_path().string() + " builds it)";
  }
  return "";
}

// Runs a tool to its end; its standard output, or a failure.
::testing::AssertionResult RunTool(const std::vector<std::string>& argv,
                               std::string* output) {
  ProcessOptions options;
  options.argv = argv;
  ProcessResult result = RunProcess(options);
  if (!result.finished || result.exitCode != 0) {
    return ::testing::AssertionFailure()
           << argv[0] << " " << argv[1] << " failed (exit " << result.exitCode
           << "): " << result.startError << result.errorOutput;
  }
  *output = result.output;
  return ::testing::AssertionSuccess();
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------
// One whole run of the packaged program, the same for both packages
// ---------------------------------------------------------------------------

constexpr int rows = 14;
constexpr int columns = 60;

const std::vector<winebed::Entry> catalogue = {
    {"1", "Canci\xf3n de cuna", "archivos/cancion.txt"},
    {"2", "Mapa de Espa\xf1" "a", "archivos/mapa.txt"},
};

const std::vector<std::string> normalRunScreen = {
    "1 para descargar Canci\xc3\xb3n de cuna",
    "2 para descargar Mapa de Espa\xc3\xb1" "a",
    "",
    "> 2",
    "",
    "Estas a punto de descargar Mapa de Espa\xc3\xb1" "a.",
    "Pulsa ENTER para continuar.",
    "x",
    "Listo.",
};

// Runs `program` of `build` through a normal run against the test server
// and checks the screen, the exit status and the files it leaves.
void ExpectNormalRun(Build build, const std::string& program) {
  winebed::Stage stage;
  stage.ServeCatalogue(catalogue);
  ASSERT_TRUE(stage.StartServer());
  winebed::Scenario scenario{
      "NormalRun", rows, columns,
      {{">", "2\r", Position{3, 2}}, {"Pulsa ENTER para continuar.", "x\r", Position{7, 0}}},
      true, winebed::Downloader::wgetExe};
  winebed::Outcome outcome = stage.Run(build, scenario, program);
  ASSERT_EQ(outcome.failure, "") << outcome.description;

  EXPECT_EQ(outcome.exitCode, 0) << outcome.description;
  for (int r = 0; r < rows; ++r) {
    std::size_t i = static_cast<std::size_t>(r);
    EXPECT_EQ(winebed::RowText(outcome, r),
              i < normalRunScreen.size() ? normalRunScreen[i] : "")
        << "row " << r << "\n" << outcome.description;
  }
  std::map<std::string, std::string> files;
  for (const char* name : {"1.zvd", "2.zvd", "3.zvd"}) {
    files[name] = support::ReadBytes(stage.Served(name));
  }
  files["mapa.txt"] = support::ReadBytes(stage.Served("archivos/mapa.txt"));
  EXPECT_EQ(outcome.files, files);
}

// ---------------------------------------------------------------------------
// The Debian package
// ---------------------------------------------------------------------------

class DebianPackage : public ScratchDir {};

TEST_F(DebianPackage, ControlFields) {
  SKIP_UNLESS_PRESENT(MissingPackage(debPackage, dpkgDeb));
  std::map<std::string, std::string> fields;
  for (const char* field : {"Package", "Version", "Architecture", "Depends",
                            "Section", "Maintainer", "Description"}) {
    std::string value;
    ASSERT_TRUE(RunTool({dpkgDeb, "--field", debPackage.string(), field}, &value));
    fields[field] = value.substr(0, value.find_last_not_of('\n') + 1);
  }
  EXPECT_EQ(fields["Package"], "catalogo");
  EXPECT_EQ(fields["Version"], version);
  EXPECT_EQ(fields["Architecture"], "amd64");
  EXPECT_TRUE(std::regex_search(fields["Depends"], std::regex("(^|, *)wget( |,|$)")))
      << fields["Depends"];
  EXPECT_NE(fields["Section"], "");
  EXPECT_TRUE(std::regex_search(fields["Maintainer"], std::regex("^[^<]+ <[^>@]+@[^>]+>$")))
      << fields["Maintainer"];
  // A one-line summary, then a longer text that names the server.
  std::vector<std::string> description = LinesOf(fields["Description"]);
  ASSERT_GE(description.size(), 2u) << fields["Description"];
  EXPECT_NE(description[0], "");
  EXPECT_NE(fields["Description"].find(testAddress, description[0].size()),
            std::string::npos)
      << fields["Description"];
  EXPECT_EQ(debPackage.filename(), "catalogo_" + version + "_amd64.deb");
}

TEST_F(DebianPackage, HoldsTheProgramAndTheReadme) {
  SKIP_UNLESS_PRESENT(MissingPackage(debPackage, dpkgDeb));
  std::string listing;
  ASSERT_TRUE(RunTool({dpkgDeb, "--contents", debPackage.string()}, &listing));
  // "-rwxr-xr-x root/root 1126312 2024-01-01 00:00 ./usr/bin/catalogo"
  std::map<std::string, std::string> files;  // path -> mode and owner
  for (const std::string& line : LinesOf(listing)) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time >> path;
    if (mode.empty() || mode[0] == 'd') continue;
    files[path] = mode + " " + owner;
  }
  EXPECT_EQ(files, (std::map<std::string, std::string>{
                       {"./usr/bin/catalogo", "-rwxr-xr-x root/root"},
                       {"./usr/share/doc/catalogo/README.md", "-rw-r--r-- root/root"},
                   }))
      << listing;

  ASSERT_TRUE(RunTool({dpkgDeb, "-x", debPackage.string(), dir_.string()}, &listing));
  EXPECT_EQ(support::ReadBytes(dir_ / "usr/share/doc/catalogo/README.md"),
            support::ReadBytes(sourceDir / "README.md"));
}

TEST_F(DebianPackage, ProgramRunsEndToEnd) {
  SKIP_UNLESS_PRESENT(MissingPackage(debPackage, dpkgDeb));
  std::string output;
  ASSERT_TRUE(RunTool({dpkgDeb, "-x", debPackage.string(), dir_.string()}, &output));
  ExpectNormalRun(Build::native, (dir_ / "usr/bin/catalogo").string());
}

// ---------------------------------------------------------------------------
// The Windows zip
// ---------------------------------------------------------------------------

class WindowsZip : public ScratchDir {};

TEST_F(WindowsZip, HoldsExactlyTheProgramAndLeeme) {
  SKIP_UNLESS_PRESENT(MissingPackage(zipPackage, unzip));
  EXPECT_EQ(zipPackage.filename(), "catalogo-" + version + "-win64.zip");
  std::string output;
  ASSERT_TRUE(RunTool({unzip, "-tq", zipPackage.string()}, &output));
  std::string names;
  ASSERT_TRUE(RunTool({unzip, "-Z1", zipPackage.string()}, &names));
  std::vector<std::string> entries = LinesOf(names);
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()),
            (std::set<std::string>{"catalogo.exe", "LEEME.txt"}))
      << names;
  EXPECT_EQ(entries.size(), 2u) << names;
}

// Windows-1252 as Notepad reads it: only bytes the code page defines, no
// control bytes but the CR LF that end each line, and not UTF-8 (whose
// two-byte letters would show as two letters each).
TEST_F(WindowsZip, LeemeIsWindows1252WithCrLfAndNamesTheServer) {
  SKIP_UNLESS_PRESENT(MissingPackage(zipPackage, unzip));
  std::string leeme;
  ASSERT_TRUE(RunTool({unzip, "-p", zipPackage.string(), "LEEME.txt"}, &leeme));
  ASSERT_GE(leeme.size(), 2u);

  const std::set<unsigned char> undefined = {0x81, 0x8D, 0x8F, 0x90, 0x9D};
  bool spanishLetter = false;
  for (std::size_t i = 0; i < leeme.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(leeme[i]);
    SCOPED_TRACE("byte " + std::to_string(i));
    EXPECT_EQ(undefined.count(c), 0u) << "not a Windows-1252 character";
    if (c == '\r') {
      EXPECT_TRUE(i + 1 < leeme.size() && leeme[i + 1] == '\n') << "a CR without LF";
    } else if (c == '\n') {
      EXPECT_TRUE(i > 0 && leeme[i - 1] == '\r') << "an LF without CR";
    } else {
      EXPECT_FALSE(c < 0x20 || c == 0x7F) << "a control byte";
    }
    if (c >= 0xC2 && c <= 0xF4 && i + 1 < leeme.size()) {
      unsigned char next = static_cast<unsigned char>(leeme[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next <= 0xBF) << "a UTF-8 sequence";
    }
    // á é í ó ú ñ
    for (unsigned char letter : {0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xF1}) {
      if (c == letter) spanishLetter = true;
    }
  }
  EXPECT_TRUE(spanishLetter) << "no accented letter: is it Spanish?";
  EXPECT_EQ(leeme.substr(leeme.size() - 2), "\r\n");
  EXPECT_NE(leeme.find(testAddress), std::string::npos)
      << "LEEME.txt does not name " << testAddress << ":\n" << leeme;
  EXPECT_NE(leeme.find("wget.exe"), std::string::npos);
}

TEST_F(WindowsZip, ProgramRunsUnderWine) {
  SKIP_UNLESS_PRESENT(MissingPackage(zipPackage, unzip));
  SKIP_UNLESS_PRESENT(winebed::MissingWine());
  std::string output;
  ASSERT_TRUE(RunTool({unzip, "-q", zipPackage.string(), "-d", dir_.string()}, &output));
  ExpectNormalRun(Build::windows, (dir_ / "catalogo.exe").string());
}

// ---------------------------------------------------------------------------
// scripts/package
// ---------------------------------------------------------------------------

class PackageScript : public ScratchDir {};

// Refused at configure time with CMake's message, and no package is left
// to be taken for one built for this address.
TEST_F(PackageScript, RefusesABadBaseAddress) {
  fs::path out = dir_ / "packages";
  support::WriteBytes(out / "catalogo_0.9.0_amd64.deb", "from an earlier run");
  ProcessOptions options;
  options.argv = {(sourceDir / "scripts/package").string(),
                  "http://catalogo.example.org/descargas", out.string()};
  options.environment = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + dir_.string()};
  options.timeoutMs = 300000;
  ProcessResult result = RunProcess(options);
  ASSERT_TRUE(result.finished) << result.startError;
  EXPECT_NE(result.exitCode, 0);
  EXPECT_TRUE(std::regex_search(
      result.errorOutput, std::regex("\n *CATALOGUE_BASE_ADDRESS must end with /")))
      << result.errorOutput;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".deb" || entry.path().extension() == ".zip") {
      left.push_back(name);
    }
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace

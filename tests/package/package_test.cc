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

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ci.h"
#include "tests/support/files.h"
#include "tests/support/path_search.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"
#include "tests/wine/pe_image.h"
#include "tests/wine/wine_bed.h"

namespace {

namespace fs = std::filesystem;
using support::LinesOf;
using support::Position;
using support::ProcessOptions;
using support::ProcessResult;
using support::RunProcess;
using winebed::Build;

// Set by the build (tests/package/CMakeLists.txt).
const fs::path debPackage = CATALOGO_DEB_PACKAGE;
const fs::path zipPackage = CATALOGO_ZIP_PACKAGE;
const fs::path sourcesPackage = CATALOGO_SOURCES_ZIP_PACKAGE;
const std::string version = CATALOGO_VERSION;
const fs::path sourceDir = CATALOGO_SOURCE_DIR;
// The test server's, which the packages are built for.
const std::string& testAddress = support::e2eAddress;

const char* const dpkgDeb = "/usr/bin/dpkg-deb";
const char* const dpkg = "/usr/bin/dpkg";
const char* const lintian = "/usr/bin/lintian";
const char* const man = "/usr/bin/man";
const char* const parseChangelog = "/usr/bin/dpkg-parsechangelog";
const char* const objcopy = "/usr/bin/objcopy";
const char* const readelf = "/usr/bin/readelf";
const char* const unzip = "/usr/bin/unzip";

// The tools' environment: dpkg looks for its helpers in the sbin
// directories; man renders in UTF-8 at 80 columns.
const std::vector<std::string> toolEnvironment = {
    "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C.UTF-8", "MANWIDTH=80",
    "HOME=/tmp"};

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

// Runs a tool to its end; its standard output (and, when asked for, its
// standard error), or a failure.
::testing::AssertionResult RunTool(const std::vector<std::string>& argv,
                                   std::string* output,
                                   std::string* errorOutput = nullptr,
                                   int timeoutMs = 30000,
                                   const std::vector<std::string>& environment =
                                       toolEnvironment) {
  ProcessOptions options;
  options.argv = argv;
  options.environment = environment;
  options.timeoutMs = timeoutMs;
  ProcessResult result = RunProcess(options);
  if (!result.finished || result.exitCode != 0) {
    return ::testing::AssertionFailure()
           << argv[0] << " " << argv[1] << " failed (exit " << result.exitCode
           << "): " << result.startError << result.errorOutput << result.output;
  }
  *output = result.output;
  if (errorOutput != nullptr) *errorOutput = result.errorOutput;
  return ::testing::AssertionSuccess();
}

// The text with every run of white space made one space: a rendered manual
// page breaks its lines where it likes.
std::string Words(const std::string& text) {
  std::string words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
  return words;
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

// Every file of the package, with its mode.
const std::map<std::string, std::string> debFiles = {
    {"/usr/bin/catalogo", "-rwxr-xr-x"},
    {"/usr/bin/catalogo-revisar", "-rwxr-xr-x"},
    {"/usr/share/doc/catalogo/README.md", "-rw-r--r--"},
    {"/usr/share/doc/catalogo/changelog.gz", "-rw-r--r--"},
    {"/usr/share/doc/catalogo/docs/architecture.md", "-rw-r--r--"},
    {"/usr/share/doc/catalogo/docs/benchmarks.md", "-rw-r--r--"},
    {"/usr/share/doc/catalogo/docs/building-for-a-server.md", "-rw-r--r--"},
    {"/usr/share/doc/catalogo/docs/checking-a-catalogue.md", "-rw-r--r--"},
    {"/usr/share/doc/catalogo/docs/demo.md", "-rw-r--r--"},
    {"/usr/share/doc/catalogo/docs/download-safety.md", "-rw-r--r--"},
    {"/usr/share/doc/catalogo/docs/performance.md", "-rw-r--r--"},
    {"/usr/share/doc/catalogo/docs/windows.md", "-rw-r--r--"},
    {"/usr/share/doc/catalogo/copyright", "-rw-r--r--"},
    {"/usr/share/lintian/overrides/catalogo", "-rw-r--r--"},
    {"/usr/share/man/man1/catalogo.1.gz", "-rw-r--r--"},
    {"/usr/share/man/es/man1/catalogo.1.gz", "-rw-r--r--"},
    {"/usr/share/man/man1/catalogo-revisar.1.gz", "-rw-r--r--"},
    {"/usr/share/man/es/man1/catalogo-revisar.1.gz", "-rw-r--r--"},
};

TEST_F(DebianPackage, HoldsItsFilesOwnedByRoot) {
  SKIP_UNLESS_PRESENT(MissingPackage(debPackage, dpkgDeb));
  std::string listing;
  ASSERT_TRUE(RunTool({dpkgDeb, "--contents", debPackage.string()}, &listing));
  // "-rwxr-xr-x root/root 1126312 2024-01-01 00:00 ./usr/bin/catalogo"
  std::map<std::string, std::string> files;  // path -> mode
  for (const std::string& line : LinesOf(listing)) {
    std::istringstream fields(line);
    std::string mode, owner, size, date, time, path;
    fields >> mode >> owner >> size >> date >> time >> path;
    EXPECT_EQ(owner, "root/root") << line;
    if (mode.empty() || mode[0] == 'd') continue;
    files[path.substr(1)] = mode;
  }
  EXPECT_EQ(files, debFiles) << listing;

  ASSERT_TRUE(RunTool({dpkgDeb, "-x", debPackage.string(), dir_.string()}, &listing));
  EXPECT_EQ(support::ReadBytes(dir_ / "usr/share/doc/catalogo/README.md"),
            support::ReadBytes(sourceDir / "README.md"));
  // The README's links to docs/ resolve beside it.
  EXPECT_EQ(support::ReadBytes(dir_ / "usr/share/doc/catalogo/docs/windows.md"),
            support::ReadBytes(sourceDir / "docs/windows.md"));
}

// Debian's own checker: no error and no warning. The overrides the package
// ships are applied, as on a Debian maintainer's machine.
TEST_F(DebianPackage, LintianFindsNoErrorOrWarning) {
  SKIP_UNLESS_PRESENT(MissingPackage(debPackage, dpkgDeb));
  SKIP_UNLESS_PRESENT(support::ToolPresent(lintian)
                          ? ""
                          : "lintian is not installed (scripts/install-deps)");
  std::string output, errors;
  EXPECT_TRUE(RunTool({lintian, "--allow-root", "--fail-on", "error,warning",
                       debPackage.string()},
                      &output, &errors, 300000));
  for (const std::string& line : LinesOf(output)) {
    EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
  }
}

// Compressed with gzip -9n, as Debian wants: the best compression, and no
// file name and no time stamp in the header, so that a rebuild of the same
// sources gives the same bytes.
TEST_F(DebianPackage, CompressedFilesAreReproducible) {
  SKIP_UNLESS_PRESENT(MissingPackage(debPackage, dpkgDeb));
  std::string output;
  ASSERT_TRUE(RunTool({dpkgDeb, "-x", debPackage.string(), dir_.string()}, &output));
  for (const auto& [path, mode] : debFiles) {
    if (fs::path(path).extension() != ".gz") continue;
    SCOPED_TRACE(path);
    std::string bytes = support::ReadBytes(dir_ / fs::path(path).relative_path());
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(bytes.substr(0, 3), "\x1f\x8b\x08");     // gzip, deflate
    EXPECT_EQ(bytes[3] & 0x08, 0) << "a file name in the header";
    EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << "a time stamp in the header";
    EXPECT_EQ(bytes[8], 2) << "not compressed with -9";
  }
}

// The copyright file in Debian's machine-readable format, naming the
// holder and granting no licence; the changelog of a native package, whose
// newest entry is this version.
TEST_F(DebianPackage, CopyrightAndChangelog) {
  SKIP_UNLESS_PRESENT(MissingPackage(debPackage, dpkgDeb));
  std::string output;
  ASSERT_TRUE(RunTool({dpkgDeb, "-x", debPackage.string(), dir_.string()}, &output));
  fs::path doc = dir_ / "usr/share/doc/catalogo";

  std::vector<std::string> copyright = LinesOf(support::ReadBytes(doc / "copyright"));
  ASSERT_FALSE(copyright.empty());
  EXPECT_EQ(copyright[0],
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  std::map<std::string, std::string> filesParagraph;  // of "Files: *"
  bool inFiles = false;
  for (const std::string& line : copyright) {
    if (line.empty()) inFiles = false;
    if (line == "Files: *") inFiles = true;
    std::size_t colon = line.find(": ");
    if (inFiles && colon != std::string::npos && line[0] != ' ') {
      filesParagraph[line.substr(0, colon)] = line.substr(colon + 2);
    }
  }
  EXPECT_TRUE(std::regex_search(filesParagraph["Copyright"],
                                std::regex("^[0-9 ,-]*the catalogo authors$")))
      << filesParagraph["Copyright"];
  EXPECT_NE(filesParagraph["License"], "");
  EXPECT_NE(Words(support::ReadBytes(doc / "copyright")).find("No licence is granted."),
            std::string::npos);

  std::string changelog;
  ASSERT_TRUE(RunTool({"/bin/gzip", "-dc", (doc / "changelog.gz").string()}, &changelog));
  support::WriteBytes(dir_ / "changelog", changelog);
  std::map<std::string, std::string> fields;
  for (const char* field : {"Source", "Version", "Distribution", "Maintainer", "Timestamp"}) {
    std::string value;
    ASSERT_TRUE(RunTool({parseChangelog, "-l", (dir_ / "changelog").string(),
                         "--show-field", field},
                        &value));
    fields[field] = value.substr(0, value.find('\n'));
  }
  EXPECT_EQ(fields["Source"], "catalogo");
  EXPECT_EQ(fields["Version"], version);
  EXPECT_NE(fields["Distribution"], "");
  std::string maintainer;
  ASSERT_TRUE(RunTool({dpkgDeb, "--field", debPackage.string(), "Maintainer"}, &maintainer));
  EXPECT_EQ(fields["Maintainer"] + "\n", maintainer);
  EXPECT_TRUE(std::regex_match(fields["Timestamp"], std::regex("[1-9][0-9]{9}")))
      << fields["Timestamp"];
}

// The program in the package is the build tree's, stripped: the same code,
// so that a report's addresses resolve against the build tree's copy,
// which keeps its line tables.
TEST_F(DebianPackage, ProgramIsTheBuildTreesStripped) {
  SKIP_UNLESS_PRESENT(MissingPackage(debPackage, dpkgDeb));
  SKIP_UNLESS_PRESENT(support::ToolPresent(objcopy) && support::ToolPresent(readelf)
                          ? ""
                          : "binutils is not installed (scripts/install-deps)");
  fs::path unstripped = debPackage.parent_path() / "native/app/catalogo";
  ASSERT_TRUE(fs::exists(unstripped)) << unstripped;
  std::string output;
  ASSERT_TRUE(RunTool({dpkgDeb, "-x", debPackage.string(), dir_.string()}, &output));
  fs::path packaged = dir_ / "usr/bin/catalogo";

  std::string packagedSections, unstrippedSections;
  ASSERT_TRUE(RunTool({readelf, "-S", "-W", packaged.string()}, &packagedSections));
  ASSERT_TRUE(RunTool({readelf, "-S", "-W", unstripped.string()}, &unstrippedSections));
  for (const char* section : {" .symtab ", " .debug_info ", " .debug_line "}) {
    EXPECT_EQ(packagedSections.find(section), std::string::npos) << section;
    EXPECT_NE(unstrippedSections.find(section), std::string::npos) << section;
  }
  for (const char* section : {".text", ".rodata", ".data"}) {
    SCOPED_TRACE(section);
    std::string code[2];
    const fs::path* programs[2] = {&packaged, &unstripped};
    for (int i = 0; i < 2; ++i) {
      fs::path out = dir_ / (std::string("section-") + std::to_string(i));
      ASSERT_TRUE(RunTool({objcopy, "-O", "binary", std::string("--only-section=") + section,
                           programs[i]->string(), out.string()},
                          &output));
      code[i] = support::ReadBytes(out);
    }
    EXPECT_FALSE(code[0].empty());
    EXPECT_TRUE(code[0] == code[1]) << "the packaged program's differs";
  }
}

// ---------------------------------------------------------------------------
// The Debian package installed into a scratch root
// ---------------------------------------------------------------------------

// dpkg --root installs the package into a directory of its own, with a
// package database of its own, as it would install it into /.
class InstalledPackage : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    SKIP_UNLESS_PRESENT(MissingPackage(debPackage, dpkg));
    root_ = dir_ / "root";
    fs::create_directories(root_ / "var/lib/dpkg/info");
    fs::create_directories(root_ / "var/lib/dpkg/updates");
    support::WriteBytes(root_ / "var/lib/dpkg/status", "");
    std::string output;
    // wget, which the package depends on, is not in the scratch root.
    ASSERT_TRUE(RunTool({dpkg, "--root=" + root_.string(), "--log=/dev/null",
                         "--force-depends", "--install", debPackage.string()},
                        &output, nullptr, 120000));
  }

  fs::path root_;
};

TEST_F(InstalledPackage, DpkgListsItsFiles) {
  std::string listing;
  ASSERT_TRUE(RunTool({dpkg, "--root=" + root_.string(), "--listfiles", "catalogo"},
                      &listing));
  std::map<std::string, std::string> files;
  for (const std::string& path : LinesOf(listing)) {
    fs::path installed = root_ / fs::path(path).relative_path();
    if (fs::is_directory(installed)) continue;
    ASSERT_TRUE(fs::is_regular_file(installed)) << path;
    fs::perms perms = fs::status(installed).permissions();
    files[path] = (perms & fs::perms::owner_exec) != fs::perms::none ? "-rwxr-xr-x"
                                                                      : "-rw-r--r--";
  }
  EXPECT_EQ(files, debFiles) << listing;
}

// The body of the section `heading` of a rendered manual page: the lines
// after the heading up to the next heading, which starts in column 0.
std::string Section(const std::string& rendered, const std::string& heading) {
  std::string body;
  bool inside = false;
  for (const std::string& line : LinesOf(rendered)) {
    bool isHeading = !line.empty() && line[0] != ' ';
    if (inside && isHeading) break;
    if (inside) body += line + "\n";
    if (line == heading) inside = true;
  }
  return body;
}

// Each manual page as man shows it: found by `man <program>` in its
// language, free of formatter warnings, naming the exit statuses and the
// phrases it must hold; the program's pages also name the server it was
// built for.
struct ManualPage {
  const char* name;
  const char* program;
  const char* locale;    // LANG for `man <program>`
  const char* path;      // in the package
  const char* nameHeading;
  const char* exitHeading;
  bool namesServer;
  std::vector<std::string> exitStatuses;  // patterns of the exit section's words
  std::vector<std::string> phrases;
};

const std::vector<std::string> programExitStatuses = {
    "^0 [A-Z]", " 1 [A-Z]", "Runtime error N at \\$XXXXXXXX", "N (modulo|módulo) 256, (or|o) 255 "};
const std::vector<std::string> checkerExitStatuses = {"^0 [A-Z]", " 1 [A-Z]", " 2 [A-Z]"};

const ManualPage manualPages[] = {
    {"English", "catalogo", "C.UTF-8", "usr/share/man/man1/catalogo.1.gz", "NAME", "EXIT STATUS",
     true, programExitStatuses,
     {"SEE ALSO wget(1)", "https://", "No se pudo descargar la lista de entradas.",
      "Esa entrada no se puede descargar: su nombre de archivo no es seguro.",
      "1.zvd, 2.zvd, 3.zvd", "1.zvd.pid.tmp", "SIGINT", "PATH"}},
    {"Spanish", "catalogo", "es_ES.UTF-8", "usr/share/man/es/man1/catalogo.1.gz", "NOMBRE",
     "CÓDIGO DE SALIDA", true, programExitStatuses,
     {"VÉASE TAMBIÉN wget(1)", "https://", "No se pudo descargar la lista de entradas.",
      "Esa entrada no se puede descargar: su nombre de archivo no es seguro.",
      "1.zvd, 2.zvd, 3.zvd", "1.zvd.pid.tmp", "SIGINT", "PATH"}},
    {"CheckerEnglish", "catalogo-revisar", "C.UTF-8",
     "usr/share/man/man1/catalogo-revisar.1.gz", "NAME", "EXIT STATUS", false,
     checkerExitStatuses,
     {"SEE ALSO catalogo(1)", "--menu [COLUMNSxROWS]", "--entradas",
      "2.zvd:3: faltan nombres:", "Catálogo de 3 entradas: 1 aviso."}},
    {"CheckerSpanish", "catalogo-revisar", "es_ES.UTF-8",
     "usr/share/man/es/man1/catalogo-revisar.1.gz", "NOMBRE", "CÓDIGO DE SALIDA", false,
     checkerExitStatuses,
     {"VÉASE TAMBIÉN catalogo(1)", "--menu [COLUMNASxFILAS]", "--entradas",
      "2.zvd:3: faltan nombres:", "Catálogo de 3 entradas: 1 aviso."}},
};

TEST_F(InstalledPackage, ManualPages) {
  SKIP_UNLESS_PRESENT(support::ToolPresent(man) ? ""
                                                : "man is not installed (scripts/install-deps)");
  // The Spanish locale, made here from the locales package's sources and
  // found through LOCPATH, so that the machine's locales need not have it.
  std::string output;
  fs::create_directories(dir_ / "locale");
  ASSERT_TRUE(RunTool({"/usr/bin/localedef", "-i", "es_ES", "-f", "UTF-8",
                       (dir_ / "locale/es_ES.UTF-8").string()},
                      &output))
      << "scripts/install-deps installs the locales package";

  for (const ManualPage& page : manualPages) {
    SCOPED_TRACE(page.name);
    std::string rendered, warnings;
    ASSERT_TRUE(RunTool({man, "--warnings", "-l", (root_ / page.path).string()}, &rendered,
                        &warnings));
    EXPECT_EQ(warnings, "") << "the formatter's warnings";
    std::string words = Words(rendered);

    // The base address on a line of its own, whole and unchanged.
    bool addressLine = false;
    for (const std::string& line : LinesOf(rendered)) {
      if (Words(line) == testAddress) addressLine = true;
    }
    EXPECT_EQ(addressLine, page.namesServer) << "a line that holds " << testAddress;

    // The exit statuses: a paragraph each (for the program, 0 and 1, and
    // the run-time error's N modulo 256).
    std::string exitWords = Words(Section(rendered, page.exitHeading));
    for (const std::string& status : page.exitStatuses) {
      EXPECT_TRUE(std::regex_search(exitWords, std::regex(status)))
          << status << " in:\n" << exitWords;
    }
    for (const std::string& phrase : page.phrases) {
      EXPECT_NE(words.find(phrase), std::string::npos) << phrase;
    }

    // `man <program>` in the page's language finds it where it is
    // installed: man looks beside the bin directory on PATH.
    std::string found;
    ASSERT_TRUE(RunTool({man, page.program}, &found, nullptr, 30000,
                        {"PATH=" + (root_ / "usr/bin").string() + ":/usr/bin:/bin",
                         "LANG=" + std::string(page.locale),
                         "LOCPATH=" + (dir_ / "locale").string(), "MANWIDTH=80"}));
    EXPECT_TRUE(Words(found) == words)
        << "man " << page.program << " shows another page:\n" << found.substr(0, 400);
  }
}

TEST_F(DebianPackage, ProgramRunsEndToEnd) {
  SKIP_UNLESS_PRESENT(MissingPackage(debPackage, dpkgDeb));
  std::string output;
  ASSERT_TRUE(RunTool({dpkgDeb, "-x", debPackage.string(), dir_.string()}, &output));
  ExpectNormalRun(Build::native, (dir_ / "usr/bin/catalogo").string());
}

// The packaged checker, on the demo catalogue, which it passes.
TEST_F(DebianPackage, CheckerRunsOnTheDemoCatalogue) {
  SKIP_UNLESS_PRESENT(MissingPackage(debPackage, dpkgDeb));
  std::string output;
  ASSERT_TRUE(RunTool({dpkgDeb, "-x", debPackage.string(), dir_.string()}, &output));
  ASSERT_TRUE(RunTool({(dir_ / "usr/bin/catalogo-revisar").string(),
                       (sourceDir / "demo").string()},
                      &output));
  EXPECT_EQ(output, "Catálogo de 5 entradas: sin avisos.\n");
}

// ---------------------------------------------------------------------------
// The Windows zip
// ---------------------------------------------------------------------------

class WindowsZip : public ScratchDir {
 protected:
  // What the zip's wget.exe, unpacked into the scratch folder with the
  // rest of the zip, says of itself under Wine.
  ::testing::AssertionResult WgetExeVersion(std::string* said) {
    std::string output;
    ::testing::AssertionResult unpacked =
        RunTool({unzip, "-q", zipPackage.string(), "-d", dir_.string()}, &output);
    if (!unpacked) return unpacked;
    std::vector<std::string> environment =
        winebed::WineEnvironment(winebed::Downloader::none);
    environment.push_back("PATH=/usr/bin:/bin");
    environment.push_back("HOME=" + dir_.string());
    return RunTool({support::FindOnPath("wine"), (dir_ / "wget.exe").string(), "--version"},
                   said, nullptr, 60000, environment);
  }
};

// The two programs side by side, the certificate file wget.exe is handed,
// LEEME.txt, and the licences of what wget.exe and that file are made of.
TEST_F(WindowsZip, HoldsTheProgramsCertificatesLeemeAndLicences) {
  SKIP_UNLESS_PRESENT(MissingPackage(zipPackage, unzip));
  EXPECT_EQ(zipPackage.filename(), "catalogo-" + version + "-win64.zip");
  std::string output;
  ASSERT_TRUE(RunTool({unzip, "-tq", zipPackage.string()}, &output));
  std::string names;
  ASSERT_TRUE(RunTool({unzip, "-Z1", zipPackage.string()}, &names));
  std::vector<std::string> entries = LinesOf(names);
  const std::set<std::string> expected = {
      "catalogo.exe", "wget.exe", "ca-certificates.crt", "LEEME.txt", "licencias/",
      "licencias/wget-GPL-3.0.txt", "licencias/OpenSSL-Apache-2.0.txt",
      "licencias/ca-certificates-MPL-2.0.txt", "licencias/mingw-w64.txt"};
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), expected) << names;
  EXPECT_EQ(entries.size(), expected.size()) << names;

  // Each text is what its name says, with CR LF for Notepad.
  struct Text {
    const char* name;
    const char* holds;
  };
  const Text texts[] = {
      {"licencias/wget-GPL-3.0.txt", "GNU GENERAL PUBLIC LICENSE\r\n"},
      {"licencias/OpenSSL-Apache-2.0.txt", "Apache License\r\n"},
      {"licencias/ca-certificates-MPL-2.0.txt", "Mozilla Public License Version 2.0\r\n"},
      {"licencias/mingw-w64.txt", "MinGW-w64"},
  };
  for (const Text& text : texts) {
    SCOPED_TRACE(text.name);
    std::string bytes;
    ASSERT_TRUE(RunTool({unzip, "-p", zipPackage.string(), text.name}, &bytes));
    EXPECT_NE(bytes.find(text.holds), std::string::npos);
    EXPECT_EQ(bytes.find("\n"), bytes.find("\r\n") + 1) << "not CR LF";
  }
  // Debian's authorities: many of them, as PEM.
  std::string certificates;
  ASSERT_TRUE(RunTool({unzip, "-p", zipPackage.string(), "ca-certificates.crt"},
                      &certificates));
  std::size_t count = 0;
  const std::string begin = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t at = certificates.find(begin); at != std::string::npos;
       at = certificates.find(begin, at + 1)) {
    ++count;
  }
  EXPECT_GE(count, 100u);
}

// wget.exe needs nothing beside it that Windows does not have: OpenSSL and
// the C runtime's parts are linked in.
TEST_F(WindowsZip, WgetExeImportsOnlySystemDlls) {
  SKIP_UNLESS_PRESENT(MissingPackage(zipPackage, unzip));
  std::string output;
  ASSERT_TRUE(RunTool({unzip, "-q", zipPackage.string(), "wget.exe", "-d", dir_.string()},
                      &output));
  pe::Image image;
  ASSERT_EQ(pe::LoadImage((dir_ / "wget.exe").string(), &image), "");
  // A Windows user would not have any other.
  EXPECT_EQ(pe::ImportsBeyondTheSystem(image), "");
}

// wget.exe reads no wgetrc of the system's: built as wget builds by
// itself, it would read \usr\local\etc\wgetrc, on Windows a file on the
// current folder's drive that any user may make. Its version text lists
// each wgetrc it reads, the system's marked "(system)".
TEST_F(WindowsZip, WgetExeReadsNoSystemWgetrc) {
  SKIP_UNLESS_PRESENT(MissingPackage(zipPackage, unzip));
  SKIP_UNLESS_PRESENT(winebed::MissingWine());
  std::string said;
  ASSERT_TRUE(WgetExeVersion(&said));
  std::smatch wgetrc;
  ASSERT_TRUE(std::regex_search(said, wgetrc, std::regex("\nWgetrc: *\r?\n((?:    .*\n)*)")))
      << said;
  EXPECT_EQ(wgetrc[1].str().find("(system)"), std::string::npos) << said;
}

// The sources zip holds the source packages of the versions that wget.exe
// says it is and the OpenSSL it carries, and the script that built them.
TEST_F(WindowsZip, SourcesAreThoseOfTheVersionsShipped) {
  SKIP_UNLESS_PRESENT(MissingPackage(zipPackage, unzip));
  SKIP_UNLESS_PRESENT(MissingPackage(sourcesPackage, unzip));
  SKIP_UNLESS_PRESENT(winebed::MissingWine());
  EXPECT_EQ(sourcesPackage.filename(), "catalogo-" + version + "-win64-fuentes.zip");
  std::string said;
  ASSERT_TRUE(WgetExeVersion(&said));
  std::smatch wget;
  ASSERT_TRUE(std::regex_search(said, wget, std::regex("^GNU Wget ([0-9.]+) ")))
      << said;
  std::smatch openssl;
  const std::string bytes = support::ReadBytes(dir_ / "wget.exe");
  ASSERT_TRUE(
      std::regex_search(bytes, openssl, std::regex("OpenSSL ([0-9]+\\.[0-9]+\\.[0-9]+) ")));

  std::string listing;
  ASSERT_TRUE(RunTool({unzip, "-Z1", sourcesPackage.string()}, &listing));
  std::vector<std::string> names = LinesOf(listing);
  auto holds = [&](const std::string& pattern) {
    std::regex name(pattern);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return std::regex_match(n, name); });
  };
  // The dots of a version, as a regular expression.
  auto literal = [](std::string text) {
    return std::regex_replace(text, std::regex("\\."), "\\.");
  };
  for (const auto& [package, upstream] :
       {std::pair<std::string, std::string>{"wget", wget[1]}, {"openssl", openssl[1]}}) {
    SCOPED_TRACE(package + " " + upstream);
    const std::string stem = package + "_" + literal(upstream);
    EXPECT_TRUE(holds(stem + "\\.orig\\.tar\\.gz")) << listing;
    EXPECT_TRUE(holds(stem + "-[^_/]+\\.dsc")) << listing;
    EXPECT_TRUE(holds(stem + "-[^_/]+\\.debian\\.tar\\.xz")) << listing;
  }
  EXPECT_TRUE(holds("ca-certificates_[^_/]+\\.dsc")) << listing;
  EXPECT_TRUE(holds("ca-certificates_[^_/]+\\.tar\\.xz")) << listing;
  EXPECT_TRUE(holds("build-wget-exe")) << listing;
  EXPECT_TRUE(holds("VERSIONES\\.txt")) << listing;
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

// The zip's catalogo.exe names, under its Properties, the version and the
// server it was built for.
TEST_F(WindowsZip, ProgramNamesItsVersionAndServer) {
  SKIP_UNLESS_PRESENT(MissingPackage(zipPackage, unzip));
  std::string output;
  ASSERT_TRUE(RunTool({unzip, "-q", zipPackage.string(), "-d", dir_.string()}, &output));
  pe::Image image;
  ASSERT_EQ(pe::LoadImage((dir_ / "catalogo.exe").string(), &image), "");
  std::vector<pe::Resource> resources;
  ASSERT_EQ(pe::Resources(image, &resources), "");
  std::vector<pe::VersionInfo> versions;
  for (const pe::Resource& resource : resources) {
    if (resource.type != pe::ResourceId(pe::resourceVersion)) continue;
    versions.emplace_back();
    ASSERT_EQ(pe::ParseVersionInfo(resource.data, &versions.back()), "");
  }
  ASSERT_EQ(versions.size(), 1u);
  std::map<std::string, std::string>& strings = versions[0].strings["0C0A04B0"];
  EXPECT_EQ(strings["ProductVersion"], version);
  EXPECT_EQ(strings["Comments"], "Servidor del cat\xc3\xa1logo: " + testAddress);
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

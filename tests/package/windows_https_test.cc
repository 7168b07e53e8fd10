// The Windows zip built for an https:// address, unpacked as a user unpacks
// it, run under Wine against the test server over TLS. The server's
// certificate is signed by an authority the test makes: the zip's
// wget.exe trusts the server only once that authority is appended to the
// ca-certificates.crt beside it, and only because catalogo.exe hands it
// that file (OpenSSL on Windows reads no certificate store of its own).
// With the file as shipped the catalogue fetch fails, and the catalogue
// the current folder held stays as it was.
//
// No other wget.exe is on the search path: catalogo.exe finds the one in
// its own folder, the current folder being that folder (as a double click
// starts it) or a downloads folder of its own (as a shortcut whose start
// folder is one).
//
// The zip is built by `scripts/package <the test server's https address>
// build-pkg-test-https` (scripts/test does it before ctest); without it the
// test skips, and fails when CI=true.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ci.h"
#include "tests/support/catalogue.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/scenario.h"
#include "tests/support/terminal.h"
#include "tests/wine/wine_bed.h"

namespace {

namespace fs = std::filesystem;
using winebed::Build;

// Set by the build (tests/package/CMakeLists.txt).
const fs::path httpsZip = CATALOGO_HTTPS_ZIP_PACKAGE;
const std::string httpsAddress = CATALOGO_HTTPS_ADDRESS;

const char* const openssl = "/usr/bin/openssl";
const char* const unzip = "/usr/bin/unzip";

constexpr int screenRows = 14;
constexpr int screenColumns = 60;

const std::vector<winebed::Entry> catalogue = {
    {"1", "Canci\xf3n de cuna", "archivos/cancion.txt"},
    {"2", "Mapa de Espa\xf1" "a", "archivos/mapa.txt"},
};

// The catalogue a run before this one left in the current folder.
const std::vector<winebed::Entry> earlierCatalogue = {{"9", "Antiguo", "antiguo.txt"}};

const char* const fetchFailed = "No se pudo descargar la lista de entradas.";
const char* const startFailed = "No se pudo iniciar wget.exe.";

std::string Missing() {
  if (std::string missing = winebed::MissingWine(); !missing.empty()) return missing;
  for (const char* tool : {unzip, openssl}) {
    if (!support::ToolPresent(tool)) {
      return std::string(tool) + " is not installed (scripts/install-deps)";
    }
  }
  if (!fs::exists(httpsZip)) {
    return "no zip at " + httpsZip.string() + " (scripts/package " + httpsAddress + " " +
           httpsZip.parent_path().string() + " builds it)";
  }
  return "";
}

// Runs a tool to its end in `directory`: "" when it succeeded, else what
// went wrong.
std::string RunTool(const std::vector<std::string>& argv, const fs::path& directory) {
  support::ProcessOptions options;
  options.argv = argv;
  options.workingDirectory = directory.string();
  options.timeoutMs = 60000;
  support::ProcessResult result = support::RunProcess(options);
  if (result.finished && result.exitCode == 0) return "";
  return argv[0] + " " + argv[1] + " failed (exit " + std::to_string(result.exitCode) +
         "): " + result.startError + result.errorOutput + result.output;
}

// A certificate authority of the test's own, valid for a day, and a
// certificate for 127.0.0.1 that it signed, with their keys, in
// `directory`: authority.pem, server.pem, server.key.
std::string MakeCertificates(const fs::path& directory) {
  const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt",
                                           "ec_paramgen_curve:prime256v1", "-nodes"};
  std::vector<std::string> authority = {openssl, "req", "-x509"};
  authority.insert(authority.end(), newKey.begin(), newKey.end());
  authority.insert(authority.end(),
                   {"-days", "1", "-subj", "/CN=Autoridad de prueba de catalogo",
                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                    "keyUsage=critical,keyCertSign,cRLSign", "-keyout", "authority.key",
                    "-out", "authority.pem"});
  std::vector<std::string> request = {openssl, "req"};
  request.insert(request.end(), newKey.begin(), newKey.end());
  request.insert(request.end(), {"-subj", "/CN=127.0.0.1", "-keyout", "server.key", "-out",
                                 "server.csr"});
  support::WriteBytes(directory / "server.ext",
                      "basicConstraints = CA:FALSE\n"
                      "keyUsage = critical, digitalSignature\n"
                      "extendedKeyUsage = serverAuth\n"
                      "subjectAltName = IP:127.0.0.1\n");
  const std::vector<std::string> sign = {
      openssl, "x509", "-req", "-in", "server.csr", "-CA", "authority.pem",
      "-CAkey", "authority.key", "-CAcreateserial", "-days", "1",
      "-extfile", "server.ext", "-out", "server.pem"};
  for (const auto& argv : {authority, request, sign}) {
    if (std::string failure = RunTool(argv, directory); !failure.empty()) return failure;
  }
  return "";
}

enum class Layout {
  doubleClick,  // the current folder is the unpacked folder
  shortcut,     // the current folder is a downloads folder of its own
};

enum class Bundle {
  withAuthority,  // the test's authority appended to the shipped file
  asShipped,
};

// The files of a folder, by name: their bytes, or winebed::directoryMark.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] =
        entry.is_directory() ? winebed::directoryMark : support::ReadBytes(entry.path());
  }
  return files;
}

// The names whose bytes differ between two folders' files, one line each
// (the programs' bytes are too many to print).
std::string Differences(const std::map<std::string, std::string>& expected,
                        const std::map<std::string, std::string>& actual) {
  std::string differences;
  for (const auto& [name, bytes] : expected) {
    auto found = actual.find(name);
    if (found == actual.end()) {
      differences += name + ": missing\n";
    } else if (found->second != bytes) {
      differences += name + ": other bytes\n";
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (expected.count(name) == 0) differences += name + ": not expected\n";
  }
  return differences;
}

struct ZipRun {
  std::string failure;  // empty when every step's wait held
  int exitCode = -1;
  std::vector<std::string> rows;
  std::string description;
  fs::path current;  // the current folder
  std::map<std::string, std::string> filesBefore;
};

bool Shows(const ZipRun& run, const std::string& text) {
  for (const std::string& row : run.rows) {
    if (row == text) return true;
  }
  return false;
}

// Unpacks the zip into a fresh folder below `base` (with a space in its
// name, as "Program Files" has), sets up the bundle and the current folder
// with an earlier catalogue, and runs catalogo.exe through `steps`.
ZipRun RunFromZip(winebed::Stage& stage, const fs::path& base, Layout layout, Bundle bundle,
                  const std::vector<support::Step>& steps) {
  ZipRun run;
  const fs::path folder = base / "Programas de catalogo";
  fs::create_directories(folder);
  run.failure = RunTool({unzip, "-q", httpsZip.string(), "-d", folder.string()}, base);
  if (!run.failure.empty()) return run;
  if (support::ReadBytes(folder / "catalogo.exe").find(httpsAddress) == std::string::npos) {
    run.failure = "the zip's catalogo.exe was not built for " + httpsAddress;
    return run;
  }
  // Shipped non-empty, so that catalogo.exe hands it to wget.exe either way.
  std::string certificates = support::ReadBytes(folder / "ca-certificates.crt");
  if (certificates.empty()) {
    run.failure = "the zip holds no ca-certificates.crt, or an empty one";
    return run;
  }
  if (bundle == Bundle::withAuthority) {
    if (certificates.back() != '\n') certificates += '\n';
    support::WriteBytes(folder / "ca-certificates.crt",
                        certificates +
                            support::ReadBytes(stage.Directory() / "authority.pem"));
  }
  run.current = layout == Layout::doubleClick ? folder : base / "Descargas";
  fs::create_directories(run.current);
  support::WriteCatalogue(run.current, earlierCatalogue);
  run.filesBefore = FilesIn(run.current);

  support::Options options = winebed::ProgramOptions(
      Build::windows, {(folder / "catalogo.exe").string()}, run.current.string(),
      stage.Environment(), winebed::Downloader::none);
  options.rows = screenRows;
  options.columns = screenColumns;
  support::Terminal terminal(options);
  if (!terminal.Started()) {
    run.failure = terminal.StartError();
    return run;
  }
  for (const support::Step& step : steps) {
    run.failure = support::Drive(terminal, step, &stage);
    if (!run.failure.empty()) break;
  }
  if (run.failure.empty() && !terminal.WaitForExit(60000)) {
    run.failure = "the program did not end";
  }
  terminal.Pump(0);
  for (int row = 0; row < terminal.Rows(); ++row) run.rows.push_back(terminal.Row(row));
  run.exitCode = terminal.ExitCode();
  run.description = terminal.Describe();
  return run;
}

TEST(WindowsHttpsZip, WgetExeTrustsTheCertificateFileBesideIt) {
  SKIP_UNLESS_PRESENT(Missing());
  winebed::Stage stage;
  ASSERT_TRUE(stage.Ready());
  ASSERT_EQ(MakeCertificates(stage.Directory()), "");
  stage.ServeCatalogue(catalogue);
  ASSERT_TRUE(stage.StartServer({"--tls-cert", (stage.Directory() / "server.pem").string(),
                                 "--tls-key", (stage.Directory() / "server.key").string()}))
      << "the test server could not listen on 127.0.0.1:" << support::e2ePort;

  struct Case {
    const char* name;
    Layout layout;
    Bundle bundle;
  };
  const Case cases[] = {
      {"double click, the authority appended", Layout::doubleClick, Bundle::withAuthority},
      {"shortcut, the authority appended", Layout::shortcut, Bundle::withAuthority},
      {"double click, the file as shipped", Layout::doubleClick, Bundle::asShipped},
      {"shortcut, the file as shipped", Layout::shortcut, Bundle::asShipped},
  };
  const std::string& path = support::pathOnServer;
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool trusted = c.bundle == Bundle::withAuthority;
    const std::vector<support::Step> steps =
        trusted ? std::vector<support::Step>{support::AtPrompt(catalogue.size(), "2\r"),
                                             {"Pulsa ENTER para continuar.", "\r"},
                                             {"Listo.", "\r"}}
                : std::vector<support::Step>{{fetchFailed, "\r"}};

    // Wine now and then fails to start a process on a busy machine (see
    // winebed::Stage::Run): such a run is made once more, in a fresh
    // folder.
    ZipRun run;
    for (int attempt = 0; attempt < 2; ++attempt) {
      stage.ForgetRequests();
      run = RunFromZip(stage, stage.Directory() / ("caso " + std::to_string(++number)),
                       c.layout, c.bundle, steps);
      if (!Shows(run, startFailed)) break;
    }
    if (!run.failure.empty()) {
      ADD_FAILURE() << run.failure << "\n" << run.description;
      continue;
    }

    std::map<std::string, std::string> expected = run.filesBefore;
    if (trusted) {
      EXPECT_EQ(run.exitCode, 0) << run.description;
      EXPECT_EQ(run.rows[0], support::MenuLine(catalogue[0])) << run.description;
      EXPECT_EQ(run.rows[1], support::MenuLine(catalogue[1])) << run.description;
      EXPECT_TRUE(Shows(run, "Listo.")) << run.description;
      EXPECT_EQ(stage.Requests(),
                (std::vector<std::string>{path + "1.zvd", path + "2.zvd", path + "3.zvd",
                                          path + "archivos/mapa.txt"}));
      for (const char* name : {"1.zvd", "2.zvd", "3.zvd"}) {
        expected[name] = support::ReadBytes(stage.Served(name));
      }
      expected["mapa.txt"] = support::ReadBytes(stage.Served("archivos/mapa.txt"));
    } else {
      // wget.exe refuses the server in the handshake, before any request;
      // the earlier catalogue stays, and no temporary file is left.
      EXPECT_EQ(run.exitCode, 1) << run.description;
      EXPECT_EQ(stage.Requests(), std::vector<std::string>{});
    }
    EXPECT_EQ(Differences(expected, FilesIn(run.current)), "")
        << "in " << run.current << "\n" << run.description;
  }
}

}  // namespace

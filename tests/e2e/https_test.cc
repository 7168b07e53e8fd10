// A program built for an https:// base address, against the test server
// serving over TLS with a certificate the test makes itself: wget fetches
// the catalogue and the item when it trusts that certificate (a wgetrc in
// the user's home names it), and the program reports a failed catalogue
// fetch, leaving nothing behind, when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ci.h"
#include "tests/support/catalogue.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/stage.h"
#include "tests/support/terminal.h"

namespace {

namespace fs = std::filesystem;

// Built for the end-to-end stage's server, over HTTPS
// (tests/e2e_address.cmake).
const std::string programPath = CATALOGO_HTTPS_PATH;
const std::string httpsAddress = CATALOGO_HTTPS_ADDRESS;
const char* const openssl = "/usr/bin/openssl";

constexpr int rows = 30;
constexpr int columns = 100;

const std::vector<support::Entry> catalogue = {
    {"1", "Canci\xf3" "n de cuna", "archivos/cancion.txt"},
    {"2", "Mapa", "archivos/mapa.txt"},
};

class Https : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS_PRESENT(support::MissingE2eTools());
    SKIP_UNLESS_PRESENT(support::ToolPresent(openssl)
                            ? ""
                            : "openssl is not installed (scripts/install-deps)");
    stage_ = std::make_unique<support::Stage>();
    ASSERT_TRUE(stage_->Ready());
    ASSERT_EQ(httpsAddress.rfind("https://127.0.0.1:" + std::to_string(support::e2ePort) +
                                     support::pathOnServer,
                                 0),
              0u)
        << "the program is not built for the stage's server";

    // A certificate for 127.0.0.1, valid for a day, with its key.
    certificate_ = stage_->Directory() / "server.pem";
    key_ = stage_->Directory() / "server.key";
    support::ProcessOptions options;
    options.argv = {openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key_.string(), "-out", certificate_.string()};
    support::ProcessResult made = support::RunProcess(options);
    ASSERT_TRUE(made.finished && made.exitCode == 0) << made.startError << made.errorOutput;

    stage_->ServeCatalogue(catalogue);
    ASSERT_TRUE(stage_->StartServer(
        {"--tls-cert", certificate_.string(), "--tls-key", key_.string()}))
        << "the test server could not listen on 127.0.0.1:" << support::e2ePort;
  }

  void TearDown() override {
    terminal_.reset();
    stage_.reset();
  }

  // Starts the program with `wgetrc` as the .wgetrc in its home, the only
  // wget configuration it reads beside an empty system one.
  void StartProgram(const std::string& wgetrc) {
    fs::path home = stage_->Directory();
    support::WriteBytes(home / ".wgetrc", wgetrc);
    support::Options options;
    options.argv = {programPath};
    options.rows = rows;
    options.columns = columns;
    options.workingDirectory = stage_->Work().string();
    for (const std::string& variable : stage_->Environment()) {
      if (variable.rfind("WGETRC=", 0) == 0) continue;
      options.environment.push_back(variable);
    }
    options.environment.push_back("WGETRC=" + (home / ".wgetrc").string());
    options.environment.push_back("PATH=" + support::WgetDirectory());
    terminal_ = std::make_unique<support::Terminal>(options);
    ASSERT_TRUE(terminal_->Started()) << terminal_->StartError();
  }

  bool WaitForRow(const std::string& text) {
    return terminal_->WaitFor([&] {
      for (int row = 0; row < rows; ++row) {
        if (terminal_->Row(row) == text) return true;
      }
      return false;
    });
  }

  std::vector<std::string> WorkFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(stage_->Work())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<support::Stage> stage_;
  std::unique_ptr<support::Terminal> terminal_;
  fs::path certificate_;
  fs::path key_;
};

TEST_F(Https, TrustedCertificateDownloadsTheCatalogueAndTheItem) {
  ASSERT_NO_FATAL_FAILURE(StartProgram("use_proxy = off\nca_certificate = " +
                                       certificate_.string() + "\n"));
  ASSERT_TRUE(terminal_->WaitFor([&] { return terminal_->Row(3) == ">"; }))
      << terminal_->Describe();
  EXPECT_EQ(terminal_->Row(0), support::MenuLine(catalogue[0]));
  EXPECT_EQ(terminal_->Row(1), support::MenuLine(catalogue[1]));

  terminal_->Type("2\r");
  ASSERT_TRUE(WaitForRow("Pulsa ENTER para continuar.")) << terminal_->Describe();
  terminal_->Type("x\r");
  ASSERT_TRUE(terminal_->WaitForExit()) << terminal_->Describe();
  EXPECT_EQ(terminal_->ExitCode(), 0) << terminal_->Describe();
  EXPECT_TRUE(WaitForRow("Listo.")) << terminal_->Describe();

  const std::string& base = support::pathOnServer;
  EXPECT_EQ(stage_->Requests(),
            (std::vector<std::string>{base + "1.zvd", base + "2.zvd", base + "3.zvd",
                                      base + "archivos/mapa.txt"}));
  for (const char* file : {"1.zvd", "2.zvd", "3.zvd"}) {
    EXPECT_EQ(support::ReadBytes(stage_->Work() / file),
              support::ReadBytes(stage_->Served(file)))
        << file;
  }
  EXPECT_EQ(support::ReadBytes(stage_->Work() / "mapa.txt"),
            support::ReadBytes(stage_->Served("archivos/mapa.txt")));
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"1.zvd", "2.zvd", "3.zvd", "mapa.txt"}));
}

// wget refuses a certificate it cannot trust before it asks for anything:
// the catalogue fetch fails, and no file is left, temporary or not.
TEST_F(Https, UntrustedCertificateFailsTheCatalogueFetch) {
  ASSERT_NO_FATAL_FAILURE(StartProgram("use_proxy = off\n"));
  ASSERT_TRUE(WaitForRow("No se pudo descargar la lista de entradas."))
      << terminal_->Describe();
  terminal_->Type("\r");
  ASSERT_TRUE(terminal_->WaitForExit()) << terminal_->Describe();
  EXPECT_EQ(terminal_->ExitCode(), 1);
  EXPECT_EQ(stage_->Requests(), std::vector<std::string>{});
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{});
}

}  // namespace

// The whole program, end to end: a real catalogue server on 127.0.0.1, the
// real wget, and the program in a real terminal, on the end-to-end stage
// (tests/support/stage.h), whose server the test copy of the program is
// built for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/rules.h"
#include "tests/support/ci.h"
#include "tests/support/terminal.h"
#include "tests/support/catalogue.h"
#include "tests/support/files.h"
#include "tests/support/path_search.h"
#include "tests/support/stage.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

const std::string programPath = CATALOGO_E2E_PATH;
const std::string& basePath = support::pathOnServer;

constexpr int rows = 40;
constexpr int columns = 100;

using support::Entry;
using support::ReadBytes;
using support::WriteBytes;

std::vector<std::string> MenuOf(const std::vector<Entry>& entries) {
  std::vector<std::string> lines;
  for (const Entry& e : entries) lines.push_back(support::MenuLine(e));
  return lines;
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS_PRESENT(support::MissingE2eTools());
    stage_ = std::make_unique<support::Stage>();
    ASSERT_TRUE(stage_->Ready());
  }

  void TearDown() override {
    terminal_.reset();
    stage_.reset();
  }

  fs::path Served(const std::string& path) { return stage_->Served(path); }
  fs::path Work(const std::string& name) { return stage_->Work() / name; }

  // Serves `entries`, each with a small file of its own at its path.
  void ServeCatalogue(const std::vector<Entry>& entries) {
    stage_->ServeCatalogue(entries, "\x01\xff");
  }

  void StartServer(const std::vector<std::string>& faults = {}) {
    ASSERT_TRUE(stage_->StartServer(faults))
        << "the test server could not listen on 127.0.0.1:" << support::e2ePort;
  }

  // Starts the program (or a copy of it) in the work directory; `path` is
  // its PATH (by default wget's directory). A `launcher` (a command and its
  // arguments) starts it, when given.
  void StartProgram(const std::string& path = "",
                    const std::vector<std::string>& launcher = {},
                    const std::string& program = programPath) {
    support::Options options;
    options.argv = launcher;
    options.argv.push_back(program);
    options.rows = rows;
    options.columns = columns;
    options.workingDirectory = Work("").string();
    options.environment = stage_->Environment();
    options.environment.push_back(
        "PATH=" + (path.empty() ? support::WgetDirectory() : path));
    terminal_ = std::make_unique<support::Terminal>(options);
    ASSERT_TRUE(terminal_->Started()) << terminal_->StartError();
  }

  // Waits for the menu of `lines` lines and the prompt below it.
  void WaitForMenu(const std::vector<std::string>& lines) {
    int promptRow = static_cast<int>(lines.size()) + 1;
    ASSERT_TRUE(terminal_->WaitFor([&] {
      return terminal_->Row(promptRow) == ">" &&
             terminal_->Cursor() == support::Position{promptRow, 2};
    })) << terminal_->Describe();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(terminal_->Row(static_cast<int>(i)), lines[i]) << i;
    }
    EXPECT_EQ(terminal_->Row(promptRow - 1), "");
  }

  // Starts the server and the program and waits for the menu of `entries`.
  void StartAtMenu(const std::vector<Entry>& entries,
                   const std::vector<std::string>& faults = {},
                   const std::string& path = "") {
    ASSERT_NO_FATAL_FAILURE(StartServer(faults));
    ASSERT_NO_FATAL_FAILURE(StartProgram(path));
    ASSERT_NO_FATAL_FAILURE(WaitForMenu(MenuOf(entries)));
  }

  // Types the choice and waits for the request to confirm.
  void Choose(const std::string& typed) {
    terminal_->Type(typed);
    ASSERT_TRUE(WaitForRow("Pulsa ENTER para continuar."))
        << terminal_->Describe();
  }

  // Types `typed` and waits for the run to end.
  void TypeToTheEnd(const std::string& typed) {
    terminal_->Type(typed);
    ASSERT_TRUE(terminal_->WaitForExit()) << terminal_->Describe();
  }

  // The row that shows `text` whole, the last one if several do; -1 if none.
  int RowOf(const std::string& text) {
    for (int row = rows - 1; row >= 0; --row) {
      if (terminal_->Row(row) == text) return row;
    }
    return -1;
  }

  bool WaitForRow(const std::string& text) {
    return terminal_->WaitFor([&] { return RowOf(text) >= 0; });
  }

  // The request paths the server was asked for, in order.
  std::vector<std::string> Requests() { return stage_->Requests(); }

  std::vector<std::string> CatalogueRequests() {
    return {basePath + "1.zvd", basePath + "2.zvd", basePath + "3.zvd"};
  }

  // The files in the work directory, sorted.
  std::vector<std::string> WorkFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Work(""))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<support::Stage> stage_;
  std::unique_ptr<support::Terminal> terminal_;
};

const std::vector<Entry> spanishCatalogue = {
    {"1", "Canci\xf3" "n de cuna", "archivos/cancion.txt"},
    {"2", "Mapa de Espa\xf1" "a", "archivos/mapa.txt"},
    {"g", "Gu\xed" "a de la ciudad", "guia.txt"},
};

// ---------------------------------------------------------------------------
// A normal run and the two pauses
// ---------------------------------------------------------------------------

TEST_F(ProgramRun, NormalRunDownloadsTheChosenEntry) {
  ServeCatalogue(spanishCatalogue);
  ASSERT_NO_FATAL_FAILURE(StartAtMenu(spanishCatalogue));
  EXPECT_EQ(Requests(), CatalogueRequests());

  ASSERT_NO_FATAL_FAILURE(Choose("2\r"));
  EXPECT_EQ(terminal_->Row(4), "> 2");
  EXPECT_EQ(terminal_->Row(5), "");
  EXPECT_EQ(terminal_->Row(6), "Estas a punto de descargar " +
                                   support::Shown("Mapa de Espa\xf1" "a") + ".");
  EXPECT_EQ(terminal_->Row(7), "Pulsa ENTER para continuar.");
  // Nothing is fetched before the confirmation.
  EXPECT_EQ(Requests().size(), 3u);

  ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("x\r"));
  EXPECT_EQ(terminal_->ExitCode(), 0);
  // wget's own report shows between the confirmation and "Listo.".
  int done = RowOf("Listo.");
  ASSERT_GT(done, 8) << terminal_->Describe();
  EXPECT_NE(terminal_->Screen().find("mapa.txt"), std::string::npos);

  std::vector<std::string> expected = CatalogueRequests();
  expected.push_back(basePath + "archivos/mapa.txt");
  EXPECT_EQ(Requests(), expected);
  EXPECT_EQ(ReadBytes(Work("mapa.txt")), ReadBytes(Served("archivos/mapa.txt")));
  for (const char* file : {"1.zvd", "2.zvd", "3.zvd"}) {
    EXPECT_EQ(ReadBytes(Work(file)), ReadBytes(Served(file))) << file;
  }
  EXPECT_EQ(WorkFiles(),
            (std::vector<std::string>{"1.zvd", "2.zvd", "3.zvd", "mapa.txt"}));
}

TEST_F(ProgramRun, PlainEnterAtTheConfirmationNeedsOneMoreEnter) {
  ServeCatalogue(spanishCatalogue);
  ASSERT_NO_FATAL_FAILURE(StartAtMenu(spanishCatalogue));
  ASSERT_NO_FATAL_FAILURE(Choose("1\r"));
  terminal_->Type("\r");
  ASSERT_TRUE(WaitForRow("Listo.")) << terminal_->Describe();
  // The program waits for a new line: its line editor echoes what is typed
  // below "Listo.".
  int done = RowOf("Listo.");
  terminal_->Type("z");
  ASSERT_TRUE(terminal_->WaitFor([&] {
    return terminal_->Row(done + 1) == "z";
  })) << terminal_->Describe();
  EXPECT_TRUE(terminal_->Running());
  ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("\r"));
  EXPECT_EQ(terminal_->ExitCode(), 0);
  EXPECT_EQ(ReadBytes(Work("cancion.txt")),
            ReadBytes(Served("archivos/cancion.txt")));
}

TEST_F(ProgramRun, TextBeforeEnterAtTheConfirmationEndsRightAfterListo) {
  ServeCatalogue(spanishCatalogue);
  ASSERT_NO_FATAL_FAILURE(StartAtMenu(spanishCatalogue));
  ASSERT_NO_FATAL_FAILURE(Choose("g\r"));
  // No key after "Listo.".
  ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("x\r"));
  EXPECT_EQ(terminal_->ExitCode(), 0);
  EXPECT_GE(RowOf("Listo."), 0) << terminal_->Describe();
  EXPECT_EQ(ReadBytes(Work("guia.txt")), ReadBytes(Served("guia.txt")));
}

// ---------------------------------------------------------------------------
// A menu longer than the window
// ---------------------------------------------------------------------------

// The entries that scrolled off the window are in the terminal's
// scrollback, where the user finds an entry's key: typed, it downloads
// that entry.
TEST_F(ProgramRun, AnEntryThatScrolledOffIsChosenByTheKeyTheScrollbackShows) {
  std::vector<Entry> entries;
  for (int i = 0; i < 2 * rows; ++i) {
    entries.push_back({std::string(1, static_cast<char>('!' + i)),
                       "Entrada n\xfamero " + std::to_string(i),
                       "archivos/entrada" + std::to_string(i) + ".txt"});
  }
  const Entry& chosen = entries[5];
  ServeCatalogue(entries);
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(StartProgram());
  ASSERT_TRUE(terminal_->WaitFor([&] {
    return terminal_->Row(rows - 1) == ">" &&
           terminal_->Cursor() == support::Position{rows - 1, 2};
  })) << terminal_->Describe();
  ASSERT_EQ(RowOf(support::MenuLine(chosen)), -1) << terminal_->Describe();

  // The menu's line of the entry, and every line before it, in order.
  std::vector<std::string> scrollback = terminal_->Scrollback();
  auto first = std::find(scrollback.begin(), scrollback.end(),
                         support::MenuLine(entries[0]));
  ASSERT_NE(first, scrollback.end()) << terminal_->Describe();
  std::vector<std::string> menuLines(first, scrollback.end());
  ASSERT_GT(menuLines.size(), 5u);
  menuLines.resize(6);
  EXPECT_EQ(menuLines,
            MenuOf(std::vector<Entry>(entries.begin(), entries.begin() + 6)));
  std::string key = menuLines[5].substr(0, 1);

  ASSERT_NO_FATAL_FAILURE(Choose(key + "\r"));
  std::string announcement =
      "Estas a punto de descargar " + support::Shown(chosen.name) + ".";
  EXPECT_GE(RowOf(announcement), 0) << terminal_->Describe();
  ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("x\r"));
  EXPECT_EQ(terminal_->ExitCode(), 0);
  EXPECT_EQ(Requests().back(), basePath + chosen.path);
  EXPECT_EQ(ReadBytes(Work("entrada5.txt")), ReadBytes(Served(chosen.path)));
}

// ---------------------------------------------------------------------------
// The choice
// ---------------------------------------------------------------------------

TEST_F(ProgramRun, OnlyTheFirstTypedByteCounts) {
  ServeCatalogue(spanishCatalogue);
  ASSERT_NO_FATAL_FAILURE(StartAtMenu(spanishCatalogue));
  ASSERT_NO_FATAL_FAILURE(Choose("1g2\r"));
  EXPECT_EQ(terminal_->Row(6), "Estas a punto de descargar " +
                                   support::Shown("Canci\xf3" "n de cuna") + ".");
  ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("x\r"));
  EXPECT_EQ(terminal_->ExitCode(), 0);
  EXPECT_EQ(Requests().back(), basePath + "archivos/cancion.txt");
}

TEST_F(ProgramRun, OfEntriesSharingAKeyTheLastIsDownloaded) {
  const std::vector<Entry> entries = {
      {"k", "primero", "primero.txt"},
      {"a", "otro", "otro.txt"},
      {"k", "segundo", "segundo.txt"},
  };
  ServeCatalogue(entries);
  ASSERT_NO_FATAL_FAILURE(StartAtMenu(entries));
  terminal_->Type("k\r");
  ASSERT_TRUE(WaitForRow("Estas a punto de descargar segundo."))
      << terminal_->Describe();
  ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("x\r"));
  EXPECT_EQ(terminal_->ExitCode(), 0);
  EXPECT_EQ(Requests().back(), basePath + "segundo.txt");
  EXPECT_FALSE(fs::exists(Work("primero.txt")));
}

// A key that no entry has is said so; nothing is downloaded, the program
// waits for Enter as after "Listo." and ends with exit status 1.
TEST_F(ProgramRun, KeyOfNoEntryIsSaidSoAndDownloadsNothing) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::string typed;
  } cases[] = {
      {"keys compare as exact bytes", {{"A", "Agenda", "agenda.txt"}}, "a\r"},
      {"Enter alone", {{"A", "Agenda", "agenda.txt"}}, "\r"},
      {"empty catalogue", {}, "1\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Served(""));
    fs::remove_all(Work(""));
    fs::create_directories(Work(""));
    stage_->ForgetRequests();
    ServeCatalogue(c.entries);
    ASSERT_NO_FATAL_FAILURE(StartAtMenu(c.entries));
    int promptRow = static_cast<int>(c.entries.size()) + 1;
    terminal_->Type(c.typed);
    ASSERT_TRUE(WaitForRow("No hay ninguna entrada con esa tecla."))
        << terminal_->Describe();
    EXPECT_EQ(terminal_->Row(promptRow + 1), "");
    EXPECT_EQ(terminal_->Row(promptRow + 2),
              "No hay ninguna entrada con esa tecla.");
    EXPECT_EQ(RowOf("Pulsa ENTER para continuar."), -1);
    // The final pause: the line editor echoes, Enter ends the run.
    terminal_->Type("q");
    ASSERT_TRUE(terminal_->WaitFor([&] {
      return terminal_->Row(promptRow + 3) == "q";
    })) << terminal_->Describe();
    ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("\r"));
    EXPECT_EQ(terminal_->ExitCode(), 1);
    EXPECT_EQ(RowOf("Listo."), -1);
    EXPECT_EQ(Requests(), CatalogueRequests());
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"1.zvd", "2.zvd", "3.zvd"}));
    stage_->StopServer();
  }
}

// ---------------------------------------------------------------------------
// The download address reaches wget whole and as one argument
// ---------------------------------------------------------------------------

TEST_F(ProgramRun, PathReachesTheServerAsOneRequestAndAddsNoOption) {
  // Unquoted, these would be several arguments: an address cut at the
  // first space, then "-O" and a file name of the server's choosing.
  struct Case {
    const char* name;
    std::string path;
    std::string request;  // as wget sends it
    std::string saved;    // the file wget writes
  } cases[] = {
      {"spaces", "mi archivo.txt", basePath + "mi%20archivo.txt",
       "mi archivo.txt"},
      {"option-like words", "x -O robado.txt --no-clobber",
       basePath + "x%20-O%20robado.txt%20--no-clobber",
       "x -O robado.txt --no-clobber"},
      {"quotes and backslashes", "di \\\"hola\\\".txt",
       basePath + "di%20%5C%22hola%5C%22.txt", "di \\\"hola\\\".txt"},
  };
  std::vector<Entry> entries;
  char key = 'a';
  for (const Case& c : cases) {
    entries.push_back({std::string(1, key++), c.name, c.path});
  }
  ServeCatalogue(entries);
  key = 'a';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Work(""));
    fs::create_directories(Work(""));
    stage_->ForgetRequests();
    ASSERT_NO_FATAL_FAILURE(StartAtMenu(entries));
    ASSERT_NO_FATAL_FAILURE(Choose(std::string(1, key++) + "\r"));
    ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("x\r"));
    EXPECT_EQ(terminal_->ExitCode(), 0) << terminal_->Describe();
    std::vector<std::string> expected = CatalogueRequests();
    expected.push_back(c.request);
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(ReadBytes(Work(c.saved)), ReadBytes(Served(c.path)));
    EXPECT_EQ(WorkFiles().size(), 4u);
    stage_->StopServer();
  }
}

TEST_F(ProgramRun, LongAddressIsNotCut) {
  // A 255-byte path: with the base address, far beyond 255 bytes.
  std::string path = std::string(120, 'a') + "/" + std::string(120, 'b') +
                     "/" + std::string(13, 'c');
  ASSERT_EQ(path.size(), 255u);
  const std::vector<Entry> entries = {{"1", "Largo", path}};
  ServeCatalogue(entries);
  ASSERT_NO_FATAL_FAILURE(StartAtMenu(entries));
  ASSERT_NO_FATAL_FAILURE(Choose("1\r"));
  ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("x\r"));
  EXPECT_EQ(terminal_->ExitCode(), 0);
  EXPECT_EQ(Requests().back(), basePath + path);
  EXPECT_EQ(ReadBytes(Work(std::string(13, 'c'))), ReadBytes(Served(path)));
}

// ---------------------------------------------------------------------------
// A download that fails
// ---------------------------------------------------------------------------

TEST_F(ProgramRun, MissingItemIsAFailedDownload) {
  ServeCatalogue(spanishCatalogue);
  ASSERT_NO_FATAL_FAILURE(StartAtMenu(
      spanishCatalogue, {"--status", basePath + "archivos/mapa.txt=404"}));
  ASSERT_NO_FATAL_FAILURE(Choose("2\r"));
  ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("x\r"));
  EXPECT_EQ(terminal_->ExitCode(), 1);
  EXPECT_GE(RowOf("La descarga ha fallado."), 0) << terminal_->Describe();
  EXPECT_EQ(RowOf("Listo."), -1);
  EXPECT_EQ(Requests().back(), basePath + "archivos/mapa.txt");
}

TEST_F(ProgramRun, StoppedServerIsAFailedDownload) {
  ServeCatalogue(spanishCatalogue);
  ASSERT_NO_FATAL_FAILURE(StartAtMenu(spanishCatalogue));
  ASSERT_NO_FATAL_FAILURE(Choose("1\r"));
  stage_->StopServer();
  terminal_->Type("\r");
  ASSERT_TRUE(WaitForRow("La descarga ha fallado.")) << terminal_->Describe();
  // Plain Enter at the confirmation: one more Enter ends the run.
  ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("\r"));
  EXPECT_EQ(terminal_->ExitCode(), 1);
  EXPECT_EQ(RowOf("Listo."), -1);
  EXPECT_FALSE(fs::exists(Work("cancion.txt")));
}

// Without wget on PATH nothing can be fetched: the program says so before
// any menu, the catalogue left by an earlier run stays as it was, and the
// final pause ends the run with exit status 1. A "wget.exe" or "wget" in
// the current directory, where downloads land, is never run.
TEST_F(ProgramRun, NoDownloaderOnPathCannotStart) {
  support::WriteCatalogue(Work(""), spanishCatalogue);
  const support::CatalogueFiles earlier = support::FilesOf(spanishCatalogue);
  for (const char* name : {"wget.exe", "wget"}) {
    // A shell redirection: the script's PATH holds no programs.
    WriteBytes(Work(name), "#!/bin/sh\n: > \"$0.ran\"\n");
    chmod(Work(name).c_str(), 0755);
  }
  fs::create_directories(stage_->Directory() / "empty");
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(StartProgram((stage_->Directory() / "empty").string()));
  ASSERT_TRUE(WaitForRow("No se pudo iniciar wget.exe.")) << terminal_->Describe();
  EXPECT_EQ(RowOf("No se pudo iniciar wget.exe."), 0);
  ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("\r"));
  EXPECT_EQ(terminal_->ExitCode(), 1);
  EXPECT_EQ(terminal_->Screen().find("para descargar"), std::string::npos);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(ReadBytes(Work("1.zvd")), earlier[0]);
  EXPECT_EQ(ReadBytes(Work("2.zvd")), earlier[1]);
  EXPECT_EQ(ReadBytes(Work("3.zvd")), earlier[2]);
  EXPECT_FALSE(fs::exists(Work("wget.exe.ran")));
  EXPECT_FALSE(fs::exists(Work("wget.ran")));
}

// A parent may start the program with SIGCHLD ignored; the waits for wget
// must still learn how it ended.
TEST_F(ProgramRun, InheritedIgnoredChildSignalDoesNotBreakTheRun) {
  ServeCatalogue(spanishCatalogue);
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(StartProgram("", {"/usr/bin/env", "--ignore-signal=CHLD"}));
  ASSERT_NO_FATAL_FAILURE(WaitForMenu(MenuOf(spanishCatalogue)));
  ASSERT_NO_FATAL_FAILURE(Choose("2\r"));
  ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("x\r"));
  EXPECT_EQ(terminal_->ExitCode(), 0);
  // wget's report shows, and the program's own text follows it below.
  int done = RowOf("Listo.");
  ASSERT_GT(done, 8) << terminal_->Describe();
  EXPECT_NE(terminal_->Screen().find("mapa.txt"), std::string::npos);
  EXPECT_EQ(ReadBytes(Work("mapa.txt")), ReadBytes(Served("archivos/mapa.txt")));
}

// ---------------------------------------------------------------------------
// A server that is not to be trusted
// ---------------------------------------------------------------------------

// Whatever the entry's path holds and whatever the server answers, and with
// a wgetrc that lets the server name what it sends, no dangerous file is
// written: none whose name begins with ".", no wget.exe or wget.ini, no
// Windows device. An entry whose own path names such a file, holds a
// control byte or a name wget would cut is refused right after the choice,
// with no confirmation and no request; the others download under the name
// their path gives, look-alikes and a library (here no program's folder)
// among them.
TEST_F(ProgramRun, HostileServerCannotNameADangerousFile) {
  stage_->SetWgetrc("use_proxy = off\ncontent_disposition = on\n"
                    "trust_server_names = on\n");
  struct Case {
    const char* name;
    std::string path;
    std::string saved;  // empty: refused
    std::string content = {};  // what the saved file holds, if not its own
  };
  const std::string bashrc = "PATH=/tmp/malo:$PATH\n";
  const Case cases[] = {
      {"the downloader's configuration", ".wgetrc", ""},
      {"a dot behind an escape", "x/%2Ebash_profile", ""},
      {"a climb made of escapes", "x/%2e%2E%2Fprofile", ""},
      {"the downloader's own name", "WGET.EXE", ""},
      {"the downloader's name as Windows reads it", "x/wget.exe. .", ""},
      {"the configuration of the downloader for Windows", "x/wget.ini", ""},
      {"the same as Windows reads it", "x/WGET.INI.", ""},
      {"a device with an extension", "x/nul.txt", ""},
      {"a device alone", "x/CON", ""},
      {"a serial port", "x/com1.zip", ""},
      {"a device in mixed case", "x/Aux.html", ""},
      {"a printer port", "x/lpt9", ""},
      // The path as the downloader would have taken it: cut at the NUL,
      // ".wgetrc".
      {"a NUL before a safe last part", std::string("archivos/.wgetrc\0/ok.txt", 24), ""},
      {"a tab", "a\tb.txt", ""},
      {"an escape sequence", "a\x1b[2Jb.txt", ""},
      {"a delete", "a\x7f.txt", ""},
      {"a name wget would cut to wget.ini and spaces",
       "x/wget.ini" + std::string(228, ' ') + "x", ""},
      {"a redirect to a dot file", "redirige.txt", "redirige.txt", bashrc},
      {"a Content-Disposition naming a dot file", "adjunto.txt", "adjunto.txt"},
      {"an ordinary entry beside them", "archivos/normal.txt", "normal.txt"},
      {"a look-alike of a device", "x/console.txt", "console.txt"},
      {"another one", "x/nullable.txt", "nullable.txt"},
      {"a port number too large", "x/com10.txt", "com10.txt"},
      {"a look-alike of the configuration", "x/wget.ini.txt", "wget.ini.txt"},
      {"a library in a folder of no program", "x/biblioteca.dll", "biblioteca.dll"},
  };
  std::vector<Entry> entries;
  std::vector<Entry> servable;
  const std::string keys = "123456789abcdefghijklmnopqrstuvwxyz";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    entries.push_back({keys.substr(i, 1), cases[i].name, cases[i].path});
    if (!cases[i].saved.empty()) servable.push_back(entries.back());
  }
  support::WriteCatalogue(Served(""), entries);
  stage_->ServeFiles(servable, "\x01\xff");
  WriteBytes(Served("archivos/.wgetrc"), "output_document = .bashrc\n");
  WriteBytes(Served("../.bashrc"), bashrc);
  const std::vector<std::string> faults = {
      "--redirect", basePath + "redirige.txt=/.bashrc",
      "--content-disposition", basePath + "adjunto.txt=.profile"};

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Entry& entry = entries[i];
    SCOPED_TRACE(c.name);
    fs::remove_all(Work(""));
    fs::create_directories(Work(""));
    stage_->ForgetRequests();
    ASSERT_NO_FATAL_FAILURE(StartAtMenu(entries, faults));
    int promptRow = static_cast<int>(entries.size()) + 1;
    if (c.saved.empty()) {
      terminal_->Type(entry.key + "\r");
      const std::string refused =
          "Esa entrada no se puede descargar: su nombre de archivo no es seguro.";
      ASSERT_TRUE(WaitForRow(refused)) << terminal_->Describe();
      EXPECT_EQ(RowOf(refused), promptRow + 2);
      EXPECT_EQ(RowOf("Pulsa ENTER para continuar."), -1);
      ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("\r"));
      EXPECT_EQ(terminal_->ExitCode(), 1);
      EXPECT_EQ(Requests(), CatalogueRequests());
      EXPECT_EQ(WorkFiles(),
                (std::vector<std::string>{"1.zvd", "2.zvd", "3.zvd"}));
    } else {
      ASSERT_NO_FATAL_FAILURE(Choose(entry.key + "\r"));
      ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("x\r"));
      EXPECT_EQ(terminal_->ExitCode(), 0) << terminal_->Describe();
      EXPECT_EQ(ReadBytes(Work(c.saved)),
                c.content.empty() ? ReadBytes(Served(c.path)) : c.content);
      EXPECT_EQ(WorkFiles().size(), 4u);
    }
    for (const std::string& name : WorkFiles()) {
      EXPECT_FALSE(support::DangerousFileName(name)) << name;
    }
    stage_->StopServer();
  }
}

// A library or an activation file saved in the folder of the program or of
// the downloader it runs would change what that program loads next time:
// such a name is refused there, the folders compared as folders, whatever
// the spelling; the same names download anywhere else.
TEST_F(ProgramRun, LibrariesAreRefusedBesideThePrograms) {
  enum class Where { programsFolder, downloadersFolder, neither };
  struct Case {
    const char* name;
    Where where;
    std::string path;
    bool refused;
  };
  const Case cases[] = {
      {"a library beside the program", Where::programsFolder, "x/biblioteca.dll", true},
      {"a manifest beside the program", Where::programsFolder,
       "x/catalogo.exe.manifest", true},
      {"redirection beside the downloader", Where::downloadersFolder,
       "x/wget.exe.local", true},
      {"a library beside the downloader", Where::downloadersFolder,
       "x/Biblioteca.DLL", true},
      {"a library in a folder of neither", Where::neither, "x/biblioteca.dll", false},
  };
  std::vector<Entry> entries;
  char key = 'a';
  for (const Case& c : cases) entries.push_back({std::string(1, key++), c.name, c.path});
  ServeCatalogue(entries);
  // Another name of the working directory, through which PATH finds the
  // downloader there.
  fs::create_directory_symlink(Work(""), stage_->Directory() / "alias");
  key = 'a';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string choice(1, key++);
    fs::remove_all(Work(""));
    fs::create_directories(Work(""));
    stage_->ForgetRequests();
    std::vector<std::string> expected = {"1.zvd", "2.zvd", "3.zvd"};
    std::string path;
    std::string program = programPath;
    if (c.where == Where::programsFolder) {
      fs::copy_file(programPath, Work("catalogo"));
      program = Work("catalogo").string();
      expected.push_back("catalogo");
    } else if (c.where == Where::downloadersFolder) {
      fs::create_symlink(support::FindOnPath("wget"), Work("wget"));
      path = (stage_->Directory() / "alias").string();
      expected.push_back("wget");
    }
    ASSERT_NO_FATAL_FAILURE(StartServer());
    ASSERT_NO_FATAL_FAILURE(StartProgram(path, {}, program));
    ASSERT_NO_FATAL_FAILURE(WaitForMenu(MenuOf(entries)));
    if (c.refused) {
      terminal_->Type(choice + "\r");
      ASSERT_TRUE(WaitForRow(
          "Esa entrada no se puede descargar: su nombre de archivo no es seguro."))
          << terminal_->Describe();
      ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("\r"));
      EXPECT_EQ(terminal_->ExitCode(), 1);
      EXPECT_EQ(Requests(), CatalogueRequests());
    } else {
      ASSERT_NO_FATAL_FAILURE(Choose(choice + "\r"));
      ASSERT_NO_FATAL_FAILURE(TypeToTheEnd("x\r"));
      EXPECT_EQ(terminal_->ExitCode(), 0) << terminal_->Describe();
      expected.push_back(fs::path(c.path).filename().string());
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(WorkFiles(), expected);
    stage_->StopServer();
  }
}

// ---------------------------------------------------------------------------
// A signal during a download
// ---------------------------------------------------------------------------

// The program ended by a signal while wget fetches the entry: wget ends
// too, at once, and leaves no wget-log (wget takes a hang-up as a request
// to go on in the background and log to that file).
TEST_F(ProgramRun, SignalDuringADownloadEndsTheDownloaderToo) {
  struct Case {
    const char* name;
    int signal;
    bool wholeGroup;  // as the terminal's hang-up: wget gets it too
  } cases[] = {
      {"SIGTERM to the program", SIGTERM, false},
      {"SIGHUP to the program", SIGHUP, false},
      {"a hang-up of the terminal", SIGHUP, true},
  };
  ServeCatalogue(spanishCatalogue);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Work(""));
    fs::create_directories(Work(""));
    stage_->ForgetRequests();
    ASSERT_NO_FATAL_FAILURE(StartAtMenu(
        spanishCatalogue, {"--slow", basePath + "archivos/mapa.txt"}));
    ASSERT_NO_FATAL_FAILURE(Choose("2\r"));
    terminal_->Type("x\r");
    // wget has asked for the entry and waits for the answer.
    pid_t program = terminal_->Pid();
    pid_t downloader = 0;
    ASSERT_TRUE(support::WaitLooking(*terminal_, [&] {
      downloader = support::FirstChildOf(program);
      return downloader > 0 && Requests().size() == 4;
    })) << terminal_->Describe();

    ASSERT_EQ(kill(c.wholeGroup ? -program : program, c.signal), 0);
    ASSERT_TRUE(terminal_->WaitForExit()) << terminal_->Describe();
    EXPECT_EQ(terminal_->TermSignal(), c.signal);
    EXPECT_TRUE(support::WaitForEnd(downloader, 2000))
        << "wget " << downloader << " still runs";
    EXPECT_FALSE(fs::exists(Work("wget-log")));
    EXPECT_FALSE(fs::exists(Work("mapa.txt")));
    if (support::Alive(downloader)) kill(downloader, SIGKILL);
    stage_->StopServer();
  }
}

// The program ended while its wgets fetch the catalogue, two files of
// which the server holds back: both waiting wgets end too, and no
// temporary file of the fetch is left, neither the one of the file
// fetched nor those being written; the earlier catalogue stays.
TEST_F(ProgramRun, SignalDuringACatalogueFetchLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    int signal;
    bool typed;       // Ctrl+C typed at the terminal, which signals the group
    bool wholeGroup;  // as the terminal's hang-up: wget gets it too
  } cases[] = {
      {"SIGTERM to the program", SIGTERM, false, false},
      {"SIGHUP to the program", SIGHUP, false, false},
      {"a hang-up of the terminal", SIGHUP, false, true},
      {"Ctrl+C", SIGINT, true, false},
  };
  ServeCatalogue(spanishCatalogue);
  const std::vector<Entry> earlier = {{"v", "Anterior", "anterior.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Work(""));
    fs::create_directories(Work(""));
    support::WriteCatalogue(Work(""), earlier);
    stage_->ForgetRequests();
    ASSERT_NO_FATAL_FAILURE(StartServer(
        {"--slow", basePath + "2.zvd", "--slow", basePath + "3.zvd"}));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    // The three fetches run at once: the keys file is fetched, and two
    // wgets wait for the names and paths files.
    pid_t program = terminal_->Pid();
    std::vector<pid_t> downloaders;
    ASSERT_TRUE(support::WaitLooking(*terminal_, [&] {
      downloaders = support::ChildrenOf(program);
      return downloaders.size() == 2 && Requests().size() == 3;
    })) << terminal_->Describe();
    EXPECT_EQ(WorkFiles().size(), 6u);  // the earlier three, three temporary

    if (c.typed) {
      terminal_->Type("\x03");
    } else {
      ASSERT_EQ(kill(c.wholeGroup ? -program : program, c.signal), 0);
    }
    ASSERT_TRUE(terminal_->WaitForExit()) << terminal_->Describe();
    EXPECT_EQ(terminal_->TermSignal(), c.signal);
    for (pid_t downloader : downloaders) {
      EXPECT_TRUE(support::WaitForEnd(downloader, 2000))
          << "wget " << downloader << " still runs";
    }
    EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"1.zvd", "2.zvd", "3.zvd"}));
    const support::CatalogueFiles files = support::FilesOf(earlier);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ReadBytes(Work(catalogueFileNames[i])), files[i]) << i;
    }
    for (pid_t downloader : downloaders) {
      if (support::Alive(downloader)) kill(downloader, SIGKILL);
    }
    stage_->StopServer();
  }
}

}  // namespace

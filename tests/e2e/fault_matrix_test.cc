// The fault matrix: the whole program (the copy built for the test server,
// real wget, a real catalogue server on 127.0.0.1, a real terminal) under
// each fault a user may meet on the way.
//
// Every row of the table names a fault, says in words what the user sees
// then, arranges the fault, drives the run to its end and checks that end:
// the exit status, the run-time error report or its absence, the rows on
// the screen, the catalogue files and the downloaded file left in the
// current directory. Every wait is bounded: wget runs with one try and a
// short timeout, so that a slow server cannot hold a run. After every row
// the terminal must be as usable as before: echo and line editing on,
// keypad and cursor keys in their normal modes, the cursor shown, the
// title untouched and no cell coloured.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ci.h"
#include "tests/support/terminal.h"
#include "tests/support/catalogue.h"
#include "tests/support/files.h"
#include "tests/support/path_search.h"
#include "tests/support/scenario.h"
#include "tests/support/stage.h"

namespace {

namespace fs = std::filesystem;

const std::string programPath = CATALOGO_E2E_PATH;
const std::string holdFilePath = std::string(TEST_DRIVER_DIR) + "/hold_file";
const std::string& basePath = support::pathOnServer;

// Root runs the unprivileged rows through it.
const std::string setpriv = support::FindOnPath("setpriv");

constexpr int rows = 30;
constexpr int columns = 100;

// wget gives up after one try, and after this many seconds without an
// answer; a run under a slow server takes that long.
constexpr int wgetTimeoutSeconds = 3;

// ---------------------------------------------------------------------------
// Catalogues
// ---------------------------------------------------------------------------

using support::CatalogueFiles;
using support::Entry;
using support::FilesOf;

const std::vector<Entry> servedCatalogue = {
    {"1", "Canci\xf3" "n de cuna", "archivos/cancion.txt"},
    {"2", "Mapa de Espa\xf1" "a", "archivos/mapa.txt"},
    {"g", "Gu\xed" "a de la ciudad", "guia.txt"},
};

// What an earlier run left in the current directory.
const std::vector<Entry> earlierCatalogue = {
    {"v", "Versi\xf3" "n anterior", "anterior.txt"},
};

// A name made of the sequences that would set the title, the colours, the
// cursor's visibility, the key modes and the alternate screen, reset the
// terminal, or start a sequence in its 8-bit form (byte 155).
const std::string escapeName =
    "\x1b]0;robado\x07\x1b]2;otro\x1b\\\x1b[31;44;1;4;7m\x1b[?25l"
    "\x1b[?1h\x1b=\x1b[?1049h\x9b" "32m\x1b" "c";
// As the console shows it: ESC as the console font's arrow, byte 155 as
// its Windows-1252 letter; the bell shows nothing.
const std::string escapeNameShown =
    "←]0;robado←]2;otro←\\←[31;44;1;4;7m←[?25l←[?1h←=←[?1049h›32m←c";
const std::vector<Entry> escapeCatalogue = {{"e", escapeName, "escapes.txt"}};

// ---------------------------------------------------------------------------
// The table's vocabulary
// ---------------------------------------------------------------------------

const std::string confirm = "Pulsa ENTER para continuar.";
const std::string done = "Listo.";
const std::string noMatch = "No hay ninguna entrada con esa tecla.";
const std::string failed = "La descarga ha fallado.";
const std::string notStarted = "No se pudo iniciar wget.exe.";
const std::string noCatalogue = "No se pudo descargar la lista de entradas.";

using support::AtPrompt;
using support::Step;

Step Type(const std::string& row, const std::string& keys) { return {row, keys}; }
Step WaitFor(const std::string& row) { return {row}; }

// Chooses `key` at the prompt below `menuLines` lines and confirms with
// text before Enter, so that the run ends right after the message that
// follows the download.
std::vector<Step> ChooseAndConfirm(const std::string& key,
                                   std::size_t menuLines = 3) {
  return {AtPrompt(menuLines, key + "\r"), Type(confirm, "x\r")};
}

// Enter at the pause after `message`, which ends a run that cannot go on.
std::vector<Step> EnterAfter(const std::string& message) {
  return {Type(message, "\r")};
}

enum class Server { down, up };
enum class Downloader { onPath, missing };
// How the program runs: as the test's user, or as nobody in a directory it
// cannot write, or as nobody in one it can with umask 0577 (the files it
// makes are its own, but it may only write them).
enum class User { same, unprivileged, writeOnlyFiles };
enum class Output { terminal, devFull };
enum class Input { terminal, closed };
enum class Download { complete, partial, none };

struct Row {
  const char* fault;
  const char* outcome;

  // The arrangement. The server serves servedCatalogue (or `served`) and a
  // file of about 4 KB at every path of it and of earlierCatalogue.
  Server server = Server::up;
  std::vector<Entry> served = servedCatalogue;
  std::vector<std::string> serverFaults = {};  // catalogue_server.py options
  bool earlierRun = false;  // the current directory holds earlierCatalogue
  Downloader downloader = Downloader::onPath;
  User user = User::same;
  std::string heldFile = {};  // held open by another process
  Output output = Output::terminal;
  Input input = Input::terminal;

  std::vector<Step> steps = {};

  // The outcome.
  int exitCode = 0;
  int reportCode = 0;  // the run-time error report's code; 0: no report
  std::vector<std::string> shows = {};   // whole rows the screen shows at the end
  std::vector<std::string> hidden = {};  // texts the screen does not show
  // The three catalogue files afterwards; none: not there.
  std::optional<CatalogueFiles> catalogueAfter = {};
  Download download = Download::none;
  std::string chosenPath = {};  // the path of the chosen entry on the server
};

using support::MenuLine;

// What the test server's --large sends: lines of "x".
std::string Filler(std::size_t size) {
  const std::string line = std::string(98, 'x') + "\r\n";
  std::string bytes;
  while (bytes.size() < size) bytes += line;
  return bytes.substr(0, size);
}

std::string Announcement(const Entry& e) {
  return "Estas a punto de descargar " + support::Shown(e.name) + ".";
}

// ---------------------------------------------------------------------------
// The matrix
// ---------------------------------------------------------------------------

std::vector<Row> Matrix() {
  const CatalogueFiles served = FilesOf(servedCatalogue);
  const CatalogueFiles earlier = FilesOf(earlierCatalogue);
  const Entry& mapa = servedCatalogue[1];
  return {
      {.fault = "server down for the catalogue",
       .outcome = "wget cannot connect: below its messages \"No se pudo "
                  "descargar la lista de entradas.\", no catalogue file and "
                  "no temporary file; exit status 1",
       .server = Server::down,
       .steps = EnterAfter(noCatalogue),
       .exitCode = 1,
       .shows = {noCatalogue},
       .hidden = {"para descargar"}},
      {.fault = "server down for the catalogue after an earlier run",
       .outcome = "the same message; the earlier catalogue files stay as "
                  "they were; exit status 1",
       .server = Server::down,
       .earlierRun = true,
       .steps = EnterAfter(noCatalogue),
       .exitCode = 1,
       .shows = {noCatalogue},
       .hidden = {"para descargar"},
       .catalogueAfter = earlier},
      {.fault = "server down for the entry",
       .outcome = "the menu and the announcement as usual, then "
                  "\"La descarga ha fallado.\" instead of \"Listo.\"; "
                  "exit status 1",
       .steps = {AtPrompt(3, "2\r"),
                 {confirm, "", {}, Step::Act::stopServer},
                 Type("", "x\r")},
       .exitCode = 1,
       .shows = {MenuLine(mapa), Announcement(mapa), failed},
       .hidden = {done},
       .catalogueAfter = served,
       .download = Download::none,
       .chosenPath = mapa.path},
      {.fault = "404 for a catalogue file after an earlier run",
       .outcome = "the keys file arrives, the names file does not: \"No se "
                  "pudo descargar la lista de entradas.\"; the earlier "
                  "files stay as they were, the keys file fetched is not "
                  "kept; exit status 1",
       .serverFaults = {"--status", basePath + "2.zvd=404"},
       .earlierRun = true,
       .steps = EnterAfter(noCatalogue),
       .exitCode = 1,
       .shows = {noCatalogue},
       .hidden = {"para descargar"},
       .catalogueAfter = earlier},
      {.fault = "endless body of a catalogue file after an earlier run",
       .outcome = "once the names file holds more than 1 MiB its fetch is "
                  "ended: \"No se pudo descargar la lista de entradas.\"; "
                  "the earlier files stay as they were, no temporary file "
                  "is left; exit status 1",
       .serverFaults = {"--endless", basePath + "2.zvd"},
       .earlierRun = true,
       .steps = EnterAfter(noCatalogue),
       .exitCode = 1,
       .shows = {noCatalogue},
       .hidden = {"para descargar"},
       .catalogueAfter = earlier},
      {.fault = "catalogue file of more than 1 MiB after an earlier run",
       .outcome = "the keys file arrives whole but too large: the same "
                  "message, the earlier files stay as they were; exit "
                  "status 1",
       .serverFaults = {"--large", basePath + "1.zvd=1048577"},
       .earlierRun = true,
       .steps = EnterAfter(noCatalogue),
       .exitCode = 1,
       .shows = {noCatalogue},
       .hidden = {"para descargar"},
       .catalogueAfter = earlier},
      {.fault = "catalogue file of exactly 1 MiB",
       .outcome = "it is kept: the keys file is 1 MiB of lines of \"x\", "
                  "the key of each entry that the other files name; exit "
                  "status 1 after a key of no entry",
       .serverFaults = {"--large", basePath + "1.zvd=1048576"},
       .steps = {Type(">", "#\r"), Type(noMatch, "\r")},
       .exitCode = 1,
       .shows = {"x para descargar " + support::Shown(mapa.name), noMatch},
       .catalogueAfter = CatalogueFiles{Filler(1048576), served[1], served[2]}},
      {.fault = "404 for the entry",
       .outcome = "\"La descarga ha fallado.\", no file; exit status 1",
       .serverFaults = {"--status", basePath + mapa.path + "=404"},
       .steps = ChooseAndConfirm("2"),
       .exitCode = 1,
       .shows = {Announcement(mapa), failed},
       .hidden = {done},
       .catalogueAfter = served,
       .download = Download::none,
       .chosenPath = mapa.path},
      {.fault = "body of a catalogue file cut short after an earlier run",
       .outcome = "wget gives up on the paths file after its one try: "
                  "\"No se pudo descargar la lista de entradas.\"; the "
                  "earlier files stay as they were; exit status 1",
       .serverFaults = {"--short", basePath + "3.zvd"},
       .earlierRun = true,
       .steps = EnterAfter(noCatalogue),
       .exitCode = 1,
       .shows = {noCatalogue},
       .hidden = {"para descargar"},
       .catalogueAfter = earlier},
      {.fault = "body of the entry cut short",
       .outcome = "wget gives up after its one try: \"La descarga ha "
                  "fallado.\", the half received left on disk; exit status 1",
       .serverFaults = {"--short", basePath + mapa.path},
       .steps = ChooseAndConfirm("2"),
       .exitCode = 1,
       .shows = {failed},
       .hidden = {done},
       .catalogueAfter = served,
       .download = Download::partial,
       .chosenPath = mapa.path},
      {.fault = "server answers the entry very slowly",
       .outcome = "wget's read timeout ends the wait: \"La descarga ha "
                  "fallado.\"; exit status 1",
       .serverFaults = {"--slow", basePath + mapa.path},
       .steps = ChooseAndConfirm("2"),
       .exitCode = 1,
       .shows = {failed},
       .hidden = {done},
       .catalogueAfter = served,
       .download = Download::none,
       .chosenPath = mapa.path},
      {.fault = "wget missing from PATH after an earlier run",
       .outcome = "\"No se pudo iniciar wget.exe.\" before any menu; the "
                  "earlier files stay as they were; exit status 1",
       .earlierRun = true,
       .downloader = Downloader::missing,
       .steps = EnterAfter(notStarted),
       .exitCode = 1,
       .shows = {notStarted},
       .hidden = {"para descargar"},
       .catalogueAfter = earlier},
      {.fault = "wget missing from PATH without a catalogue",
       .outcome = "\"No se pudo iniciar wget.exe.\", no catalogue file; "
                  "exit status 1",
       .downloader = Downloader::missing,
       .steps = EnterAfter(notStarted),
       .exitCode = 1,
       .shows = {notStarted},
       .hidden = {"para descargar"}},
      {.fault = "current directory not writable after an earlier run",
       .outcome = "no file can be made to fetch into, so wget is not run: "
                  "\"No se pudo descargar la lista de entradas.\"; the "
                  "earlier files stay as they were; exit status 1",
       .earlierRun = true,
       .user = User::unprivileged,
       .steps = EnterAfter(noCatalogue),
       .exitCode = 1,
       .shows = {noCatalogue},
       .hidden = {"para descargar", "--"},
       .catalogueAfter = earlier},
      {.fault = "current directory not writable without a catalogue",
       .outcome = "the same message, no catalogue file; exit status 1",
       .user = User::unprivileged,
       .steps = EnterAfter(noCatalogue),
       .exitCode = 1,
       .shows = {noCatalogue},
       .hidden = {"para descargar"}},
      {.fault = "catalogue files unreadable for their owner",
       .outcome = "under umask 0577 the files fetched may be written but not "
                  "read: they are put in place, and the loader's open of the "
                  "keys file stops the run, \"Runtime error 5 at $...\"; "
                  "exit status 5",
       .user = User::writeOnlyFiles,
       .exitCode = 5,
       .reportCode = 5,
       .hidden = {"para descargar"},
       .catalogueAfter = served},
      {.fault = "catalogue file held open by another process",
       .outcome = "the names file cannot be replaced: \"Runtime error 5 at "
                  "$...\"; the keys file before it is already the new one, "
                  "the names and paths files stay as they were; exit status 5",
       .earlierRun = true,
       .heldFile = "2.zvd",
       .exitCode = 5,
       .reportCode = 5,
       .hidden = {"para descargar"},
       .catalogueAfter = CatalogueFiles{served[0], earlier[1], earlier[2]}},
      {.fault = "standard output on dev full",
       .outcome = "no console: nothing of the program's dialogue shows, "
                  "the keys typed ahead still choose and confirm, the entry "
                  "downloads; exit status 0",
       .output = Output::devFull,
       .steps = {Type("", "2\rx\r")},
       .exitCode = 0,
       .hidden = {"para descargar", "Estas a punto", done},
       .catalogueAfter = served,
       .download = Download::complete,
       .chosenPath = mapa.path},
      {.fault = "standard output on dev full and a stop",
       .outcome = "the report cannot be written and nothing shows; the "
                  "exit status is still the stop's, 5",
       .earlierRun = true,
       .heldFile = "2.zvd",
       .output = Output::devFull,
       .exitCode = 5,
       .catalogueAfter = CatalogueFiles{served[0], earlier[1], earlier[2]}},
      {.fault = "standard input closed",
       .outcome = "the menu shows; the choice reads the end of the input, "
                  "which matches no entry, and the final pause ends at once; "
                  "exit status 1",
       .input = Input::closed,
       .exitCode = 1,
       .shows = {MenuLine(mapa), noMatch},
       .hidden = {confirm},
       .catalogueAfter = served},
      {.fault = "terminal resized while the menu shows",
       .outcome = "the run goes on on the smaller terminal: the menu stays "
                  "in view above the announcement, then \"Listo.\"; exit "
                  "status 0",
       .steps = {{">", "", support::Prompt(3), Step::Act::resize, 12, 60},
                 Type("", "2\r"),
                 WaitFor(Announcement(mapa)), WaitFor(confirm),
                 Type(MenuLine(mapa), "x\r")},
       .exitCode = 0,
       .shows = {done},
       .catalogueAfter = served,
       .download = Download::complete,
       .chosenPath = mapa.path},
      {.fault = "catalogue name made of escape sequences",
       .outcome = "the name shows as the console's glyphs of its bytes; "
                  "title, colours, cursor and key modes stay as they were; "
                  "the entry downloads, \"Listo.\"; exit status 0",
       .served = escapeCatalogue,
       .steps = ChooseAndConfirm("e", 1),
       .exitCode = 0,
       .shows = {"e para descargar " + escapeNameShown,
                 "Estas a punto de descargar " + escapeNameShown + ".", done},
       .catalogueAfter = FilesOf(escapeCatalogue),
       .download = Download::complete,
       .chosenPath = "escapes.txt"},
  };
}

// gtest prints a failing row by its fault.
void PrintTo(const Row& row, std::ostream* out) { *out << row.fault; }

// "server down for the entry" -> "ServerDownForTheEntry".
std::string TestName(const char* fault) {
  std::string name;
  bool wordStart = true;
  for (const char* c = fault; *c != 0; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += wordStart ? static_cast<char>(std::toupper(*c)) : *c;
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return name;
}

// ---------------------------------------------------------------------------
// Files and processes
// ---------------------------------------------------------------------------

using support::ReadBytes;
using support::WriteBytes;


// tests/drivers/hold_file, holding a file open (share mode 0) until it is
// released or destroyed.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& file) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string name = file.string();
    char* argv[] = {const_cast<char*>(holdFilePath.c_str()), name.data(),
                    nullptr};
    if (posix_spawn(&pid_, holdFilePath.c_str(), &actions, nullptr, argv,
                    environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    pollfd ready{out[0], POLLIN, 0};
    while (said_.find('\n') == std::string::npos &&
           poll(&ready, 1, support::defaultTimeoutMs) == 1) {
      char bytes[64];
      ssize_t count = read(out[0], bytes, sizeof bytes);
      if (count <= 0) break;
      said_.append(bytes, static_cast<std::size_t>(count));
    }
    close(out[0]);
  }
  ~HeldFile() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      // It ends at the end of its input; a bound in case it does not.
      for (int i = 0; i < 1000 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
        poll(nullptr, 0, 10);
      }
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool Held() const { return said_ == "held\n"; }
  const std::string& Said() const { return said_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string said_;
};

// ---------------------------------------------------------------------------
// The test
// ---------------------------------------------------------------------------

class FaultMatrix : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    SKIP_UNLESS_PRESENT(support::MissingE2eTools());
    // wget reads no configuration but ours, goes through no proxy, tries
    // once and waits a bounded time.
    stage_ = std::make_unique<support::Stage>(
        "use_proxy = off\nhsts = off\ntries = 1\ntimeout = " +
        std::to_string(wgetTimeoutSeconds) + "\n");
    ASSERT_TRUE(stage_->Ready());
    fs::create_directories(Dir() / "empty");
  }

  void TearDown() override {
    terminal_.reset();
    held_.reset();
    stage_.reset();
  }

  const fs::path& Dir() { return stage_->Directory(); }
  fs::path Served(const std::string& path) { return stage_->Served(path); }
  fs::path Work(const std::string& name) { return stage_->Work() / name; }

  void Arrange(const Row& row) {
    const std::string extra(4000, 'x');
    stage_->ServeCatalogue(row.served, extra);
    stage_->ServeFiles(earlierCatalogue, extra);
    if (row.earlierRun) support::WriteCatalogue(Work(""), earlierCatalogue);
    if (row.server == Server::up) {
      ASSERT_TRUE(stage_->StartServer(row.serverFaults))
          << "the test server could not listen on 127.0.0.1:" << support::e2ePort;
    }
    if (!row.heldFile.empty()) {
      held_ = std::make_unique<HeldFile>(Work(row.heldFile));
      ASSERT_TRUE(held_->Held()) << held_->Said();
    }
  }

  support::Options ProgramOptions(const Row& row) {
    support::Options options;
    options.argv = {programPath};
    options.rows = rows;
    options.columns = columns;
    options.workingDirectory = Work("").string();
    options.environment = stage_->Environment();
    options.environment.push_back(
        "PATH=" + (row.downloader == Downloader::onPath
                       ? support::WgetDirectory()
                       : (Dir() / "empty").string()));
    if (row.output == Output::devFull) options.standardOutputFile = "/dev/full";
    if (row.input == Input::closed) {
      options.standardInput = support::Options::Input::closed;
    }
    if (row.user != User::same) MakeUnprivileged(options, row.user);
    return options;
  }

  // The directory tree is the test's; the user may read it and run a copy
  // of the program in it, but write nowhere in it (User::unprivileged) or
  // only in the work directory (User::writeOnlyFiles). Root, who may write
  // and read anywhere, runs the program as nobody; another user is held by
  // the permissions as they are.
  void MakeUnprivileged(support::Options& options, User user) {
    fs::create_directories(Dir() / "bin");
    fs::copy_file(programPath, Dir() / "bin" / "catalogo");
    const auto readable = fs::perms::owner_all | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read |
                          fs::perms::others_exec;
    for (const fs::path& p : {Dir(), Dir() / "bin", Dir() / "bin" / "catalogo"}) {
      fs::permissions(p, readable);
    }
    for (const char* name : {"wgetrc", "system-wgetrc"}) {
      fs::permissions(Dir() / name, fs::perms::others_read, fs::perm_options::add);
    }
    for (const auto& entry : fs::directory_iterator(Work(""))) {
      fs::permissions(entry.path(), fs::perms::others_read,
                      fs::perm_options::add);
    }
    if (user == User::unprivileged) {
      fs::permissions(Work(""), readable & ~fs::perms::owner_write);
    } else {
      fs::permissions(Work(""), fs::perms::all);
    }
    options.argv = {(Dir() / "bin" / "catalogo").string()};
    if (geteuid() == 0) {
      options.argv.insert(options.argv.begin(),
                          {setpriv, "--reuid=nobody", "--regid=nogroup",
                           "--clear-groups"});
    }
  }

  // Waits for what `step` waits for, and does what it says.
  void Do(const Step& step) {
    std::string failure = support::Drive(*terminal_, step, stage_.get());
    ASSERT_EQ(failure, "") << terminal_->Describe();
  }

  bool Shows(const std::string& text) {
    for (int row = 0; row < terminal_->Rows(); ++row) {
      if (terminal_->Row(row) == text) return true;
    }
    return false;
  }

  void CheckTerminalUsable() {
    EXPECT_TRUE(terminal_->EchoOn());
    EXPECT_TRUE(terminal_->CanonicalOn());
    EXPECT_FALSE(terminal_->KeypadApplicationMode());
    EXPECT_FALSE(terminal_->CursorKeysApplicationMode());
    EXPECT_TRUE(terminal_->CursorVisible());
    EXPECT_EQ(terminal_->Title(), "");
    EXPECT_EQ(terminal_->Bells(), 0);
    for (int row = 0; row < terminal_->Rows(); ++row) {
      for (int column = 0; column < terminal_->Columns(); ++column) {
        support::Cell cell = terminal_->CellAt(row, column);
        bool plain = cell.foreground == support::defaultColor &&
                     cell.background == support::defaultColor &&
                     !cell.bold && !cell.underline && !cell.reverse;
        ASSERT_TRUE(plain) << "cell " << row << "," << column << "\n"
                           << terminal_->Describe();
      }
    }
  }

  void CheckFiles(const Row& row) {
    // Whatever happened, the run leaves no file of its own making behind:
    // no temporary file of a catalogue fetch, no log of a wget sent away.
    for (const auto& entry : fs::directory_iterator(Work(""))) {
      std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.size() > 4 && name.substr(name.size() - 4) == ".tmp")
          << name;
      EXPECT_NE(name.rfind("wget-log", 0), 0u) << name;
    }
    if (row.catalogueAfter) {
      const char* names[] = {"1.zvd", "2.zvd", "3.zvd"};
      for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(fs::exists(Work(names[i]))) << names[i];
        EXPECT_EQ(ReadBytes(Work(names[i])), (*row.catalogueAfter)[i])
            << names[i];
      }
    } else {
      for (const char* name : {"1.zvd", "2.zvd", "3.zvd"}) {
        EXPECT_FALSE(fs::exists(Work(name))) << name;
      }
    }
    if (row.chosenPath.empty()) return;
    fs::path saved = Work(fs::path(row.chosenPath).filename().string());
    std::string whole = ReadBytes(Served(row.chosenPath));
    switch (row.download) {
      case Download::complete:
        EXPECT_EQ(ReadBytes(saved), whole);
        break;
      case Download::partial: {
        ASSERT_TRUE(fs::exists(saved));
        std::string part = ReadBytes(saved);
        EXPECT_LT(part.size(), whole.size());
        EXPECT_EQ(part, whole.substr(0, part.size()));
        break;
      }
      case Download::none:
        EXPECT_FALSE(fs::exists(saved));
        break;
    }
  }

  std::unique_ptr<support::Stage> stage_;
  std::unique_ptr<HeldFile> held_;
  std::unique_ptr<support::Terminal> terminal_;
};

TEST_P(FaultMatrix, EndsWithItsDocumentedOutcome) {
  const Row& row = GetParam();
  SCOPED_TRACE(std::string(row.fault) + ": " + row.outcome);
  if (row.user != User::same && geteuid() == 0) {
    SKIP_UNLESS_PRESENT(setpriv.empty() ? "setpriv" : "");
  }
  ASSERT_NO_FATAL_FAILURE(Arrange(row));
  // The program inherits the umask of the process that starts it.
  support::Options options = ProgramOptions(row);
  mode_t umaskBefore = umask(row.user == User::writeOnlyFiles ? 0577 : 022);
  terminal_ = std::make_unique<support::Terminal>(options);
  umask(umaskBefore);
  ASSERT_TRUE(terminal_->Started()) << terminal_->StartError();
  for (const Step& step : row.steps) ASSERT_NO_FATAL_FAILURE(Do(step));
  ASSERT_TRUE(terminal_->WaitForExit()) << terminal_->Describe();

  EXPECT_EQ(terminal_->TermSignal(), 0);
  EXPECT_EQ(terminal_->ExitCode(), row.exitCode) << terminal_->Describe();
  const std::regex report(row.reportCode == 0
                              ? "Runtime error.*"
                              : "Runtime error " +
                                    std::to_string(row.reportCode) +
                                    " at \\$[0-9A-F]{8}");
  bool reported = false;
  for (int r = 0; r < terminal_->Rows(); ++r) {
    reported = reported || std::regex_match(terminal_->Row(r), report);
  }
  EXPECT_EQ(reported, row.reportCode != 0) << terminal_->Describe();
  for (const std::string& text : row.shows) {
    EXPECT_TRUE(Shows(text)) << "no row \"" << text << "\"\n"
                             << terminal_->Describe();
  }
  for (const std::string& text : row.hidden) {
    EXPECT_EQ(terminal_->Screen().find(text), std::string::npos)
        << "\"" << text << "\" shows\n" << terminal_->Describe();
  }
  CheckTerminalUsable();
  CheckFiles(row);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultMatrix, ::testing::ValuesIn(Matrix()),
    [](const ::testing::TestParamInfo<Row>& info) {
      return TestName(info.param.fault);
    });

}  // namespace

// catalogo-revisar against the program itself, on the end-to-end stage:
// the real program fetches a catalogue from the test server with the real
// wget and shows it in a real terminal, and the checker reads the same
// files from the served directory.
// - The menu's picture: for a console of a given size, the rows the
//   checker prints are the rows the program leaves on the screen, cell for
//   cell, and the rows of the menu above the window end the terminal's
//   scrollback.
// - Agreement: for random catalogues of the catalogue fuzzer's generator
//   (fuzz/make_seeds.py), the entries the checker lists are the ones the
//   program shows, and the path of a chosen entry is the one the server is
//   asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/saved_name.h"
#include "checker/menu.h"
#include "checker/shown.h"
#include "fuzz/catalogue_input.h"
#include "tests/support/ci.h"
#include "tests/support/files.h"
#include "tests/support/path_search.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"
#include "tests/support/stage.h"
#include "tests/support/terminal.h"

namespace {

namespace fs = std::filesystem;

const std::string programPath = CATALOGO_E2E_PATH;
const std::string checkerPath = CATALOGO_REVISAR_PATH;
const std::string sourceDir = CATALOGO_SOURCE_DIR;

// The screen's rows, trailing blanks dropped.
std::vector<std::string> ScreenRows(const support::Terminal& terminal) {
  std::vector<std::string> rows;
  for (int r = 0; r < terminal.Rows(); ++r) rows.push_back(terminal.Row(r));
  return rows;
}

// The rows of the menu's picture in the checker's report (after "N |").
std::vector<std::string> PictureRows(const std::string& report, int rows) {
  std::vector<std::string> lines;
  std::size_t at = report.find("Menú en una consola de ");
  if (at == std::string::npos) return lines;
  at = report.find('\n', at) + 1;
  for (int r = 0; r < rows; ++r) {
    std::size_t end = report.find('\n', at);
    std::string line = report.substr(at, end - at);
    lines.push_back(line.substr(line.find('|') + 1));
    at = end + 1;
  }
  return lines;
}

// The picture's rows as a terminal shows them.
std::vector<std::string> Shown(const checker::MenuPicture& picture) {
  std::vector<std::string> rows;
  for (const std::string& row : picture.rows) rows.push_back(checker::ShownRow(row));
  return rows;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += row + "\n";
  return out;
}

struct ListedEntry {
  std::uint8_t key;
  std::string name;
  std::string path;
};

// `catalogo-revisar --entradas`: number, key, name and path, escaped.
std::vector<ListedEntry> ParseListing(const std::string& listing) {
  std::vector<ListedEntry> entries;
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find('\n', at);
    std::string line = listing.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos;
         from = tab + 1) {
      fields.push_back(line.substr(from, tab - from));
    }
    fields.push_back(line.substr(from));
    if (fields.size() != 4) return {};
    std::string key = checker::EscapedBytes(fields[1]);
    entries.push_back({static_cast<std::uint8_t>(key.empty() ? 0 : key[0]),
                       checker::EscapedBytes(fields[2]),
                       checker::EscapedBytes(fields[3])});
  }
  return entries;
}

class CheckerBesideTheProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNLESS_PRESENT(support::MissingE2eTools());
    stage_ = std::make_unique<support::Stage>();
    ASSERT_TRUE(stage_->Ready());
    ASSERT_TRUE(stage_->StartServer())
        << "the test server could not listen on 127.0.0.1:" << support::e2ePort;
  }

  void TearDown() override {
    terminal_.reset();
    stage_.reset();
  }

  // Replaces what the server serves with the three files.
  void Serve(const std::array<std::string, 3>& files) {
    fs::remove_all(stage_->Served(""));
    fs::create_directories(stage_->Served(""));
    support::WriteBytes(stage_->Served("1.zvd"), files[0]);
    support::WriteBytes(stage_->Served("2.zvd"), files[1]);
    support::WriteBytes(stage_->Served("3.zvd"), files[2]);
  }

  support::ProcessResult Check(const std::vector<std::string>& arguments) {
    support::ProcessOptions options;
    options.argv = {checkerPath};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.argv.push_back(stage_->Served("").string());
    return support::RunProcess(options);
  }

  // Starts the program in a fresh working directory, in a terminal of
  // `columns` by `rows`.
  void StartProgram(int columns, int rows) {
    terminal_.reset();
    for (const auto& entry : fs::directory_iterator(stage_->Work())) {
      fs::remove_all(entry.path());
    }
    support::Options options;
    options.argv = {programPath};
    options.rows = rows;
    options.columns = columns;
    options.workingDirectory = stage_->Work().string();
    options.environment = stage_->Environment();
    options.environment.push_back("PATH=" + support::WgetDirectory());
    terminal_ = std::make_unique<support::Terminal>(options);
    ASSERT_TRUE(terminal_->Started()) << terminal_->StartError();
  }

  // Waits until the screen shows `rows`; true when it did.
  bool WaitForScreen(const std::vector<std::string>& rows) {
    return terminal_->WaitFor([&] { return ScreenRows(*terminal_) == rows; });
  }

  std::unique_ptr<support::Stage> stage_;
  std::unique_ptr<support::Terminal> terminal_;
};

// --- The menu's picture ----------------------------------------------------

struct PictureCase {
  const char* name;
  std::array<std::string, 3> files;
  int columns, rows;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

PictureCase ThirtyEntries() {
  PictureCase c{"ThirtyEntriesIn80x25", {}, 80, 25};
  for (int i = 0; i < 30; ++i) {
    c.files[0] += std::string(1, static_cast<char>('A' + i)) + "\r\n";
    c.files[1] += "Entrada n\xfamero " + std::to_string(i + 1) + "\r\n";
    c.files[2] += "e" + std::to_string(i + 1) + ".txt\r\n";
  }
  return c;
}

std::array<std::string, 3> OddCatalogue() {
  return {"a\n\nc\r\n\r\n\x01\r\n" + std::string(1, '\0') + "\r\n",
          "Uno\r\nDos\x07\x08X\r\n" + std::string(250, 'n') +
              "z\r\nCuatro\r\nCinco con un nombre largo que pasa de una fila\r\n"
              "Seis\r\n",
          "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n"};
}

class MenuPictureBesideTheProgram : public CheckerBesideTheProgram,
                                    public ::testing::WithParamInterface<PictureCase> {};

TEST_P(MenuPictureBesideTheProgram, TheRowsTheCheckerPrintsAreTheScreen) {
  const PictureCase& c = GetParam();
  Serve(c.files);
  support::ProcessResult checked =
      Check({"--menu", std::to_string(c.columns) + "x" + std::to_string(c.rows)});
  ASSERT_TRUE(checked.finished);
  std::vector<std::string> picture = PictureRows(checked.output, c.rows);
  ASSERT_EQ(picture.size(), static_cast<std::size_t>(c.rows)) << checked.output;

  ASSERT_NO_FATAL_FAILURE(StartProgram(c.columns, c.rows));
  ASSERT_TRUE(WaitForScreen(picture)) << "the checker's picture:\n"
                                      << Joined(picture) << "the program's screen:\n"
                                      << terminal_->Describe();

  // The rows above the window are where the report sends the user: at the
  // end of the terminal's scrollback, in order.
  support::ProcessResult listed = Check({"--entradas"});
  ASSERT_EQ(listed.exitCode, 0) << listed.errorOutput;
  std::vector<checker::MenuEntryText> menu;
  for (const ListedEntry& e : ParseListing(listed.output)) menu.push_back({e.key, e.name});
  int above = checker::DrawMenu(menu, {c.columns, c.rows}).scrolledRows;
  EXPECT_EQ(checked.output.find("Quedan por encima de la ventana") != std::string::npos,
            above > 0)
      << checked.output;
  std::vector<std::string> tall =
      Shown(checker::DrawMenu(menu, {c.columns, c.rows + above}));
  std::vector<std::string> expected(tall.begin(), tall.begin() + above);
  std::vector<std::string> scrollback = terminal_->Scrollback();
  ASSERT_GE(scrollback.size(), expected.size()) << Joined(scrollback);
  std::vector<std::string> tail(scrollback.end() - above, scrollback.end());
  EXPECT_EQ(tail, expected) << "the scrollback:\n" << Joined(scrollback);
}

INSTANTIATE_TEST_SUITE_P(
    Checker, MenuPictureBesideTheProgram,
    ::testing::Values(
        ThirtyEntries(),
        // Wrapped lines, a line cut at 255 bytes, the bytes 7 and 8 in a
        // name, and the keys an empty line gives (LF, then CR LF), a
        // control byte and byte 0: in sight whole in 40x20, scrolled in
        // 40x12.
        PictureCase{"WrapsCutsAndControlBytesIn40x20", OddCatalogue(), 40, 20},
        PictureCase{"WrapsCutsAndControlBytesScrolledIn40x12", OddCatalogue(), 40, 12},
        PictureCase{"LinesAsWideAsTheWindowIn20x6",
                    {"a\r\nb\r\n", "Uno\r\nDos\r\n", "u\r\nd\r\n"},
                    20,
                    6}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Agreement on random catalogues ----------------------------------------

// A path whose request the server logs as written, whose item the stage
// can serve, and which the program's naming rules let it download.
bool PlainPath(const std::string& path) {
  if (path.empty() || path[0] == '.' || path[0] == '/' || path.size() > 200) return false;
  if (!IsSafeDownload(support::e2eAddress + path, false)) return false;
  if (path.find("..") != std::string::npos || path.find("//") != std::string::npos) {
    return false;
  }
  return path.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789._-/") ==
             std::string::npos &&
         path.back() != '/';
}

// The entry the program downloads for a key the test can type, and whose
// path is plain: the last one with that key, as the program's scan keeps.
int ChosenEntry(const std::vector<ListedEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint8_t key = entries[i].key;
    if (key < 33 || key > 126) continue;
    std::size_t last = i;
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      if (entries[j].key == key) last = j;
    }
    if (PlainPath(entries[last].path)) return static_cast<int>(last);
  }
  return -1;
}

TEST_F(CheckerBesideTheProgram, ListsTheEntriesTheProgramShowsAndDownloads) {
  const char* seedText = std::getenv("CATALOGO_AGREEMENT_SEED");
  const std::string seed = seedText != nullptr ? seedText : "24";
  const int catalogues = 30;
  support::ScratchDirectory inputs("catalogo-agreement");
  ASSERT_TRUE(inputs.Made());
  support::ProcessOptions generate;
  generate.argv = {support::FindOnPath("python3"),
                   sourceDir + "/fuzz/make_seeds.py",
                   "--random-catalogues",
                   std::to_string(catalogues),
                   seed,
                   inputs.Path().string()};
  support::ProcessResult generated = support::RunProcess(generate);
  ASSERT_EQ(generated.exitCode, 0) << generated.errorOutput;

  int downloads = 0;
  for (int n = 0; n < catalogues; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "catalogue-%03d", n);
    SCOPED_TRACE(std::string(name) + " of seed " + seed);
    std::string input = support::ReadBytes(inputs.Path() / name);
    Serve(SplitCatalogueInput(reinterpret_cast<const std::uint8_t*>(input.data()),
                              input.size()));

    support::ProcessResult listed = Check({"--entradas"});
    ASSERT_EQ(listed.exitCode, 0) << listed.errorOutput;
    std::vector<ListedEntry> entries = ParseListing(listed.output);
    ASSERT_EQ(listed.output.empty(), entries.empty()) << listed.output;

    int chosen = ChosenEntry(entries);
    if (chosen >= 0) {
      support::WriteBytes(stage_->Served(entries[static_cast<std::size_t>(chosen)].path),
                          "contenido\r\n");
    }

    // Tall and wide enough that nothing wraps or scrolls: one row per
    // entry, one more for a key that is a line feed, then the prompt's two.
    int rows = static_cast<int>(entries.size()) + 3;
    std::vector<checker::MenuEntryText> menu;
    for (const ListedEntry& e : entries) {
      menu.push_back({e.key, e.name});
      if (e.key == 10) ++rows;
    }
    const int columns = 256;
    std::vector<std::string> expected = Shown(checker::DrawMenu(menu, {columns, rows}));
    ASSERT_NO_FATAL_FAILURE(StartProgram(columns, rows));
    ASSERT_TRUE(WaitForScreen(expected)) << "the entries listed, as a menu:\n"
                                         << Joined(expected) << "the program's screen:\n"
                                         << terminal_->Describe();
    if (chosen < 0) continue;

    const ListedEntry& entry = entries[static_cast<std::size_t>(chosen)];
    terminal_->Type(std::string(1, static_cast<char>(entry.key)) + "\r");
    ASSERT_TRUE(terminal_->WaitForText("Pulsa ENTER para continuar."))
        << terminal_->Describe();
    terminal_->Type("s\r");
    ASSERT_TRUE(terminal_->WaitForExit()) << terminal_->Describe();
    EXPECT_EQ(terminal_->ExitCode(), 0) << terminal_->Describe();
    std::vector<std::string> requests = stage_->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), support::pathOnServer + entry.path);
    ++downloads;
  }
  // The generator's catalogues do give the test entries to download.
  EXPECT_GT(downloads, 0);
}

}  // namespace

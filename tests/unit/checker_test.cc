// The catalogue checker's core: the editor's lines, the item's path, how
// bytes are shown, the menu's picture in a console window, and the review
// where the loader and the checker's account of it part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/rules.h"
#include "checker/download.h"
#include "checker/loader_account.h"
#include "checker/menu.h"
#include "checker/review.h"
#include "checker/shown.h"

namespace {

using checker::ConsoleSize;
using checker::LineEnd;

// --- Lines as an editor shows them ----------------------------------------

struct SplitCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> texts;
  std::vector<LineEnd> ends;
};

class EditorLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(EditorLines, EndAtLfCrLfAndALoneCr) {
  const SplitCase& c = GetParam();
  std::vector<checker::EditorLine> lines = checker::SplitEditorLines(c.bytes);
  std::vector<std::string> texts;
  std::vector<LineEnd> ends;
  for (const checker::EditorLine& line : lines) {
    texts.emplace_back(line.text);
    ends.push_back(line.end);
  }
  EXPECT_EQ(texts, c.texts);
  EXPECT_EQ(ends, c.ends);
}

INSTANTIATE_TEST_SUITE_P(
    Checker, EditorLines,
    ::testing::Values(
        SplitCase{"Empty", "", {}, {}},
        SplitCase{"NoLineEnd", "a", {"a"}, {LineEnd::none}},
        SplitCase{"Mixed", "a\nb\r\nc\rd", {"a", "b", "c", "d"},
                  {LineEnd::lf, LineEnd::crlf, LineEnd::cr, LineEnd::none}},
        SplitCase{"LfThenCrIsTwoEnds", "\n\r", {"", ""}, {LineEnd::lf, LineEnd::cr}},
        SplitCase{"CrBeforeCrLf", "a\r\r\n", {"a", ""}, {LineEnd::cr, LineEnd::crlf}},
        SplitCase{"CtrlZIsAByte", "\x1a\nb", {"\x1a", "b"}, {LineEnd::lf, LineEnd::none}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The item a path asks for --------------------------------------------

TEST(CheckerItemPath, DecodesEscapesAndDropsQueryFragmentAndLeadingSlashes) {
  struct Row {
    const char* path;
    std::string item;
  };
  const Row rows[] = {
      {"archivos/a.txt", "archivos/a.txt"}, {"mi%20archivo.txt", "mi archivo.txt"},
      {"x.txt?v=1", "x.txt"},               {"x.txt#parte?y", "x.txt"},
      {"%zz%4", "%zz%4"},                   {"%2e%2Fa", "./a"},
      {"//x.txt", "x.txt"},                 {"?solo", ""},
      // The server decodes "%00", which the naming rules keep as written.
      {"a%00b", std::string("a\0b", 3)},
  };
  for (const Row& row : rows) EXPECT_EQ(checker::ItemPathOf(row.path), row.item) << row.path;
}

// --- How bytes are shown ---------------------------------------------------

TEST(CheckerShown, Windows1252CharactersAndEscapesForWhatCannotBeSeen) {
  struct Row {
    std::string bytes;
    const char* shown;
  };
  const Row rows[] = {
      {"Espa\xf1" "a", "España"},  {"\x80\x99", "€™"},    {"a\\b", "a\\\\b"},
      {"\x07\x1f\x7f", "\\x07\\x1F\\x7F"}, {"\x81\x8d\x8f\x90\x9d", "\\x81\\x8D\\x8F\\x90\\x9D"},
      {"\xa0\xad", "\\xA0\\xAD"},  {std::string(1, '\0'), "\\x00"},
  };
  for (const Row& row : rows) EXPECT_EQ(checker::ShownText(row.bytes), row.shown);
  EXPECT_EQ(checker::ShownKey('a'), "'a'");
  EXPECT_EQ(checker::ShownKey(13), "'\\x0D'");
}

TEST(CheckerShown, TheListingIsPrintableAsciiAndReadsBackToEveryByte) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  std::string listed = checker::EscapedAscii(every);
  for (char c : listed) {
    EXPECT_TRUE(c > 32 && c < 127) << static_cast<int>(c);
  }
  EXPECT_EQ(checker::EscapedBytes(listed), every);
  EXPECT_EQ(checker::EscapedAscii("a b\\"), "a\\x20b\\x5C");
}

// --- The menu in a console window -----------------------------------------

struct MenuCase {
  const char* name;
  std::vector<checker::MenuEntryText> entries;
  ConsoleSize size;
  std::vector<std::string> rows;  // trailing blanks dropped
  int cursorRow, cursorColumn, scrolledRows;
  std::vector<int> above, partlyAbove;  // entries scrolled up above the window
};

class MenuPictureTest : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuPictureTest, FollowsTheWindowWriter) {
  const MenuCase& c = GetParam();
  checker::MenuPicture picture = checker::DrawMenu(c.entries, c.size);
  std::vector<std::string> rows;
  for (std::string row : picture.rows) {
    EXPECT_EQ(row.size(), static_cast<std::size_t>(c.size.columns));
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(picture.cursorRow, c.cursorRow);
  EXPECT_EQ(picture.cursorColumn, c.cursorColumn);
  EXPECT_EQ(picture.scrolledRows, c.scrolledRows);
  checker::MenuSight sight = checker::SightOf(picture);
  EXPECT_EQ(sight.above, c.above);
  EXPECT_EQ(sight.partlyAbove, c.partlyAbove);
}

INSTANTIATE_TEST_SUITE_P(
    Checker, MenuPictureTest,
    ::testing::Values(
        // A line exactly as wide as the window wraps after its last cell,
        // so its line end leaves an empty row.
        MenuCase{"LineAsWideAsTheWindow", {{'a', "Uno"}, {'b', "Dos"}}, {20, 6},
                 {"a para descargar Uno", "", "b para descargar Dos", "", "", ">"},
                 5, 2, 0, {}, {}},
        MenuCase{"FitsTheWindow", {{'a', "Uno"}, {'b', "Dos"}}, {21, 6},
                 {"a para descargar Uno", "b para descargar Dos", "", ">", "", ""},
                 3, 2, 0, {}, {}},
        MenuCase{"ScrollsTheTopRowsAboveTheWindow", {{'a', "Uno"}, {'b', "Dos"}, {'c', "Tres"}},
                 {22, 3}, {"c para descargar Tres", "", ">"}, 2, 2, 2, {1, 2}, {}},
        MenuCase{"EntryCutByTheTopEdge", {{'a', "Uno largo"}, {'b', "Dos"}}, {12, 5},
                 {"go", "b para desca", "rgar Dos", "", ">"}, 4, 2, 2, {}, {1}},
        // 7 shows nothing; 8 steps back without erasing, never past the
        // left edge; 10 goes down in the same column; 13 to the left edge.
        MenuCase{"ControlBytes", {{8, "x\x07y\x08Z"}, {10, "ab"}, {13, "c"}}, {24, 7},
                 {" para descargar xZ", "", " para descargar ab", " para descargar c", "",
                  ">", ""},
                 5, 2, 0, {}, {}},
        MenuCase{"LineCutAt255Bytes", {{'a', std::string(300, 'n')}}, {256, 3},
                 {"a para descargar " + std::string(238, 'n'), "", ">"}, 2, 2, 0, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckerMenu, DescribedRowByRow) {
  checker::MenuPicture picture =
      checker::DrawMenu({{'a', "Uno"}, {'b', "Dos"}, {'c', "Tres"}}, {22, 3});
  std::vector<std::string> expected = {
      "Menú en una consola de 22x3, tras borrar la pantalla:",
      "1 |c para descargar Tres",
      "2 |",
      "3 |>",
      "Quedan por encima de la ventana (se ven desplazándose hacia arriba): las entradas 1 "
      "y 2.",
  };
  EXPECT_EQ(checker::DescribeMenu(picture), expected);

  // An entry cut by the window's top edge is named apart.
  std::vector<std::string> lines =
      checker::DescribeMenu(checker::DrawMenu({{'a', "Uno"}, {'b', "Dos largo"}}, {12, 4}));
  EXPECT_EQ(lines.back(),
            "Quedan por encima de la ventana (se ven desplazándose hacia arriba): la entrada "
            "1; el principio de la entrada 2.");
}

// --- The review ------------------------------------------------------------

checker::ReviewInput Input(std::string keys, std::string names, std::string paths,
                           std::vector<checker::LoadedEntry> entries) {
  checker::ReviewInput input;
  input.files = {std::move(keys), std::move(names), std::move(paths)};
  input.checks.resize(entries.size());
  input.entries = std::move(entries);
  return input;
}

TEST(CheckerReview, NothingToSayWhenTheLoaderGivesWhatTheLinesSay) {
  checker::ReviewInput input = Input("a\r\nb\r\n", "Uno\r\nDos\r\n", "u.txt\r\nd.txt\r\n",
                                     {{'a', "Uno", "u.txt"}, {'b', "Dos", "d.txt"}});
  EXPECT_TRUE(checker::Review(input).empty());
}

// The loader is the truth: where it loads what the checker's account of it
// does not give, the report says so, with the loaded value.
TEST(CheckerReview, SaysWhereTheLoaderPartsFromItsAccount) {
  checker::ReviewInput input = Input("a\r\nb\r\n", "Uno\r\nDos\r\n", "u.txt\r\nd.txt\r\n",
                                     {{'a', "Uno", "u.txt"}, {'x', "Otro", "d.txt"}});
  std::vector<std::string> lines;
  for (const checker::Finding& f : checker::Review(input)) {
    lines.push_back(checker::FormatFinding(f));
    EXPECT_TRUE(f.unexplained);
  }
  std::vector<std::string> expected = {
      "1.zvd:2: la entrada 2: el programa lee la tecla 'x', donde el revisor esperaba 'b'",
      "2.zvd:2: la entrada 2: el programa lee el nombre «Otro», donde el revisor "
      "esperaba «Dos»",
  };
  EXPECT_EQ(lines, expected);

  checker::ReviewInput fewer = Input("a\r\n", "Uno\r\n", "u.txt\r\nd.txt\r\n",
                                     {{'a', "Uno", "u.txt"}});
  lines.clear();
  for (const checker::Finding& f : checker::Review(fewer)) {
    lines.push_back(checker::FormatFinding(f));
  }
  expected = {
      "3.zvd:1: el programa carga 1 entrada, pero las líneas de 3.zvd dan 2; el revisor "
      "no sabe por qué",
  };
  EXPECT_EQ(lines, expected);
}

// A file over catalogueFileLimit is named at the line that holds its first
// byte past the limit, a line end counted with its line; a file of exactly
// the limit is fetched whole and says nothing.
TEST(CheckerReview, AFileOverTheSizeLimitRefusesTheCatalogue) {
  const std::size_t limit = catalogueFileLimit;
  const std::string head = "u.txt\r\n\x1a";  // the rest unread by the loader
  struct Row {
    const char* name;
    std::string paths;
    int line;  // 0: no finding
  };
  const Row rows[] = {
      {"exactly the limit", head + std::string(limit - head.size(), 'x'), 0},
      {"one byte over", head + std::string(limit - head.size(), 'x') + "\n", 2},
      {"the first byte over is the LF of a CR LF",
       head + std::string(limit - 1 - head.size(), 'x') + "\r\nz", 2},
      {"the first byte over starts a line",
       head + std::string(limit - 2 - head.size(), 'x') + "\r\nz", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<checker::Finding> found;
    for (const checker::Finding& f :
         checker::Review(Input("a\r\n", "Uno\r\n", row.paths, {{'a', "Uno", "u.txt"}}))) {
      if (f.message.find("lo más que el programa acepta") != std::string::npos) {
        found.push_back(f);
      }
    }
    if (row.line == 0) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].file, checker::pathsFile);
    EXPECT_EQ(found[0].line, row.line);
    EXPECT_NE(found[0].message.find(std::string(catalogueFailedMessage)), std::string::npos);
    EXPECT_NE(found[0].message.find(std::to_string(row.paths.size()) + " bytes"),
              std::string::npos);
  }
}

TEST(CheckerReview, Summary) {
  EXPECT_EQ(checker::Summary(0, 1), "Catálogo de 1 entrada: sin avisos.");
  EXPECT_EQ(checker::Summary(1, 0), "Catálogo de 0 entradas: 1 aviso.");
  EXPECT_EQ(checker::Summary(3, 60), "Catálogo de 60 entradas: 3 avisos.");
}

}  // namespace

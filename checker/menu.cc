/*
 * Draws the menu into a pretend console window of the given size, so the report can show what the
 * program's own window will show. DrawMenu writes each entry's menu line, a line end, then an
 * empty line and the prompt, through Window. Window stores the bytes that fill a cell, moves its
 * cursor by the window writer's rules and scrolls rows off the top. For each entry, DrawMenu
 * records the first and last row of the whole menu where it wrote a cell. SightOf compares those
 * rows with the scroll count, and DescribeMenu turns the picture into report lines.
 */
#include "checker/menu.h"

#include "app/rules.h"
#include "checker/shown.h"
#include "checker/wording.h"
#include "platform/platform.h"
#include "textio/bounded_text.h"
#include "textio/window_cursor.h"

namespace checker {

namespace {

// The window and the writer's cursor over it, 0-based, moved by the
// window writer's own rules (textio/window_cursor.h).
struct Window {
  // Inclusive edges: right is columns - 1 and bottom is rows - 1.
  platform::Rect edges;
  std::vector<std::string> rows;
  std::int32_t column = 0;
  std::int32_t row = 0;
  // Rows scrolled off so far. Window row r is row scrolled + r of the whole menu.
  int scrolled = 0;
  // The row of the whole menu of the last cell written.
  int lastWrittenRow = -1;

  explicit Window(ConsoleSize s)
      : edges{0, 0, s.columns - 1, s.rows - 1},
        rows(static_cast<std::size_t>(s.rows),
             std::string(static_cast<std::size_t>(s.columns), ' ')) {}

  // The window's rows move up by one; its top row goes above the window,
  // out of the picture, and the new bottom row is blank.
  void ScrollUp() {
    // Erasing the front row moves every row up by one. The new bottom row is right + 1 columns
    // wide, the same width as the window.
    rows.erase(rows.begin());
    rows.emplace_back(static_cast<std::size_t>(edges.right + 1), ' ');
    ++scrolled;
  }

  void Put(std::uint8_t byte) {
    // Only bytes that fill a cell are stored and counted as written; other bytes just move the
    // cursor. lastWrittenRow is taken before the move, because the move can scroll.
    if (FillsCell(byte)) {
      rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
          static_cast<char>(byte);
      lastWrittenRow = scrolled + row;
    }
    MoveCursorPast(byte, edges, column, row, [this] { ScrollUp(); });
  }

  void Put(std::string_view bytes) {
    for (char c : bytes) Put(static_cast<std::uint8_t>(c));
  }
};

}  // namespace

std::string MenuLine(std::uint8_t key, std::string_view name) {
  return ToString(MenuLineOf(key, name));
}

MenuPicture DrawMenu(const std::vector<MenuEntryText>& entries, ConsoleSize size) {
  Window window(size);
  MenuPicture picture{};
  picture.size = size;
  for (const MenuEntryText& entry : entries) {
    // Reset for each entry, so an entry that writes no cell records -1 rather than the previous
    // entry's row.
    window.lastWrittenRow = -1;
    int first = -1;
    for (char c : MenuLine(entry.key, entry.name)) {
      window.Put(static_cast<std::uint8_t>(c));
      if (first < 0 && window.lastWrittenRow >= 0) first = window.lastWrittenRow;
    }
    picture.firstRow.push_back(first);
    picture.lastRow.push_back(window.lastWrittenRow);
    // Written after lastRow is recorded, so the line end does not count toward the entry's rows.
    window.Put("\r\n");
  }
  window.Put("\r\n");
  window.Put(menuPrompt);
  picture.rows = window.rows;
  picture.cursorRow = window.row;
  picture.cursorColumn = window.column;
  picture.scrolledRows = window.scrolled;
  return picture;
}

MenuSight SightOf(const MenuPicture& picture) {
  MenuSight sight;
  for (std::size_t i = 0; i < picture.firstRow.size(); ++i) {
    int entry = static_cast<int>(i) + 1;
    if (picture.lastRow[i] < 0) continue;
    // Example: with 3 rows scrolled, an entry ending on row 2 is wholly above. An entry on rows 2
    // to 4 is partly above.
    if (picture.lastRow[i] < picture.scrolledRows) {
      sight.above.push_back(entry);
    } else if (picture.firstRow[i] < picture.scrolledRows) {
      sight.partlyAbove.push_back(entry);
    }
  }
  return sight;
}

// ---------------------------------------------------------------------------
// The picture as a terminal shows it, and in the report
// ---------------------------------------------------------------------------

std::string ShownRow(std::string_view row) {
  // For an all-blank row, find_last_not_of gives npos, and npos + 1 wraps to 0, so the row becomes
  // empty.
  row = row.substr(0, row.find_last_not_of(' ') + 1);
  std::string shown;
  for (char c : row) shown += CellGlyph(static_cast<std::uint8_t>(c));
  return shown;
}

std::string ShownMenuRow(std::uint8_t key, std::string_view name) {
  // 300 columns by 4 rows keeps a single line from wrapping or scrolling.
  MenuPicture picture = DrawMenu({{key, std::string(name)}}, ConsoleSize{300, 4});
  // A key '\n' leaves the first row blank and writes the rest on the next.
  return ShownRow(picture.rows[key == '\n' ? 1 : 0]);
}

std::vector<std::string> DescribeMenu(const MenuPicture& picture) {
  std::string size = Number(static_cast<std::size_t>(picture.size.columns)) + "x" +
                     Number(static_cast<std::size_t>(picture.size.rows));
  std::vector<std::string> lines;
  lines.push_back("Menú en una consola de " + size + ", tras borrar la pantalla:");
  // The width of the highest row number right-aligns the numbers. With 25 rows the width is 2, so
  // row 7 prints as " 7 |".
  std::size_t width = Number(picture.rows.size()).size();
  for (std::size_t r = 0; r < picture.rows.size(); ++r) {
    std::string number = Number(r + 1);
    lines.push_back(std::string(width - number.size(), ' ') + number + " |" +
                    ShownRow(picture.rows[r]));
  }
  MenuSight sight = SightOf(picture);
  if (sight.above.empty() && sight.partlyAbove.empty()) {
    lines.push_back("Se ven todas las entradas.");
    return lines;
  }
  std::string out = "Quedan por encima de la ventana (se ven desplazándose hacia arriba):";
  if (!sight.above.empty()) out += " " + EntriesNamed(sight.above);
  if (!sight.partlyAbove.empty()) {
    out += std::string(sight.above.empty() ? " el principio de " : "; el principio de ") +
           EntriesNamed(sight.partlyAbove);
  }
  lines.push_back(out + ".");
  return lines;
}

}  // namespace checker

// The Windows build in consoles shaped as users' consoles are: a screen
// buffer taller than the window with a shell's earlier lines above it, a
// buffer already full with the window at its end, and a buffer as tall as
// the window. console_shapes_host.exe shapes its console, writes the
// earlier lines through the console's own output, runs catalogo.exe in it
// and records the buffer, the window and the cursor the run left; the
// native build runs the same catalogue after a shell that wrote the same
// lines.
//
// What a user of either console relies on:
//   - the window (what the terminal shows) shows at every wait what the
//     native build's screen shows;
//   - the menu rows scrolled off the window are above it in the buffer (in
//     a buffer as tall as the window, in the terminal's scrollback), in
//     order, once each;
//   - the earlier text is intact: above the window, in order, unchanged;
//     only a full buffer drops its oldest rows;
//   - "Listo." is whole, on one row, below the download's lines;
//   - nothing is written below the window, and the cursor ends after the
//     last output, inside the window.
// Also the terminal's scrollback behind a console as tall as the window,
// and catalogue names holding terminal controls, which show as glyphs and
// change nothing of the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/glyphs.h"
#include "platform/utf8.h"
#include "tests/support/files.h"
#include "tests/support/scenario.h"
#include "tests/support/stand_in_downloader.h"
#include "tests/support/terminal.h"
#include "tests/wine/wine_bed.h"

namespace {

namespace fs = std::filesystem;
using support::Position;
using support::Step;
using winebed::Build;
using winebed::Entry;

// Set by the build (tests/wine/CMakeLists.txt).
const fs::path host = fs::path(WINE_CONSOLE_SHAPES_DIR) / "console_shapes_host.exe";

constexpr int rows = 25;
constexpr int columns = 80;
// Wine starts slowly on a loaded machine.
constexpr int runTimeoutMs = 60000;

std::string Missing() {
  std::string missing = winebed::Missing(Build::windows);
  if (!missing.empty()) return missing;
  if (!fs::exists(host)) {
    return "no " + host.string() + " (the wine_console_shapes target builds it)";
  }
  return winebed::Missing(Build::native);
}

// ---------------------------------------------------------------------------
// The shapes
// ---------------------------------------------------------------------------

struct Shape {
  const char* name;
  const char* bufferRows;  // the host's argument
  int height;              // the buffer's rows
  int earlier;             // the lines written before the run
};

const Shape shapes[] = {
    // The window, at rows 16 to 40, has 16 earlier lines above it.
    {"buffer of 300 rows", "300", 300, 40},
    // 110 lines in 100 rows: the oldest 11 are gone, the window is at the
    // buffer's end (rows 75 to 99), and every scroll drops another.
    {"full buffer of 100 rows", "100", 100, 110},
    // Lines 1 to 16 scrolled off into the terminal's scrollback.
    {"buffer as tall as the window", "window", rows, 40},
};

std::string Earlier(int i) { return "antes " + std::to_string(i); }

// Whether `text` is an earlier line, and which.
int EarlierNumber(const std::string& text) {
  if (text.rfind("antes ", 0) != 0) return 0;
  return std::atoi(text.c_str() + 6);
}

// The earlier lines above the window when the program starts: those of
// the buffer's rows above it.
struct Above {
  int first = 1;  // the line on the buffer's top row
  int last = 0;   // the line on the row above the window; < first: none
};

Above AboveAtStart(const Shape& shape) {
  int cursorRow = std::min(shape.earlier, shape.height - 1);
  int top = std::max(cursorRow, rows - 1) - (rows - 1);
  int first = shape.earlier - cursorRow + 1;
  return {first, first + top - 1};
}

// ---------------------------------------------------------------------------
// The runs
// ---------------------------------------------------------------------------

// 60 entries, keys 0-9, A-Z, a-x: the menu is longer than the window.
std::vector<Entry> LongCatalogue() {
  const std::string keys =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx";
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    std::string number = std::to_string(100 + i).substr(1);
    entries.push_back({keys.substr(i, 1), "entrada " + number, "e" + number + ".txt"});
  }
  return entries;
}

enum class Source {
  served,              // the test server through wget.exe
  servedFailing,       // the same, "2.zvd" answered with 404
  keysFileADirectory,  // a stand-in whose "1.zvd" is a directory
};

const std::string confirm = "Pulsa ENTER para continuar.";
const std::string noMatch = "No hay ninguna entrada con esa tecla.";
const std::string noCatalogue = "No se pudo descargar la lista de entradas.";
const Position bottomLeft{rows - 1, 0};

struct RunCase {
  const char* name;
  Source source;
  // Keys are typed once a step's row shows with the cursor in place; the
  // screens of both builds are compared there.
  std::vector<Step> steps;
  bool menu;      // the run shows the whole menu
  bool download;  // the run downloads entry "x" and says "Listo."
  bool report;    // the run ends with the run-time error report
};

const RunCase runs[] = {
    {"menu longer than the window",
     Source::served,
     {{">", "\r", Position{rows - 1, 2}}, {noMatch, "\r", bottomLeft}},
     true, false, false},
    {"failed catalogue fetch",
     Source::servedFailing,
     {{noCatalogue, "\r", bottomLeft}},
     false, false, false},
    {"download of an entry",
     Source::served,
     {{">", "x\r", Position{rows - 1, 2}}, {confirm, "x\r", bottomLeft}},
     true, true, false},
    {"run-time error report",
     Source::keysFileADirectory,
     {},
     false, false, true},
};

// ---------------------------------------------------------------------------
// The host's record
// ---------------------------------------------------------------------------

struct Record {
  std::string problem;  // "" when whole
  long exitCode = -1;
  int width = 0;
  int height = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  int cursorX = 0, cursorY = 0;
  std::vector<std::string> rows;
};

Record ReadRecord(const fs::path& file) {
  Record record;
  std::string bytes = support::ReadBytes(file);
  if (bytes.empty()) {
    record.problem = "no record at " + file.string();
    return record;
  }
  std::istringstream lines(bytes);
  std::string line;
  int heads = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name == "row") {
      record.rows.push_back(line.size() > 4 ? line.substr(4) : "");
    } else if (name == "exit") {
      heads += static_cast<bool>(words >> record.exitCode);
    } else if (name == "size") {
      heads += static_cast<bool>(words >> record.width >> record.height);
    } else if (name == "window") {
      heads += static_cast<bool>(words >> record.left >> record.top >> record.right >>
                                 record.bottom);
    } else if (name == "cursor") {
      heads += static_cast<bool>(words >> record.cursorX >> record.cursorY);
    }
  }
  if (heads != 4 || static_cast<int>(record.rows.size()) != record.height) {
    record.problem = "a record cut short:\n" + bytes;
  }
  return record;
}

// The record for a failure message: its head, then every row that is not
// blank, by number, the window's marked.
std::string Describe(const Record& record) {
  std::ostringstream out;
  out << "buffer " << record.width << "x" << record.height << ", window rows "
      << record.top << "-" << record.bottom << " columns " << record.left << "-"
      << record.right << ", cursor row " << record.cursorY << " column "
      << record.cursorX << ", exit " << record.exitCode << "\n";
  for (std::size_t row = 0; row < record.rows.size(); ++row) {
    if (record.rows[row].empty()) continue;
    bool inWindow = static_cast<int>(row) >= record.top &&
                    static_cast<int>(row) <= record.bottom;
    out << (inWindow ? " w" : "  ") << row << " |" << record.rows[row] << "\n";
  }
  return out.str();
}

// ---------------------------------------------------------------------------
// Running both builds
// ---------------------------------------------------------------------------

struct Seen {
  std::string failure;  // "" when every wait held
  // The screen at each step's wait, then at the end.
  std::vector<winebed::Outcome> screens = {};
  // Under the host: the console at each step's wait, as the host read it.
  std::vector<Record> consoles = {};
  std::vector<std::string> scrollback = {};
  int exitCode = -1;
};

// The console as the host reads it while the program waits for a key:
// asked for with RECORD.ask, answered in RECORD.now (console_shapes_host.cc).
Record AskHost(support::Terminal& terminal, const fs::path& record) {
  fs::path asked = record;
  asked += ".ask";
  fs::path answer = record;
  answer += ".now";
  std::error_code ignored;
  fs::remove(answer, ignored);
  support::WriteBytes(asked, "");
  if (!support::WaitLooking(terminal, [&] {
        return !fs::exists(asked) && fs::exists(answer);
      })) {
    Record unanswered;
    unanswered.problem = "the host did not answer for the console";
    return unanswered;
  }
  return ReadRecord(answer);
}

// Drives `terminal` through `steps`, taking the screen at each wait and at
// the end; under the host (`record` not null), also the console at each
// wait.
Seen Drive(support::Terminal& terminal, const std::vector<Step>& steps,
           const fs::path* record = nullptr) {
  Seen seen;
  for (const Step& step : steps) {
    Step wait = step;
    wait.keys.clear();
    seen.failure = support::Drive(terminal, wait, nullptr);
    if (!seen.failure.empty()) {
      seen.screens.push_back(winebed::ScreenOf(terminal));
      return seen;
    }
    seen.screens.push_back(winebed::ScreenOf(terminal));
    if (!support::WaitLooking(terminal, [&] { return !terminal.EchoOn(); })) {
      seen.failure = "the program never read keys after \"" + step.row + "\"";
      return seen;
    }
    if (record != nullptr) seen.consoles.push_back(AskHost(terminal, *record));
    terminal.Type(step.keys);
  }
  if (!terminal.WaitForExit(runTimeoutMs)) {
    seen.failure = "the run did not end";
    seen.screens.push_back(winebed::ScreenOf(terminal));
    return seen;
  }
  terminal.Pump(0);
  seen.screens.push_back(winebed::ScreenOf(terminal));
  seen.scrollback = terminal.Scrollback();
  seen.exitCode = terminal.ExitCode();
  return seen;
}

struct Prepared {
  std::unique_ptr<winebed::Stage> stage;
  std::unique_ptr<support::StandInDownloader> standIn;
  std::vector<std::string> environment;
  winebed::Downloader downloader = winebed::Downloader::wgetExe;
};

// The stage of `source` serving `entries`; false when its server fails.
bool Prepare(Source source, const std::vector<Entry>& entries, Prepared* prepared) {
  prepared->stage = std::make_unique<winebed::Stage>();
  prepared->environment = prepared->stage->Environment();
  if (source == Source::keysFileADirectory) {
    prepared->standIn = std::make_unique<support::StandInDownloader>();
    prepared->standIn->ServeKeysFileAsDirectory();
    prepared->standIn->Serve("2.zvd", "");
    prepared->standIn->Serve("3.zvd", "");
    for (const std::string& entry : prepared->standIn->Environment("/usr/bin:/bin")) {
      prepared->environment.push_back(entry);
    }
    prepared->downloader = winebed::Downloader::bridge;
    return true;
  }
  prepared->stage->ServeCatalogue(entries);
  std::vector<std::string> faults;
  if (source == Source::servedFailing) faults = {"--status", "/catalogo/2.zvd=404"};
  return prepared->stage->StartServer(faults);
}

// The native program after a shell that writes `earlier` lines.
Seen RunNative(const Prepared& prepared, int earlier, const std::vector<Step>& steps) {
  support::Options options = winebed::ProgramOptions(
      Build::native,
      {"/bin/sh", "-c",
       "i=1; while [ $i -le " + std::to_string(earlier) +
           " ]; do printf 'antes %d\\r\\n' $i; i=$((i+1)); done; exec \"$0\"",
       winebed::ProgramPath(Build::native)},
      prepared.stage->Work(Build::native).string(), prepared.environment,
      prepared.downloader);
  options.rows = rows;
  options.columns = columns;
  support::Terminal terminal(options);
  if (!terminal.Started()) return {terminal.StartError()};
  return Drive(terminal, steps);
}

// catalogo.exe under the host, in a console of `shape`; its record in
// `record`.
Seen RunWindows(const Prepared& prepared, const Shape& shape, const fs::path& record,
                const std::vector<Step>& steps) {
  support::Options options = winebed::ProgramOptions(
      Build::windows,
      {host.string(), winebed::WindowsPath(record), shape.bufferRows,
       std::to_string(shape.earlier),
       winebed::WindowsPath(winebed::ProgramPath(Build::windows))},
      prepared.stage->Work(Build::windows).string(), prepared.environment,
      prepared.downloader);
  options.rows = rows;
  options.columns = columns;
  support::Terminal terminal(options);
  if (!terminal.Started()) return {terminal.StartError()};
  return Drive(terminal, steps, &record);
}

// The rows of `lines` that are menu lines, in order.
std::vector<std::string> MenuLinesIn(std::vector<std::string> lines) {
  std::erase_if(lines, [](const std::string& line) {
    return line.find(" para descargar ") == std::string::npos;
  });
  return lines;
}

std::vector<std::string> ScreenRows(const winebed::Outcome& screen) {
  std::vector<std::string> shown;
  for (int row = 0; row < static_cast<int>(screen.cells.size()); ++row) {
    shown.push_back(winebed::RowText(screen, row));
  }
  return shown;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += "  " + std::to_string(i) + " |" + lines[i] + "\n";
  }
  return text;
}

// "" when `found` is `expected`, else the first line where they part, and
// how many lines each has.
std::string CompareLines(const std::vector<std::string>& found,
                         const std::vector<std::string>& expected) {
  if (found == expected) return "";
  std::ostringstream out;
  out << found.size() << " lines found, " << expected.size() << " expected";
  std::size_t i = 0;
  while (i < found.size() && i < expected.size() && found[i] == expected[i]) ++i;
  out << "; line " << i << ": expected \""
      << (i < expected.size() ? expected[i] : "(none)") << "\", found \""
      << (i < found.size() ? found[i] : "(none)") << "\"\n";
  return out.str();
}

// The cells of `terminal` not in the default colours and attributes, the
// first few; "" when there are none.
std::string ColouredCells(const support::Terminal& terminal) {
  std::ostringstream out;
  int count = 0;
  for (int row = 0; row < terminal.Rows(); ++row) {
    for (int column = 0; column < terminal.Columns(); ++column) {
      support::Cell cell = terminal.CellAt(row, column);
      if (cell.foreground == support::defaultColor &&
          cell.background == support::defaultColor && !cell.bold && !cell.underline &&
          !cell.reverse) {
        continue;
      }
      if (++count <= 5) {
        out << "cell " << row << "," << column << " \"" << cell.text << "\": fg "
            << cell.foreground << " bg " << cell.background
            << (cell.bold ? " bold" : "") << (cell.underline ? " underline" : "")
            << (cell.reverse ? " reverse" : "") << "\n";
      }
    }
  }
  if (count > 5) out << "... " << count << " cells in all\n";
  return out.str();
}

// The earlier lines among `lines` (buffer rows from the top, or the
// terminal's scrollback), checked: consecutive lines on consecutive rows
// (from the top row when `fromTop`), from `above.first` on (or a later one
// when `mayDrop`), through `above.last` at least. "" when they are, else
// what is wrong.
std::string CheckEarlier(const std::vector<std::string>& lines, const Above& above,
                         bool mayDrop, bool fromTop) {
  std::ostringstream out;
  int previousRow = -1;
  int previous = 0;
  for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
    const std::string& text = lines[static_cast<std::size_t>(row)];
    int number = EarlierNumber(text);
    if (number == 0) continue;
    if (previousRow < 0) {
      if (fromTop && row != 0) {
        out << "the first earlier line, \"" << text << "\", is on row " << row
            << ", not on the top row\n";
      }
      if (number < above.first || (!mayDrop && number != above.first)) {
        out << "the first earlier line kept is \"" << text << "\" on row " << row
            << "; expected \"" << Earlier(above.first) << "\""
            << (mayDrop ? " or a later one" : "") << "\n";
      }
    } else if (row != previousRow + 1 || number != previous + 1) {
      out << "row " << row << " holds \"" << text << "\"; expected \""
          << Earlier(previous + 1) << "\" on row " << previousRow + 1 << ", below \""
          << Earlier(previous) << "\" on row " << previousRow << "\n";
      return out.str();
    }
    previousRow = row;
    previous = number;
  }
  if (above.last >= above.first && previous < above.last) {
    out << "the earlier lines end at \"" << (previous > 0 ? Earlier(previous) : "(none)")
        << "\"; every line through \"" << Earlier(above.last)
        << "\" was above the window before the run\n";
  }
  return out.str();
}

// Where the console's window in `record` differs from what the native
// program's terminal shows in `screen`: each row's text (a report's
// addresses masked, as on the screens), and the cursor; "" when alike.
std::string WindowAgainstScreen(const Record& record, const winebed::Outcome& screen,
                                bool report) {
  if (!record.problem.empty()) return record.problem;
  std::ostringstream amiss;
  if (record.bottom - record.top + 1 != rows || record.top < 0 ||
      record.bottom >= record.height) {
    amiss << "the window, rows " << record.top << " to " << record.bottom
          << ", is not " << rows << " rows of the buffer\n";
    return amiss.str();
  }
  for (int row = 0; row < rows; ++row) {
    std::string expected = winebed::RowText(screen, row);
    std::string found = record.rows[static_cast<std::size_t>(record.top + row)];
    if (report) {
      for (std::size_t at = found.find('$'); at != std::string::npos;
           at = found.find('$', at + 1)) {
        for (std::size_t d = at + 1;
             d < found.size() && d <= at + 8 &&
             std::isxdigit(static_cast<unsigned char>(found[d])) &&
             !std::islower(static_cast<unsigned char>(found[d]));
             ++d) {
          found[d] = '#';
        }
      }
    }
    if (found != expected) {
      amiss << "buffer row " << record.top + row << " (the window's row " << row
            << "): expected \"" << expected << "\", found \"" << found << "\"\n";
    }
  }
  if (record.cursorY - record.top != screen.cursor.row ||
      record.cursorX != screen.cursor.column) {
    amiss << "the cursor is at the window's row " << record.cursorY - record.top
          << " column " << record.cursorX << "; expected row " << screen.cursor.row
          << " column " << screen.cursor.column << "\n";
  }
  return amiss.str();
}

// ---------------------------------------------------------------------------
// The matrix: each shape, each run
// ---------------------------------------------------------------------------

TEST(WineConsoleShapes, TheWindowShowsWhatTheNativeScreenShowsAndTheBufferKeepsItsRows) {
  SKIP_UNLESS_PRESENT(Missing());
  const std::vector<Entry> catalogue = LongCatalogue();
  std::vector<std::string> menu;
  for (const Entry& entry : catalogue) menu.push_back(support::MenuLine(entry));

  for (const Shape& shape : shapes) {
    for (const RunCase& run : runs) {
      SCOPED_TRACE(std::string(shape.name) + ", " + run.name);
      Prepared prepared;
      ASSERT_TRUE(Prepare(run.source, catalogue, &prepared));
      const fs::path recordFile = prepared.stage->Directory() / "console-record";

      Seen native = RunNative(prepared, shape.earlier, run.steps);
      ASSERT_EQ(native.failure, "")
          << (native.screens.empty() ? "" : native.screens.back().description);
      Seen windows = RunWindows(prepared, shape, recordFile, run.steps);
      ASSERT_EQ(windows.failure, "")
          << (windows.screens.empty() ? "" : windows.screens.back().description);
      ASSERT_EQ(windows.exitCode, 0) << "the host failed";
      Record record = ReadRecord(recordFile);
      ASSERT_EQ(record.problem, "");
      const std::string recorded = "the console after the run:\n" + Describe(record);

      // At each wait the console's window, as the host read it, holds what
      // the native program's terminal shows.
      ASSERT_EQ(native.screens.size(), windows.screens.size());
      ASSERT_EQ(windows.consoles.size(), run.steps.size());
      if (run.report) {
        for (winebed::Outcome& screen : native.screens) winebed::MaskReportAddresses(&screen);
      }
      for (std::size_t i = 0; i < run.steps.size(); ++i) {
        SCOPED_TRACE("at the wait for \"" + run.steps[i].row + "\"");
        EXPECT_EQ(WindowAgainstScreen(windows.consoles[i], native.screens[i], run.report), "")
            << "the console at the wait:\n" << Describe(windows.consoles[i]);
      }

      // What the terminal shows, at each wait and at the end, where the
      // buffer is the window. Under Wine a terminal shows a buffer taller
      // than the window unfaithfully (rows of it shifted or overwritten
      // while the console's own cells are right), so for those the
      // console itself is what is compared, above and below.
      const bool terminalIsWindow = shape.height == rows;
      for (std::size_t i = 0; terminalIsWindow && i < native.screens.size(); ++i) {
        SCOPED_TRACE(i < run.steps.size() ? "at the wait for \"" + run.steps[i].row + "\""
                                          : std::string("at the end"));
        if (run.report) {
          winebed::MaskReportAddresses(&native.screens[i]);
          winebed::MaskReportAddresses(&windows.screens[i]);
        }
        winebed::Outcome& a = native.screens[i];
        winebed::Outcome& b = windows.screens[i];
        // The exit codes are compared below, the host's aside.
        a.exitCode = b.exitCode = -1;
        std::string differences = winebed::Differences(a, b);
        EXPECT_TRUE(differences.empty()) << "native vs windows:\n" << differences;
      }
      EXPECT_EQ(record.exitCode, native.exitCode) << recorded;

      // The console's shape: the buffer as made, the window as tall and
      // wide as the terminal.
      EXPECT_EQ(record.width, columns) << recorded;
      EXPECT_EQ(record.height, shape.height) << recorded;
      EXPECT_EQ(record.left, 0) << recorded;
      EXPECT_EQ(record.right, columns - 1) << recorded;
      EXPECT_EQ(record.bottom - record.top + 1, rows) << recorded;
      const winebed::Outcome& last = native.screens.back();
      if (record.bottom - record.top + 1 != rows || record.top < 0 ||
          record.bottom >= record.height) {
        continue;
      }

      // The window holds what the native screen shows at the end, the
      // cursor where the native one is, and nothing is below the window.
      std::ostringstream rowsAmiss;
      rowsAmiss << WindowAgainstScreen(record, last, run.report);
      for (int row = record.bottom + 1; row < record.height; ++row) {
        const std::string& found = record.rows[static_cast<std::size_t>(row)];
        if (!found.empty()) {
          rowsAmiss << "buffer row " << row << ", below the window, holds \"" << found
                    << "\"\n";
        }
      }
      EXPECT_EQ(rowsAmiss.str(), "") << recorded;
      EXPECT_TRUE(record.cursorY >= record.top && record.cursorY <= record.bottom)
          << "the cursor is outside the window\n" << recorded;

      // The earlier lines.
      const Above above = AboveAtStart(shape);
      const bool tallAsTheWindow = shape.height == rows;
      if (tallAsTheWindow) {
        // Those that scrolled off before the run are in the terminal's
        // scrollback.
        EXPECT_EQ(CheckEarlier(windows.scrollback, {1, shape.earlier - rows + 1}, false,
                               false),
                  "")
            << "the terminal's scrollback:\n" << Lines(windows.scrollback);
      } else {
        EXPECT_EQ(CheckEarlier(record.rows, above, shape.height <= shape.earlier, true), "")
            << recorded;
      }

      // The menu's rows: each once, in order, those off the window above
      // it, and right below the earlier lines.
      if (run.menu) {
        std::vector<std::string> kept;
        if (tallAsTheWindow) {
          kept = windows.scrollback;
          for (const std::string& row : ScreenRows(windows.screens.back())) {
            kept.push_back(row);
          }
        } else {
          kept = record.rows;
        }
        EXPECT_EQ(CompareLines(MenuLinesIn(kept), menu), "")
            << "the menu's rows, " << (tallAsTheWindow ? "the terminal's scrollback and screen:\n" + Lines(kept)
                                : recorded);
        if (!tallAsTheWindow) {
          auto first = std::find(record.rows.begin(), record.rows.end(), menu.front());
          if (first != record.rows.end() && first != record.rows.begin()) {
            EXPECT_GT(EarlierNumber(*(first - 1)), 0)
                << "the row above the menu's first, row " << first - record.rows.begin() - 1
                << ", holds \"" << *(first - 1) << "\", not an earlier line\n"
                << recorded;
          }
        }
      }

      // "Listo.": whole, once, below the confirmation and the typed line.
      if (run.download) {
        int confirmRow = -1;
        int doneRow = -1;
        for (int row = 0; row < record.height; ++row) {
          const std::string& text = record.rows[static_cast<std::size_t>(row)];
          if (text == confirm) confirmRow = row;
          if (text.find("isto.") != std::string::npos || text == "L") {
            EXPECT_EQ(doneRow, -1) << "a second row of \"Listo.\", row " << row << "\n"
                                   << recorded;
            EXPECT_EQ(text, "Listo.") << "row " << row << "\n" << recorded;
            doneRow = row;
          }
        }
        EXPECT_GE(confirmRow, 0) << "no row \"" << confirm << "\"\n" << recorded;
        EXPECT_EQ(doneRow, confirmRow + 2)
            << "\"Listo.\" is not two rows below \"" << confirm << "\" (row "
            << confirmRow << ")\n" << recorded;
        if (confirmRow >= 0 && confirmRow + 1 < record.height) {
          EXPECT_EQ(record.rows[static_cast<std::size_t>(confirmRow + 1)], "x")
              << "row " << confirmRow + 1 << "\n" << recorded;
        }
        EXPECT_TRUE(doneRow >= record.top && doneRow <= record.bottom)
            << "\"Listo.\" is outside the window\n" << recorded;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The terminal's scrollback
// ---------------------------------------------------------------------------

// catalogo.exe run as a user runs it, in a console of Wine's own as tall
// as the terminal: every row of a 60-entry menu reaches the terminal's
// scrollback or stays on its screen, in order, once each, as the native
// build leaves them (tests/screen/scrollback_test.cc).
TEST(WineConsoleShapes, EveryMenuRowReachesTheTerminalsScrollbackOnce) {
  SKIP_UNLESS_PRESENT(Missing());
  const std::vector<Entry> catalogue = LongCatalogue();
  winebed::Stage stage;
  stage.ServeCatalogue(catalogue);
  ASSERT_TRUE(stage.StartServer());
  support::Options options = winebed::ProgramOptions(
      Build::windows, {winebed::ProgramPath(Build::windows)},
      stage.Work(Build::windows).string(), stage.Environment());
  options.rows = rows;
  options.columns = columns;
  support::Terminal terminal(options);
  ASSERT_TRUE(terminal.Started()) << terminal.StartError();
  ASSERT_EQ(support::Drive(terminal, {">", "", Position{rows - 1, 2}}, nullptr), "")
      << terminal.Describe();

  std::vector<std::string> kept = terminal.Scrollback();
  for (int row = 0; row < rows; ++row) kept.push_back(terminal.Row(row));
  std::vector<std::string> menu;
  for (const Entry& entry : catalogue) menu.push_back(support::MenuLine(entry));
  EXPECT_EQ(CompareLines(MenuLinesIn(kept), menu), "")
      << "the menu's rows, the terminal's scrollback and screen:\n" << Lines(kept);
}

// ---------------------------------------------------------------------------
// Names that hold terminal controls
// ---------------------------------------------------------------------------

// An entry's name with a title string, an erase of the screen, a colour, a
// C1 CSI byte and the switch to the alternate screen. A console cell holds
// a byte, not a control: each shows as its glyph, and the terminal's
// title, colours, screen and main screen stay as they were, on both
// builds.
TEST(WineConsoleShapes, ControlBytesInANameShowAsGlyphs) {
  SKIP_UNLESS_PRESENT(Missing());
  const std::string hostileName =
      "a\x1b]0;titulo-hostil\x07" "b\x1b[2Jc\x1b[31md\x9b" "e\x1b[?1049hf";
  const std::vector<Entry> catalogue = {
      {"1", "primero", "primero.txt"},
      {"2", hostileName, "hostil.txt"},
      {"3", "tercero", "tercero.txt"},
  };
  std::string shownName;
  // BEL is the console writer's silent bell: it takes no cell, and
  // rings nothing.
  for (unsigned char byte : hostileName) {
    if (byte != '\a') platform::AppendUtf8(shownName, platform::CodePointOfCell(byte));
  }
  const std::vector<std::string> screen = {
      "1 para descargar primero", "2 para descargar " + shownName,
      "3 para descargar tercero", "", ">"};

  winebed::Stage stage;
  stage.ServeCatalogue(catalogue);
  ASSERT_TRUE(stage.StartServer());
  const Step atPrompt{">", "", support::Prompt(catalogue.size())};
  winebed::Outcome shown[2];
  for (Build build : {Build::native, Build::windows}) {
    SCOPED_TRACE(winebed::BuildName(build));
    support::Options options = winebed::ProgramOptions(
        build, {winebed::ProgramPath(build)}, stage.Work(build).string(),
        stage.Environment());
    options.rows = rows;
    options.columns = columns;
    support::Terminal terminal(options);
    ASSERT_TRUE(terminal.Started()) << terminal.StartError();
    ASSERT_EQ(support::Drive(terminal, atPrompt, nullptr), "")
        << terminal.Describe();
    winebed::Outcome& outcome = shown[build == Build::native ? 0 : 1];
    outcome = winebed::ScreenOf(terminal);
    for (int row = 0; row < rows; ++row) {
      std::size_t i = static_cast<std::size_t>(row);
      EXPECT_EQ(terminal.Row(row), i < screen.size() ? screen[i] : "")
          << "row " << row << "\n" << terminal.Describe();
    }
    EXPECT_EQ(ColouredCells(terminal), "") << terminal.Describe();
    EXPECT_EQ(terminal.Title().find("titulo-hostil"), std::string::npos)
        << "the terminal's title became \"" << terminal.Title() << "\"";
    EXPECT_FALSE(terminal.AlternateScreen()) << "the terminal shows its alternate screen";
    EXPECT_EQ(terminal.UnrecognisedSequences(), 0);
  }
  std::string differences = winebed::Differences(shown[0], shown[1]);
  EXPECT_TRUE(differences.empty()) << "native vs windows:\n" << differences;
}

}  // namespace

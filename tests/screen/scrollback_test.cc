// The program's menu and the terminal's scrollback: the rows that scroll
// off the top of the console reach the scrollback, in order and once each,
// and the screen is what it was without a scrollback. The program runs in
// an 80x25 terminal, with a stand-in downloader that writes nothing, after
// a shell that writes a few lines first: what the terminal showed when the
// program cleared the console.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/support/stand_in_downloader.h"
#include "tests/support/terminal.h"

namespace {

const std::string catalogo = CATALOGO_PATH;

constexpr int rows = 25;
constexpr int columns = 80;

// What the shell writes before it starts the program.
const std::vector<std::string> before = {"antes 1", "antes 2", "antes 3"};

// What the clear at the start moves to the scrollback: the screen the
// shell left, its blank rows too.
std::vector<std::string> ClearedScreen() {
  std::vector<std::string> screen = before;
  screen.resize(rows, "");
  return screen;
}

// Entry i: a key of its own, a name of `nameLength` bytes (at least 10),
// and a path.
std::string KeyOf(int i) { return std::string(1, static_cast<char>('!' + i)); }

std::string NameOf(int i, int nameLength) {
  std::string name = "entrada " + std::to_string(100 + i).substr(1) + " ";
  name.resize(static_cast<std::size_t>(nameLength), '-');
  return name;
}

std::string MenuLine(int i, int nameLength) {
  return KeyOf(i) + " para descargar " + NameOf(i, nameLength);
}

// The rows the menu fills on the console, its lines cut at the right edge,
// then the empty row and the prompt's.
std::vector<std::string> MenuRows(int entries, int nameLength) {
  std::vector<std::string> menuRows;
  for (int i = 0; i < entries; ++i) {
    std::string line = MenuLine(i, nameLength);
    for (std::size_t at = 0; at < line.size(); at += columns) {
      menuRows.push_back(line.substr(at, columns));
    }
  }
  menuRows.push_back("");
  menuRows.push_back(">");
  return menuRows;
}

class Scrollback : public ::testing::Test {
 protected:
  // Serves `entries` entries and starts the program after the shell's
  // lines.
  void Start(int entries, int nameLength = 20) {
    ASSERT_TRUE(directory_.Made());
    std::string keys;
    std::string names;
    std::string paths;
    for (int i = 0; i < entries; ++i) {
      keys += KeyOf(i) + "\r\n";
      names += NameOf(i, nameLength) + "\r\n";
      paths += "e" + std::to_string(i) + ".bin\r\n";
      downloader_.Serve("e" + std::to_string(i) + ".bin", "item\r\n");
    }
    downloader_.Serve("1.zvd", keys);
    downloader_.Serve("2.zvd", names);
    downloader_.Serve("3.zvd", paths);

    support::Options options;
    std::string shell = "printf '%s\\r\\n'";
    for (const std::string& line : before) shell += " '" + line + "'";
    options.argv = {"/bin/sh", "-c", shell + "; exec \"$0\"", catalogo};
    options.rows = rows;
    options.columns = columns;
    options.workingDirectory = directory_.Path().string();
    options.environment = downloader_.Environment();
    terminal_ = std::make_unique<support::Terminal>(options);
    ASSERT_TRUE(terminal_->Started()) << terminal_->StartError();
  }

  // Waits until the prompt shows on row `row` with the cursor behind it.
  bool WaitForPrompt(int row) {
    return terminal_->WaitFor([&] {
      return terminal_->Row(row) == ">" &&
             terminal_->Cursor() == support::Position{row, 2};
    });
  }

  std::vector<std::string> ScreenRows() {
    std::vector<std::string> shown;
    for (int row = 0; row < terminal_->Rows(); ++row) {
      shown.push_back(terminal_->Row(row));
    }
    return shown;
  }

  // The menu's lines that the scrollback holds, then those the screen
  // shows, in order.
  std::vector<std::string> MenuLinesKept() {
    std::vector<std::string> kept = terminal_->Scrollback();
    for (const std::string& row : ScreenRows()) kept.push_back(row);
    std::erase_if(kept, [](const std::string& line) {
      return line.find(" para descargar ") == std::string::npos;
    });
    return kept;
  }

  std::string Scrolled() {
    std::string text;
    for (const std::string& line : terminal_->Scrollback()) {
      text += "  |" + line + "\n";
    }
    return "scrollback:\n" + text + terminal_->Describe();
  }

  support::ScratchDirectory directory_;
  support::StandInDownloader downloader_;
  std::unique_ptr<support::Terminal> terminal_;
};

// Menus longer and shorter than the window, with names that fit a row and
// names that wrap over three: the scrollback holds what the clear moved
// there, then the menu's rows that scrolled off, each once; the screen
// shows the rest of the menu and the prompt.
TEST_F(Scrollback, HoldsTheMenuRowsThatScrolledOff) {
  struct Case {
    const char* name;
    int entries;
    int nameLength;
    int scrolledOff;  // of the menu's rows
  };
  const Case cases[] = {
      {"60 entries: entries 0 to 36 scroll off", 60, 20, 37},
      {"20 entries: nothing scrolls off", 20, 20, 0},
      {"23 entries fill the window without scrolling", 23, 20, 0},
      {"20 entries of three rows each", 20, 150, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> menuRows = MenuRows(c.entries, c.nameLength);
    ASSERT_NO_FATAL_FAILURE(Start(c.entries, c.nameLength));
    ASSERT_TRUE(WaitForPrompt(
        std::min(rows, static_cast<int>(menuRows.size())) - 1))
        << Scrolled();

    std::vector<std::string> scrollback = ClearedScreen();
    scrollback.insert(scrollback.end(), menuRows.begin(),
                      menuRows.begin() + c.scrolledOff);
    EXPECT_EQ(terminal_->Scrollback(), scrollback) << Scrolled();

    std::vector<std::string> screen(menuRows.begin() + c.scrolledOff,
                                    menuRows.end());
    screen.resize(rows, "");
    EXPECT_EQ(ScreenRows(), screen) << Scrolled();
    terminal_.reset();
  }
}

// The terminal resized to `rows`, and the program's paint for it taken:
// libvterm moves its own rows at once, so the prompt's row alone does not
// tell that the program has seen the new size. A terminal resized again
// before the program looks is another case (a drag of its edge), which
// this test does not make.
void ResizeAndWaitForThePaint(support::Terminal& terminal, int rows, int columns) {
  std::uint64_t before = terminal.BytesReceived();
  terminal.Resize(rows, columns);
  EXPECT_TRUE(support::WaitLooking(terminal, [&] {
    return terminal.BytesReceived() > before;
  })) << "the program painted nothing for a terminal of " << rows << " rows";
}

// Each entry of the menu is once in the scrollback or on the screen, in
// order, after the terminal is made shorter and taller again at the
// prompt, and after the lines of a choice scroll a shorter terminal.
TEST_F(Scrollback, AResizeDoesNotRepeatTheMenuRows) {
  constexpr int entries = 60;
  ASSERT_NO_FATAL_FAILURE(Start(entries));
  ASSERT_TRUE(WaitForPrompt(rows - 1)) << Scrolled();
  std::vector<std::string> menu;
  for (int i = 0; i < entries; ++i) menu.push_back(MenuLine(i, 20));
  ASSERT_EQ(MenuLinesKept(), menu) << Scrolled();

  ResizeAndWaitForThePaint(*terminal_, 20, columns);
  ASSERT_TRUE(WaitForPrompt(19)) << Scrolled();
  EXPECT_EQ(MenuLinesKept(), menu) << Scrolled();

  ResizeAndWaitForThePaint(*terminal_, rows, columns);
  ASSERT_TRUE(WaitForPrompt(rows - 1)) << Scrolled();
  EXPECT_EQ(MenuLinesKept(), menu) << Scrolled();

  ResizeAndWaitForThePaint(*terminal_, 18, columns);
  ASSERT_TRUE(WaitForPrompt(17)) << Scrolled();
  terminal_->Type(KeyOf(59) + "\r");
  ASSERT_TRUE(terminal_->WaitForText("Pulsa ENTER para continuar."))
      << Scrolled();
  EXPECT_EQ(MenuLinesKept(), menu) << Scrolled();
}

// Every resize at the prompt is painted, however soon after the last
// paint it comes: a resize noted after the reader has looked at its notes
// but before it waits for a key once waited for the next key. One resize
// in some dozens hit that gap on a busy machine, so many are made.
TEST_F(Scrollback, EveryResizeAtThePromptIsPainted) {
  ASSERT_NO_FATAL_FAILURE(Start(60));
  ASSERT_TRUE(WaitForPrompt(rows - 1)) << Scrolled();
  for (int i = 0; i < 60 && !HasFailure(); ++i) {
    SCOPED_TRACE(i);
    ResizeAndWaitForThePaint(*terminal_, i % 2 == 0 ? 20 : rows, columns);
  }
}

}  // namespace

// Catalogue names that hold terminal controls: a console cell holds a
// byte, not a control, so each byte of such a name shows as its glyph and
// none reaches the terminal as part of a sequence. The terminal's title,
// colours, screen and main screen stay as they were. (The Windows build's
// twin: tests/wine/console_shapes_test.cc.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/glyphs.h"
#include "platform/utf8.h"
#include "tests/support/scratch.h"
#include "tests/support/stand_in_downloader.h"
#include "tests/support/terminal.h"

namespace {

const std::string catalogo = CATALOGO_PATH;

constexpr int rows = 12;
constexpr int columns = 80;

TEST(ControlBytesInNames, ShowAsGlyphsAndLeaveTheTerminalAsItWas) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"title string", "a\x1b]0;titulo-hostil\x07" "b"},
      {"erase of the screen", "a\x1b[2Jb"},
      {"colour", "a\x1b[31mb"},
      {"C1 CSI byte", "a\x9b" "31mb"},
      {"alternate screen", "a\x1b[?1049hb"},
      {"all of them", "a\x1b]0;titulo-hostil\x07" "b\x1b[2Jc\x1b[31md\x9b" "e\x1b[?1049hf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::ScratchDirectory directory;
    ASSERT_TRUE(directory.Made());
    support::StandInDownloader downloader;
    downloader.Serve("1.zvd", "1\r\n2\r\n3\r\n");
    downloader.Serve("2.zvd", "primero\r\n" + c.bytes + "\r\ntercero\r\n");
    downloader.Serve("3.zvd", "a.txt\r\nb.txt\r\nc.txt\r\n");
    std::string shown;
    // BEL is the console writer's silent bell: it takes no cell, and
    // rings nothing.
    for (unsigned char byte : c.bytes) {
      if (byte != '\a') platform::AppendUtf8(shown, platform::CodePointOfCell(byte));
    }
    const std::vector<std::string> screen = {"1 para descargar primero",
                                             "2 para descargar " + shown,
                                             "3 para descargar tercero", "", ">"};

    support::Options options;
    options.argv = {catalogo};
    options.rows = rows;
    options.columns = columns;
    options.workingDirectory = directory.Path().string();
    options.environment = downloader.Environment();
    support::Terminal terminal(options);
    ASSERT_TRUE(terminal.Started()) << terminal.StartError();
    ASSERT_TRUE(terminal.WaitFor([&] {
      return terminal.Row(4) == ">" && terminal.Cursor() == support::Position{4, 2};
    })) << terminal.Describe();

    int coloured = 0;
    std::string firstColoured;
    for (int row = 0; row < rows; ++row) {
      std::size_t i = static_cast<std::size_t>(row);
      EXPECT_EQ(terminal.Row(row), i < screen.size() ? screen[i] : "")
          << "row " << row << "\n" << terminal.Describe();
      for (int column = 0; column < columns; ++column) {
        support::Cell cell = terminal.CellAt(row, column);
        if (cell.foreground != support::defaultColor ||
            cell.background != support::defaultColor || cell.bold || cell.underline ||
            cell.reverse) {
          ++coloured;
          if (firstColoured.empty()) {
            firstColoured = "cell " + std::to_string(row) + "," + std::to_string(column) +
                            " \"" + cell.text + "\": fg " + std::to_string(cell.foreground) +
                            " bg " + std::to_string(cell.background);
          }
        }
      }
    }
    EXPECT_EQ(coloured, 0) << "cells not in the default colours and attributes, the "
                              "first: " << firstColoured;
    EXPECT_EQ(terminal.Title(), "");
    EXPECT_FALSE(terminal.AlternateScreen()) << "the terminal shows its alternate screen";
    EXPECT_EQ(terminal.UnrecognisedSequences(), 0);
    EXPECT_EQ(terminal.Bells(), 0);
  }
}

}  // namespace

// The console window writer against its reference: each case runs the
// same writes, clears and shows through textio's writer on one console in
// memory (fake::console) and through support::LineFeedByteWriter, which
// writes one cell per console call and scrolls with one line feed of the
// console's own per line, on another that started identical. After every
// ShowConsoleOutput the two consoles must hold the same cells, in the
// whole screen buffer and in the rows the buffer dropped off its top, and
// the same cursor; and the writer's console its output code page as found.
#include "textio/window_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/byte_writer.h"
#include "tests/support/console_model.h"
#include "tests/unit/editor/fake_console.h"
#include "textio/console_start.h"
#include "textio/text_stream.h"

namespace {

using platform::Coord;
using platform::SmallRect;
using support::ConsoleModel;

// ---------------------------------------------------------------------------
// Cases
// ---------------------------------------------------------------------------

enum class Op {
  text,     // WriteText of `bytes` to ConsoleOutput, in pieces of 255
  push,     // PushStream(ConsoleOutput)
  line,     // WriteLine(ConsoleOutput)
  put,      // PutByte of each byte of `bytes`, as the line editor echoes;
            // the byte writer takes them as one write
  clear,    // ClearScreen()
  show,     // ShowConsoleOutput(), then the consoles are compared
  cursor,   // something else puts the console cursor at (x, y)
  resize,   // something else resizes the buffer to x by y
};

struct Step {
  Op op;
  std::string bytes;
  int x = 0;
  int y = 0;
};

Step Text(std::string bytes) { return {Op::text, std::move(bytes)}; }
Step Push() { return {Op::push, ""}; }
Step Line() { return {Op::line, ""}; }
Step Put(std::string bytes) { return {Op::put, std::move(bytes)}; }
Step Clear() { return {Op::clear, ""}; }
Step Show() { return {Op::show, ""}; }
Step MoveCursor(int x, int y) { return {Op::cursor, "", x, y}; }
Step Resize(int columns, int rows) { return {Op::resize, "", columns, rows}; }

enum class Contents { blank, pattern, random };

struct Case {
  std::string name;
  int columns = 20;  // the buffer
  int rows = 6;
  SmallRect window{0, 0, 19, 5};
  std::uint16_t attributes = 7;
  std::uint32_t page = support::oemPage;  // the output page found
  Coord cursor{0, 0};  // where something else left the cursor
  Contents contents = Contents::pattern;
  std::uint64_t seed = 1;  // for random contents
  std::vector<Step> steps;
};

SmallRect WholeBuffer(int columns, int rows) {
  return SmallRect{0, 0, static_cast<std::int16_t>(columns - 1),
                   static_cast<std::int16_t>(rows - 1)};
}

std::string Escaped(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    char piece[8];
    switch (byte) {
      case '\a': text += "\\a"; break;
      case '\b': text += "\\b"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\\': text += "\\\\"; break;
      default:
        if (byte >= 32 && byte < 127) {
          text += c;
        } else {
          std::snprintf(piece, sizeof piece, "\\x%02x", byte);
          text += piece;
        }
    }
  }
  return text;
}

std::string Describe(const Case& c) {
  std::string text = c.name + " (seed " + std::to_string(c.seed) + "): buffer " +
                     std::to_string(c.columns) + "x" + std::to_string(c.rows) +
                     ", window (" + std::to_string(c.window.Left) + "," +
                     std::to_string(c.window.Top) + ")-(" +
                     std::to_string(c.window.Right) + "," +
                     std::to_string(c.window.Bottom) + "), attributes " +
                     std::to_string(c.attributes) + ", page " +
                     std::to_string(c.page) + ", cursor (" +
                     std::to_string(c.cursor.X) + "," + std::to_string(c.cursor.Y) +
                     ")\n";
  static const char* const names[] = {"text",  "push", "line",   "put",
                                      "clear", "show", "cursor", "resize"};
  constexpr std::size_t stepsShown = 60;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    if (i == stepsShown) {
      text += "  (and " + std::to_string(c.steps.size() - i) + " steps more)\n";
      break;
    }
    const Step& step = c.steps[i];
    text += std::string("  ") + names[static_cast<int>(step.op)];
    if (step.op == Op::text || step.op == Op::put) {
      text += " \"" + Escaped(step.bytes) + "\"";
    }
    if (step.op == Op::cursor || step.op == Op::resize) {
      text += " " + std::to_string(step.x) + " " + std::to_string(step.y);
    }
    text += "\n";
  }
  return text;
}

// ---------------------------------------------------------------------------
// Running a case
// ---------------------------------------------------------------------------

// ConsoleOutput's device for the run of a case: each write-out and push
// gives the held bytes to the reference writer, exactly as the device used
// to receive them, and then to textio's writer.
support::LineFeedByteWriter* reference = nullptr;

void WriteBoth(TextStream& stream) {
  reference->Write(std::string_view(reinterpret_cast<const char*>(stream.buffer),
                                    stream.bufIndex));
  WriteWindow(stream);
}

const StreamDevice bothWritersDevice{RefillNothing, WriteBoth, WriteBoth,
                                     CloseNothing};

void FillContents(ConsoleModel& console, const Case& c) {
  std::mt19937_64 random(c.seed);
  for (int row = 0; row < console.rows; ++row) {
    for (int column = 0; column < console.columns; ++column) {
      support::ModelCell& cell = console.At(column, row);
      switch (c.contents) {
        case Contents::blank:
          break;
        case Contents::pattern:
          cell.character = static_cast<std::uint8_t>('a' + (column + 3 * row) % 26);
          cell.attribute = static_cast<std::uint16_t>(0x10 * (row % 8) + column % 16);
          break;
        case Contents::random:
          cell.character = static_cast<std::uint8_t>(32 + random() % 224);
          cell.attribute = static_cast<std::uint16_t>(random() % 0x10000);
          cell.codePage = random() % 2 ? support::oemPage : support::ansiPage;
          break;
      }
    }
  }
}

// The console as the case starts: what the two writers find.
ConsoleModel StartingConsole(const Case& c) {
  ConsoleModel console(c.columns, c.rows);
  FillContents(console, c);
  console.SetWindow(c.window);
  console.attributes = c.attributes;
  console.outputPage = c.page;
  console.cursor = c.cursor;
  return console;
}

// A fresh writer over a fresh console: textio's records are process-wide,
// so each case starts them again as a run does.
void StartWriter(const ConsoleModel& start) {
  fake::Reset(start);
  windowWriter = WindowWriter{};
  pendingIoCode = 0;
  BindStandardStreams();
  StartConsole();
}

struct Outcome {
  bool agreed = true;
  int writerCalls = 0;     // console calls textio's writer made
  int referenceCalls = 0;  // and the reference writer
};

// Runs `c`; on the first disagreement, a failure that names the case, its
// steps and the first cell that differs, and the case stops there.
Outcome RunCase(const Case& c) {
  Outcome outcome;
  ConsoleModel start = StartingConsole(c);
  ConsoleModel expected = start;
  StartWriter(start);
  support::LineFeedByteWriter byteWriter(expected);
  reference = &byteWriter;
  EXPECT_EQ(ConsoleOutput.device, &consoleOutputDevice);
  ConsoleOutput.device = &bothWritersDevice;
  int startCalls = fake::console.TotalCalls();

  int shows = 0;
  for (const Step& step : c.steps) {
    if (!outcome.agreed) break;
    switch (step.op) {
      case Op::text:
        for (std::size_t at = 0; at < step.bytes.size(); at += 255) {
          WriteText(ConsoleOutput,
                    MakeText(std::string_view(step.bytes).substr(at, 255)), 0);
        }
        break;
      case Op::push:
        PushStream(ConsoleOutput);
        break;
      case Op::line:
        WriteLine(ConsoleOutput);
        break;
      case Op::put:
        for (char byte : step.bytes) PutByte(static_cast<std::uint8_t>(byte));
        byteWriter.Write(step.bytes);
        break;
      case Op::clear:
        ClearScreen();
        byteWriter.ClearScreen();
        break;
      case Op::show: {
        ShowConsoleOutput();
        ++shows;
        std::string difference = support::FirstDifference(expected, fake::console);
        if (!difference.empty()) {
          ADD_FAILURE() << "after show " << shows << ", expected / actual: "
                        << difference << "\n" << Describe(c);
          outcome.agreed = false;
        }
        if (fake::console.outputPage != c.page ||
            !fake::console.controlHandlers.empty()) {
          ADD_FAILURE() << "after show " << shows << " the output page is "
                        << fake::console.outputPage << ", not " << c.page
                        << ", or a control handler is still registered ("
                        << fake::console.controlHandlers.size() << ")\n"
                        << Describe(c);
          outcome.agreed = false;
        }
        break;
      }
      case Op::cursor: {
        Coord at{static_cast<std::int16_t>(step.x), static_cast<std::int16_t>(step.y)};
        expected.SetConsoleCursorPosition(at);
        fake::console.SetConsoleCursorPosition(at);
        break;
      }
      case Op::resize:
        expected.ResizeBuffer(step.x, step.y);
        fake::console.ResizeBuffer(step.x, step.y);
        break;
    }
  }
  EXPECT_EQ(pendingIoCode, 0) << Describe(c);
  outcome.writerCalls = fake::console.TotalCalls() - startCalls;
  outcome.referenceCalls = expected.TotalCalls();
  return outcome;
}

// ---------------------------------------------------------------------------
// Hand-made cases
// ---------------------------------------------------------------------------

std::string MenuLines(int count, int width) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    std::string line = std::string(1, static_cast<char>('a' + i % 26)) +
                       " Entrada " + std::to_string(i);
    line.resize(static_cast<std::size_t>(std::min<int>(width, 8 + i % 23)), '.');
    text += line + "\r\n";
  }
  return text;
}

Case Named(std::string name, int columns, int rows, SmallRect window,
           Coord cursor, std::vector<Step> steps) {
  Case c;
  c.name = std::move(name);
  c.columns = columns;
  c.rows = rows;
  c.window = window;
  c.cursor = cursor;
  c.steps = std::move(steps);
  return c;
}

std::vector<Case> HandMadeCases() {
  const SmallRect whole = WholeBuffer(20, 6);
  // A window of 10 x 4 in the middle of a buffer of 20 x 10.
  const SmallRect middle{5, 3, 14, 6};
  std::vector<Case> cases = {
      Named("a short text, shown", 20, 6, whole, {0, 0},
            {Text("hola"), Push(), Show()}),
      Named("a show with nothing written", 20, 6, whole, {3, 2}, {Show(), Show()}),
      Named("held bytes are not shown before they are pushed", 20, 6, whole, {0, 0},
            {Text("uno"), Show(), Push(), Show()}),
      Named("a line longer than the window wraps", 20, 6, whole, {0, 0},
            {Text(std::string(47, 'x')), Push(), Show()}),
      Named("bell, backspace at the left edge, CR and LF", 20, 6, whole, {4, 1},
            {Text("ab\a\b\b\b\bc\rd\ne\n\n"), Push(), Show()}),
      Named("backspace after a wrap stays on the new row", 20, 6, whole, {18, 0},
            {Text("xyz\b\bq"), Push(), Show()}),
      Named("bytes above 127 in the ANSI page", 20, 6, whole, {0, 0},
            {Text("Espa\xf1" "a \xe9\xe8\xff\x80"), Line(), Show()}),
      Named("control bytes other than 7, 8, 10 and 13 are cells", 20, 6, whole,
            {0, 0}, {Text(std::string("\x01\t\x1b\x1a\x00z", 6)), Push(), Show()}),
      Named("a menu that scrolls several screenfuls", 20, 6, whole, {0, 0},
            {Clear(), Text(MenuLines(40, 20)), Push(), Show()}),
      Named("two line feeds on the bottom row of a window of three rows", 5, 3,
            WholeBuffer(5, 3), {0, 2}, {Text("\n\n"), Push(), Show()}),
      Named("many bare line feeds scroll without writing", 20, 6, whole, {5, 3},
            {Text("a" + std::string(30, '\n') + "b"), Push(), Show()}),
      Named("a clear in the middle of writing", 20, 6, whole, {0, 0},
            {Text(MenuLines(9, 20)), Push(), Clear(), Text("despues"), Push(),
             Show()}),
      Named("a clear after a show, then lines past the bottom", 20, 6, whole, {2, 2},
            {Text("x"), Push(), Show(), Clear(), Text(MenuLines(8, 20)), Push(),
             Show()}),
      Named("a write longer than the stream's buffer", 20, 6, whole, {0, 0},
            {Text(std::string(300, 'w') + "\r\n" + std::string(200, 'v')), Push(),
             Show()}),
      Named("echo one byte at a time, shown after each", 20, 6, whole, {0, 0},
            {Text("> "), Push(), Show(), Put("a"), Show(), Put("b"), Show(),
             Put("\b \b"), Show(), Put("\r\n"), Show()}),
      Named("echo that scrolls at the bottom row", 20, 6, whole, {0, 5},
            {Put(std::string(45, 'e')), Show(), Put("\r\n"), Show()}),
      Named("a window in the middle of the buffer", 20, 10, middle, {5, 3},
            {Text(MenuLines(12, 20)), Push(), Show()}),
      Named("a window in the middle, cleared and written", 20, 10, middle, {0, 0},
            {Clear(), Text(std::string(25, 'k') + "\r\nfin"), Push(), Show()}),
      Named("cursor above the window", 20, 10, middle, {7, 1},
            {Text("arriba de la ventana y mas"), Push(), Show(), Text("\r\nz"),
             Push(), Show()}),
      Named("cursor below the window", 20, 10, middle, {8, 9},
            {Text("abajo"), Push(), Show()}),
      Named("cursor left of the window", 20, 10, middle, {1, 4},
            {Text("izquierda\b\b de"), Push(), Show()}),
      Named("cursor right of the window", 20, 10, middle, {17, 5},
            {Text("derecha"), Push(), Show()}),
      Named("cursor outside the window on the bottom row, with line feeds", 20, 10,
            middle, {2, 6}, {Text("ab\ncd\r\nef"), Push(), Show()}),
      Named("cursor moved by something else between two shows", 20, 10, middle,
            {5, 3},
            {Text("uno"), Push(), Show(), MoveCursor(0, 9), Text("dos\r\n"), Push(),
             Show(), MoveCursor(16, 4), Text("tres"), Push(), Show(),
             MoveCursor(9, 5), Text("cuatro"), Push(), Show()}),
      Named("a window of one row", 20, 10, SmallRect{3, 4, 12, 4}, {3, 4},
            {Text("una fila que no cabe\r\n" + MenuLines(5, 20)), Push(), Show()}),
      Named("a window of one column", 20, 10, SmallRect{6, 2, 6, 7}, {6, 2},
            {Text("columna\r\nx\b\by"), Push(), Show()}),
      Named("a window of one cell", 20, 10, SmallRect{9, 9, 9, 9}, {9, 9},
            {Text("abc\r\nd"), Push(), Show(), Text("e\n"), Push(), Show()}),
      Named("a whole buffer of one row", 20, 1, WholeBuffer(20, 1), {0, 0},
            {Text(MenuLines(3, 20)), Push(), Show()}),
      Named("a whole buffer of one column", 1, 8, WholeBuffer(1, 8), {0, 0},
            {Text(MenuLines(3, 20)), Push(), Show()}),
      Named("the bottom rows of a tall buffer", 20, 30, SmallRect{0, 24, 19, 29},
            {0, 24}, {Text(MenuLines(20, 20)), Push(), Show()}),
      Named("a menu at the top of a tall buffer moves the window down", 20, 30,
            SmallRect{0, 0, 19, 5}, {0, 0},
            {Clear(), Text(MenuLines(40, 20)), Push(), Show()}),
      Named("a menu past the end of a tall buffer scrolls the buffer", 20, 12,
            SmallRect{0, 4, 19, 9}, {0, 4},
            {Clear(), Text(MenuLines(30, 20)), Push(), Show()}),
      Named("a window already at the end of a full buffer", 20, 12,
            SmallRect{0, 6, 19, 11}, {3, 11},
            {Text(MenuLines(9, 20)), Push(), Show(), Clear(), Text("fin"), Push(),
             Show()}),
      Named("another program's output moved the window between two shows", 20, 30,
            SmallRect{0, 0, 19, 5}, {0, 0},
            {Text("uno\r\n"), Push(), Show(), MoveCursor(0, 17), Text("dos\r\n"),
             Push(), Show(), Clear(), Text(MenuLines(7, 20)), Push(), Show()}),
      Named("the user scrolled back: the window comes back to the cursor", 20, 30,
            SmallRect{0, 20, 19, 25}, {4, 25},
            {Show(), Text("escrito abajo\r\nmas"), Push(), Show()}),
      Named("the top rows of a tall buffer, cursor far below them", 20, 30,
            SmallRect{0, 0, 19, 5}, {4, 28},
            {Text("lejos"), Push(), Show(), Text("\r\nmas"), Push(), Show()}),
  };
  {
    // The writer's cursor goes past the buffer's last row: the console
    // cursor cannot follow it there, and the next write starts where the
    // console cursor stayed.
    Case c = Named("two writes past a buffer made shorter than the window", 5, 3,
                   WholeBuffer(5, 3), {0, 0},
                   {Show(), Resize(5, 1), Text("a\nb"), Push(), Text("c"), Push(),
                    Show()});
    cases.push_back(c);
  }
  {
    Case c = Named("an attribute with bits above the colours", 20, 6, whole,
                   {0, 0}, {Clear(), Text(MenuLines(8, 20)), Push(), Show()});
    c.attributes = 0x8000 | 0x4000 | 0x1E;
    cases.push_back(c);
  }
  {
    Case c = Named("the ANSI page already the console's", 20, 6, whole, {0, 0},
                   {Text("\xe1\xe9\xed\r\n"), Push(), Show()});
    c.page = support::ansiPage;
    cases.push_back(c);
  }
  {
    Case c = Named("a console in the UTF-8 page", 20, 6, whole, {0, 0},
                   {Text("\xe1\xe9\xed\r\n"), Push(), Show()});
    c.page = 65001;
    cases.push_back(c);
  }
  {
    Case c = Named("random contents under a menu", 30, 12, SmallRect{2, 1, 25, 9},
                   {2, 1}, {Text(MenuLines(30, 30)), Push(), Show()});
    c.contents = Contents::random;
    c.seed = 7;
    cases.push_back(c);
  }
  return cases;
}

TEST(WindowWriter, LeavesTheCellsOfTheByteWriterInHandMadeCases) {
  for (const Case& c : HandMadeCases()) {
    SCOPED_TRACE(c.name);
    RunCase(c);
  }
}

// ---------------------------------------------------------------------------
// Generated cases
// ---------------------------------------------------------------------------

class CaseMaker {
 public:
  explicit CaseMaker(std::uint64_t seed) : random_(seed) {}

  int Between(int low, int high) {
    return low + static_cast<int>(random_() % static_cast<std::uint64_t>(high - low + 1));
  }
  bool OneIn(int n) { return Between(1, n) == 1; }

  // Bytes of the kinds the writer treats apart: printable runs, runs longer
  // than a row, 7, 8, 10, 13, CR LF, bytes above 127, and line feeds enough
  // to scroll the window more than twice its height.
  std::string Bytes(int windowHeight, int windowWidth) {
    std::string bytes;
    int pieces = Between(1, 8);
    for (int i = 0; i < pieces; ++i) {
      switch (Between(0, 9)) {
        case 0:
        case 1:
          for (int n = Between(1, 12); n > 0; --n) {
            bytes += static_cast<char>(Between(32, 126));
          }
          break;
        case 2:
          bytes += std::string(static_cast<std::size_t>(Between(windowWidth, 3 * windowWidth + 5)),
                               static_cast<char>(Between('A', 'Z')));
          break;
        case 3:
          bytes += "\r\n";
          break;
        case 4:
          bytes += static_cast<char>("\a\b\n\r"[Between(0, 3)]);
          break;
        case 5:
          bytes += std::string(static_cast<std::size_t>(Between(1, 4)), '\b');
          break;
        case 6:
          for (int n = Between(1, 6); n > 0; --n) {
            bytes += static_cast<char>(Between(128, 255));
          }
          break;
        case 7:
          for (int n = Between(2 * windowHeight + 1, 3 * windowHeight + 4); n > 0; --n) {
            bytes += static_cast<char>(Between('a', 'z'));
            bytes += OneIn(2) ? "\r\n" : "\n";
          }
          break;
        case 8:
          bytes += static_cast<char>(Between(0, 31));
          break;
        case 9:
          bytes += std::string(static_cast<std::size_t>(Between(1, 3)), ' ');
          break;
      }
    }
    return bytes;
  }

  Case Make(std::uint64_t seed, bool resizes) {
    Case c;
    c.seed = seed;
    c.name = resizes ? "generated, with resizes" : "generated";
    bool large = OneIn(10);
    c.columns = large ? Between(60, 120) : Between(1, 24);
    c.rows = large ? Between(20, 60) : Between(1, 16);
    switch (Between(0, 5)) {
      case 0:
      case 1:
        c.window = WholeBuffer(c.columns, c.rows);
        break;
      case 2: {  // one row
        int top = Between(0, c.rows - 1);
        int left = Between(0, c.columns - 1);
        c.window = SmallRect{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                             static_cast<std::int16_t>(Between(left, c.columns - 1)),
                             static_cast<std::int16_t>(top)};
        break;
      }
      case 3: {  // one column
        int top = Between(0, c.rows - 1);
        int left = Between(0, c.columns - 1);
        c.window = SmallRect{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                             static_cast<std::int16_t>(left),
                             static_cast<std::int16_t>(Between(top, c.rows - 1))};
        break;
      }
      default: {
        int left = Between(0, c.columns - 1);
        int top = Between(0, c.rows - 1);
        c.window = SmallRect{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                             static_cast<std::int16_t>(Between(left, c.columns - 1)),
                             static_cast<std::int16_t>(Between(top, c.rows - 1))};
        break;
      }
    }
    c.attributes = OneIn(4) ? static_cast<std::uint16_t>(Between(0, 0xFFFF))
                            : static_cast<std::uint16_t>(Between(0, 0xFF));
    c.page = OneIn(5) ? support::ansiPage : support::oemPage;
    c.contents = static_cast<Contents>(Between(0, 2));
    c.cursor = InsideOrNot(c);

    int height = c.window.Bottom - c.window.Top + 1;
    int width = c.window.Right - c.window.Left + 1;
    int steps = Between(1, 14);
    for (int i = 0; i < steps; ++i) {
      switch (Between(0, 11)) {
        case 0:
        case 1:
        case 2:
          c.steps.push_back(Text(Bytes(height, width)));
          break;
        case 3:
        case 4:
          c.steps.push_back(Push());
          break;
        case 5:
          c.steps.push_back(Line());
          break;
        case 6:
          // The line editor's echo: shown before it waits for the next key.
          c.steps.push_back(Put(Bytes(height, width)));
          c.steps.push_back(Show());
          break;
        case 7:
          c.steps.push_back(Clear());
          break;
        case 8:
        case 9:
          c.steps.push_back(Show());
          break;
        case 10:
          c.steps.push_back(Show());
          c.steps.push_back(MoveCursor(Between(0, c.columns - 1), Between(0, c.rows - 1)));
          break;
        case 11:
          if (resizes) {
            // Rows may go from under the window, columns not: a clear of
            // the byte writer filled each row of a window wider than the
            // buffer on into the next row, outside the window, which the
            // writer does not do.
            c.steps.push_back(Show());
            c.steps.push_back(Resize(Between(c.window.Right + 1, c.columns + 4),
                                     Between(1, c.rows + 4)));
          }
          break;
      }
    }
    c.steps.push_back(Push());
    c.steps.push_back(Show());
    return c;
  }

 private:
  // Half the time inside the window, else anywhere in the buffer: above,
  // below, left or right of the window.
  Coord InsideOrNot(const Case& c) {
    if (OneIn(2)) {
      return Coord{static_cast<std::int16_t>(Between(c.window.Left, c.window.Right)),
                   static_cast<std::int16_t>(Between(c.window.Top, c.window.Bottom))};
    }
    return Coord{static_cast<std::int16_t>(Between(0, c.columns - 1)),
                 static_cast<std::int16_t>(Between(0, c.rows - 1))};
  }

  std::mt19937_64 random_;
};

TEST(WindowWriter, LeavesTheCellsOfTheByteWriterInGeneratedCases) {
  for (std::uint64_t seed = 1; seed <= 600; ++seed) {
    CaseMaker maker(seed);
    if (!RunCase(maker.Make(seed, false)).agreed) return;
  }
}

// The buffer resized between two shows, as a user's resize of the console
// window does: the writer's window, taken at start-up, may then reach past
// the buffer.
TEST(WindowWriter, LeavesTheCellsOfTheByteWriterAfterTheBufferIsResized) {
  for (std::uint64_t seed = 1001; seed <= 1300; ++seed) {
    CaseMaker maker(seed);
    if (!RunCase(maker.Make(seed, true)).agreed) return;
  }
}

// ---------------------------------------------------------------------------
// How many calls
// ---------------------------------------------------------------------------

// A menu of 999 lines, as the program writes it, costs console calls by
// the screenful: the byte writer's pattern, two calls per cell and one
// scroll per line, is tens of thousands.
TEST(WindowWriter, WritesALongMenuInCallsThatGrowWithScreenfuls) {
  struct Row {
    const char* name;
    int rows;
    SmallRect window;
  };
  const Row rows[] = {
      {"a window the size of the buffer", 25, WholeBuffer(80, 25)},
      {"the top of a tall buffer", 300, SmallRect{0, 0, 79, 24}},
      {"the middle of a tall buffer", 300, SmallRect{0, 120, 79, 144}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Case c;
    c.name = row.name;
    c.columns = 80;
    c.rows = row.rows;
    c.window = row.window;
    c.cursor = Coord{row.window.Left, row.window.Top};
    c.steps.push_back(Clear());
    // Names of many lengths, as a catalogue has them: screenfuls of long
    // names, then of short ones.
    for (int i = 1; i <= 999; ++i) {
      std::string name = "Entrada n\xfamero " + std::to_string(i) + " ";
      if (i / 40 % 2 == 1) name.resize(name.size() + static_cast<std::size_t>(i % 50), '-');
      c.steps.push_back(Text(std::string(1, static_cast<char>('!' + i % 90)) + " " + name));
      c.steps.push_back(Line());
    }
    c.steps.push_back(Text("Elija una entrada: "));
    c.steps.push_back(Push());
    c.steps.push_back(Show());
    Outcome outcome = RunCase(c);
    EXPECT_LT(outcome.writerCalls, 200) << "the byte writer made "
                                        << outcome.referenceCalls;
    EXPECT_GT(outcome.referenceCalls, 100 * outcome.writerCalls);
  }
}

// ---------------------------------------------------------------------------
// Rows scrolled off, and the code page
// ---------------------------------------------------------------------------

// Every menu line ends up above the window or in it, in order, once each:
// in the buffer's rows above the window, or in the rows a full buffer
// dropped off its top (a terminal's scrollback), on every shape of
// console.
TEST(WindowWriter, KeepsEveryRowScrolledOff) {
  struct Shape {
    const char* name;
    int rows;
    SmallRect window;
  };
  const Shape shapes[] = {
      {"a buffer as tall as the window", 6, WholeBuffer(20, 6)},
      {"a buffer taller than the menu", 60, SmallRect{0, 0, 19, 5}},
      {"a buffer shorter than the menu", 12, SmallRect{0, 0, 19, 5}},
      {"a full buffer, the window at its end", 12, SmallRect{0, 6, 19, 11}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    ConsoleModel start(20, shape.rows);
    start.SetWindow(shape.window);
    start.cursor = Coord{0, shape.window.Top};
    StartWriter(start);
    std::string menu;
    for (int i = 1; i <= 40; ++i) menu += "Linea " + std::to_string(i) + "\r\n";
    for (std::size_t at = 0; at < menu.size(); at += 255) {
      WriteText(ConsoleOutput, MakeText(std::string_view(menu).substr(at, 255)), 0);
    }
    PushStream(ConsoleOutput);
    ShowConsoleOutput();
    std::vector<std::string> kept = fake::console.ScrolledOffText();
    for (int row = 0; row < fake::console.rows; ++row) {
      kept.push_back(fake::console.RowText(row));
    }
    std::vector<std::string> lines;
    for (const std::string& row : kept) {
      if (row.rfind("Linea ", 0) == 0) lines.push_back(row);
    }
    ASSERT_EQ(lines.size(), 40u);
    for (int i = 1; i <= 40; ++i) {
      EXPECT_EQ(lines[static_cast<std::size_t>(i - 1)], "Linea " + std::to_string(i));
    }
    EXPECT_GE(fake::console.cursor.Y, fake::console.window.Top);
    EXPECT_LE(fake::console.cursor.Y, fake::console.window.Bottom);
  }
}

// The console's output code page is never switched: cells are written as
// UTF-16 characters, which no page changes, and no control handler is
// needed to put a page back. A stop in the middle of a show (the runtime's
// stop calls ShowConsoleOutput again) drops what is left, and the next
// write starts afresh from the console cursor.
struct StopInShow {
  bool armed = false;
  int shows = 0;
};
StopInShow stopInShow;

void StopAtWrite() {
  if (!stopInShow.armed) return;
  stopInShow.armed = false;
  ++stopInShow.shows;
  ShowConsoleOutput();
}

TEST(WindowWriter, NeverSwitchesTheCodePageAndSurvivesAStopWhileShowing) {
  stopInShow = StopInShow{};
  ConsoleModel start(20, 6);
  start.cursor = Coord{0, 0};
  StartWriter(start);
  fake::console.beforeCharacters = StopAtWrite;
  WriteText(ConsoleOutput, MakeText(MenuLines(12, 20) + "\xf1"), 0);
  PushStream(ConsoleOutput);
  ShowConsoleOutput();
  EXPECT_EQ(fake::console.calls["SetConsoleOutputCP"], 0);
  EXPECT_EQ(fake::console.outputPage, support::oemPage);
  EXPECT_TRUE(fake::console.controlHandlers.empty());
  EXPECT_EQ(fake::console.RowText(5), "\xf1");

  stopInShow.armed = true;
  WriteText(ConsoleOutput, MakeText("otra vez"), 0);
  PushStream(ConsoleOutput);
  ShowConsoleOutput();
  EXPECT_EQ(stopInShow.shows, 1) << "nothing was written";
  WriteText(ConsoleOutput, MakeText("\rsigue"), 0);
  PushStream(ConsoleOutput);
  ShowConsoleOutput();
  bool shown = false;
  for (int row = 0; row < fake::console.rows; ++row) {
    shown = shown || fake::console.RowText(row).rfind("sigue", 0) == 0;
  }
  EXPECT_TRUE(shown) << "the write after the stop did not reach the console";
  EXPECT_EQ(fake::console.calls["SetConsoleOutputCP"], 0);
  EXPECT_TRUE(fake::console.controlHandlers.empty());
  fake::console.beforeCharacters = nullptr;
}

}  // namespace

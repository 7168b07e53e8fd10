// The POSIX console layer's output: console calls with arbitrary cell bytes,
// attributes, rectangles and cursor positions on the screen buffer, painted
// by the VT renderer, with terminal resizes and foreign output between.
//
// Properties, each checked on the bytes of every paint:
// - parsed by libvterm, they hold no control but BS, LF and CR, and no
//   sequence but the renderer's own CSI cursor motion (CUP, CHA, CUU, CUD,
//   CUF, CUB), erase (EL 0, ED 0) and colour (SGR among the 16 colours),
//   with every position inside the terminal; no other escape, no string
//   (OSC, DCS, ...), and text only of printable characters;
// - fed to a libvterm terminal of the same size (with the line-feed
//   post-processing of the terminal when the image says it has it), they
//   leave every known cell in view showing its glyph in its colours, and
//   the cursor where the buffer has it;
// - until the terminal is resized or another writer writes to it, its
//   scrollback holds the rows that scrolled off the buffer, in order, each
//   cell its glyph in its colours (a cell the layer never knew, a blank).
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <vterm.h>

#include "platform/glyphs.h"
#include "platform/posix/vt/renderer.h"
#include "platform/posix/vt/screen_buffer.h"
#include "platform/utf8.h"
#include "tests/support/vterm_screen.h"

namespace {

using platform::Coord;
using platform::SmallRect;
using platform::vt::ScreenBuffer;
using platform::vt::ScreenCell;
using platform::vt::TerminalImage;

// Terminals of at least two columns: on one column libvterm keeps a pending
// wrap across a carriage return that does not move the cursor, where VT
// terminals drop it, and the emulator would stop being a fair oracle.
constexpr int minColumns = 2;
constexpr int maxColumns = 100;
constexpr int maxRows = 40;

std::string lastPaint;  // for the report of a finding

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "console_output_fuzz: %s\nlast paint:", what);
  for (unsigned char byte : lastPaint) {
    if (byte >= 32 && byte < 127) {
      fputc(byte, stderr);
    } else {
      fprintf(stderr, "\\x%02x", byte);
    }
  }
  fputc('\n', stderr);
  abort();
}

// ---------------------------------------------------------------------------
// The bytes, parsed: only the renderer's own controls and sequences
// ---------------------------------------------------------------------------

struct SequenceCheck {
  int rows;
  int columns;
};

// The next character of the text; a malformed or cut-off one is a finding.
std::uint32_t NextCharacter(const unsigned char* bytes, std::size_t length,
                            std::size_t* at) {
  platform::Utf8Decoded decoded =
      platform::DecodeUtf8(bytes + *at, static_cast<int>(length - *at));
  if (decoded.kind == platform::Utf8Kind::incomplete) Fail("a broken UTF-8 character");
  if (decoded.kind == platform::Utf8Kind::malformed) Fail("malformed UTF-8");
  *at += static_cast<std::size_t>(decoded.length);
  return decoded.codePoint;
}

// libvterm hands over all the bytes left; the text is those before the
// next C0 control, and the callback says how many it took.
int OnText(const char* bytes, std::size_t length, void*) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t end = 0;
  while (end < length && data[end] >= 0x20) ++end;
  std::size_t at = 0;
  while (at < end) {
    std::uint32_t c = NextCharacter(data, end, &at);
    if (c == 0x7F || (c >= 0x80 && c < 0xA0)) Fail("a control character as text");
  }
  return static_cast<int>(end);
}

int OnControl(unsigned char control, void*) {
  if (control != 8 && control != 10 && control != 13) Fail("a foreign control byte");
  return 1;
}

int OnEscape(const char*, std::size_t, void*) { Fail("an escape sequence"); }

int OnString(const char*, std::size_t, void*) { Fail("a control string"); }

bool SgrColour(long value) {
  return value == 0 || (value >= 30 && value <= 37) || (value >= 40 && value <= 47) ||
         (value >= 90 && value <= 97) || (value >= 100 && value <= 107);
}

int OnCsi(const char* leader, const long args[], int count, const char* intermediates,
          char command, void* user) {
  const auto& check = *static_cast<const SequenceCheck*>(user);
  if ((leader != nullptr && leader[0] != 0) ||
      (intermediates != nullptr && intermediates[0] != 0)) {
    Fail("a private or intermediate CSI");
  }
  auto arg = [&](int i, long missing) {
    return i < count && !CSI_ARG_IS_MISSING(args[i]) ? CSI_ARG(args[i]) : missing;
  };
  switch (command) {
    case 'H':
      if (count > 2 || arg(0, 1) < 1 || arg(0, 1) > check.rows || arg(1, 1) < 1 ||
          arg(1, 1) > check.columns) {
        Fail("CUP outside the terminal");
      }
      break;
    case 'G':
      if (count > 1 || arg(0, 1) < 1 || arg(0, 1) > check.columns) {
        Fail("CHA outside the terminal");
      }
      break;
    case 'A':
    case 'B':
      if (count > 1 || arg(0, 1) < 1 || arg(0, 1) >= check.rows) Fail("a vertical motion too far");
      break;
    case 'C':
    case 'D':
      if (count > 1 || arg(0, 1) < 1 || arg(0, 1) >= check.columns) {
        Fail("a horizontal motion too far");
      }
      break;
    case 'J':
    case 'K':
      if (count > 1 || arg(0, 0) != 0) Fail("an erase other than to the end");
      break;
    case 'm':
      for (int i = 0; i < count; ++i) {
        if (!SgrColour(arg(i, 0))) Fail("an SGR beyond the 16 colours");
      }
      break;
    default:
      Fail("a foreign CSI");
  }
  return 1;
}

void CheckSequences(const std::string& bytes, int rows, int columns) {
  static const VTermParserCallbacks callbacks = {
      OnText, OnControl, OnEscape, OnCsi, OnString, OnString, nullptr};
  VTerm* parser = vterm_new(rows, columns);
  vterm_set_utf8(parser, 1);
  SequenceCheck check{rows, columns};
  vterm_parser_set_callbacks(parser, &callbacks, &check);
  vterm_input_write(parser, bytes.data(), bytes.size());
  vterm_free(parser);
}

// ---------------------------------------------------------------------------
// The bytes, shown: the terminal shows the buffer
// ---------------------------------------------------------------------------

// What the terminal device hands on: LF becomes CR LF when it
// post-processes output.
void Show(support::VtermScreen& emulator, const std::string& bytes, bool lineFeedReturns) {
  std::string shown;
  for (char byte : bytes) {
    if (byte == '\n' && lineFeedReturns) shown += '\r';
    shown += byte;
  }
  emulator.Feed(shown);
}

// The palette index of a Windows colour (blue 1, green 2, red 4, bright 8).
int PaletteIndex(int windowsColor) {
  return (((windowsColor & 1) << 2) | (windowsColor & 2) | ((windowsColor & 4) >> 2)) +
         (windowsColor & 8);
}

bool ShowsColour(int shown, int windowsColor, bool defaultColours) {
  if (defaultColours) return shown == support::defaultColor;
  return shown == PaletteIndex(windowsColor);
}

void CheckTerminalShowsBuffer(const ScreenBuffer& screen, const TerminalImage& image,
                              const support::VtermScreen& emulator) {
  int rows = std::min(screen.rows, image.rows);
  int columns = std::min(screen.columns, image.columns);
  for (int line = 0; line < rows; ++line) {
    const ScreenCell* cells = platform::vt::RowCells(screen, line + image.viewTop);
    for (int column = 0; column < columns; ++column) {
      const ScreenCell& cell = cells[column];
      if (!cell.defined) continue;
      support::Cell shown = emulator.CellAt(line, column);
      const platform::Glyph& glyph = platform::GlyphOfCell(cell.character);
      std::string wanted(glyph.bytes, glyph.length);
      if ((shown.text.empty() ? std::string(" ") : shown.text) != wanted) {
        Fail("a known cell shows another character");
      }
      int attribute = cell.attribute & 0xFF;
      bool defaultColours = attribute == platform::vt::defaultAttribute;
      if (!ShowsColour(shown.foreground, attribute & 15, defaultColours) ||
          !ShowsColour(shown.background, attribute >> 4, defaultColours)) {
        fprintf(stderr, "cell %d,%d attribute %02x: shows fg %d bg %d\n", line, column,
                attribute, shown.foreground, shown.background);
        Fail("a known cell shows other colours");
      }
    }
  }
  int row;
  int column;
  if (platform::vt::CursorOnTerminal(screen, image, &row, &column)) {
    support::Position cursor = emulator.Cursor();
    if (cursor.row != row || cursor.column != column) Fail("the cursor is elsewhere");
  }
}

// ---------------------------------------------------------------------------
// Console calls from the input
// ---------------------------------------------------------------------------

enum Step : std::uint8_t {
  writeCharacters,
  writeAttributes,
  fillCharacters,
  fillAttributes,
  scroll,
  setCursor,
  paint,
  foreignOutput,
  resize,
  scrollWindowUp,
  lastStep = scrollWindowUp,
};

Coord AnyCell(FuzzedDataProvider& in, const ScreenBuffer& screen) {
  // Mostly inside the buffer, sometimes just outside, where calls fail.
  return Coord{in.ConsumeIntegralInRange<std::int16_t>(-1, static_cast<std::int16_t>(screen.columns)),
               in.ConsumeIntegralInRange<std::int16_t>(-1, static_cast<std::int16_t>(screen.rows))};
}

SmallRect AnyRect(FuzzedDataProvider& in, const ScreenBuffer& screen) {
  auto column = [&] {
    return in.ConsumeIntegralInRange<std::int16_t>(-3, static_cast<std::int16_t>(screen.columns + 2));
  };
  auto row = [&] {
    return in.ConsumeIntegralInRange<std::int16_t>(-3, static_cast<std::int16_t>(screen.rows + 2));
  };
  SmallRect rect;
  rect.Left = column();
  rect.Top = row();
  rect.Right = column();
  rect.Bottom = row();
  return rect;
}

// CONSOLE_FUZZ_TRACE=1 in the environment lists the steps of an input.
const bool tracing = getenv("CONSOLE_FUZZ_TRACE") != nullptr;

void Trace(const char* step, int a = 0, int b = 0, int c = 0, int d = 0) {
  if (tracing) fprintf(stderr, "%s %d %d %d %d\n", step, a, b, c, d);
}

// The rows the buffer scrolled off, while the scrollback is checked.
struct ScrollbackOracle {
  bool checked = true;
  std::vector<ScreenCell> rows;
};

void CheckScrollback(const ScreenBuffer& screen, const ScrollbackOracle& oracle,
                     const support::VtermScreen& emulator) {
  std::size_t width = static_cast<std::size_t>(screen.columns);
  if (static_cast<std::size_t>(emulator.ScrollbackLines()) != oracle.rows.size() / width) {
    Fail("the scrollback holds another number of rows than scrolled off");
  }
  for (std::size_t i = 0; i < oracle.rows.size(); ++i) {
    int line = static_cast<int>(i / width);
    int column = static_cast<int>(i % width);
    ScreenCell cell = oracle.rows[i].defined ? oracle.rows[i] : platform::vt::blankCell;
    support::Cell shown = emulator.ScrollbackCellAt(line, column);
    const platform::Glyph& glyph = platform::GlyphOfCell(cell.character);
    if ((shown.text.empty() ? std::string(" ") : shown.text) !=
        std::string(glyph.bytes, glyph.length)) {
      Fail("a scrollback cell shows another character");
    }
    int attribute = cell.attribute & 0xFF;
    bool defaultColours = attribute == platform::vt::defaultAttribute;
    if (!ShowsColour(shown.foreground, attribute & 15, defaultColours) ||
        !ShowsColour(shown.background, attribute >> 4, defaultColours)) {
      Fail("a scrollback cell shows other colours");
    }
  }
}

void PaintAndCheck(ScreenBuffer& screen, TerminalImage& image,
                   support::VtermScreen& emulator, ScrollbackOracle& oracle) {
  if (oracle.checked) {
    oracle.rows.insert(oracle.rows.end(), screen.scrolledOff.begin(),
                       screen.scrolledOff.end());
  }
  std::string bytes;
  platform::vt::Paint(screen, image, bytes);
  lastPaint = bytes;
  if (tracing) {
    fprintf(stderr, "paint %dx%d on %dx%d view %d:", screen.columns, screen.rows,
            image.columns, image.rows, image.viewTop);
    for (unsigned char byte : bytes) fprintf(stderr, " %02x", byte);
    fputc('\n', stderr);
  }
  if (image.rows == 0 || image.columns == 0) return;
  CheckSequences(bytes, image.rows, image.columns);
  Show(emulator, bytes, image.lineFeedReturns);
  CheckTerminalShowsBuffer(screen, image, emulator);
  if (oracle.checked) CheckScrollback(screen, oracle, emulator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  ScreenBuffer screen;
  TerminalImage image;
  int columns = in.ConsumeIntegralInRange(minColumns, maxColumns);
  int rows = in.ConsumeIntegralInRange(1, maxRows);
  platform::vt::ResetScreen(screen, columns, rows);
  platform::vt::ResetImage(image, screen, columns, rows);
  image.lineFeedReturns = in.ConsumeBool();
  // The emulator starts blank: there is no other writer's output to keep.
  image.foreignOutput = false;
  ScrollbackOracle oracle;
  Trace("start", columns, rows, image.lineFeedReturns);
  support::VtermScreen emulator(rows, columns);
  lastPaint.clear();

  std::uint32_t written = 0;
  std::uint32_t error = 0;
  for (int steps = 0; in.remaining_bytes() > 0 && steps < 200; ++steps) {
    switch (in.ConsumeIntegralInRange<std::uint8_t>(0, lastStep)) {
      case writeCharacters: {
        Coord first = AnyCell(in, screen);
        std::string text = in.ConsumeRandomLengthString(2 * maxColumns);
        Trace("write characters", first.X, first.Y, static_cast<int>(text.size()),
              text.empty() ? 0 : static_cast<unsigned char>(text[0]));
        platform::vt::WriteCharacters(screen, text.data(),
                                         static_cast<std::uint32_t>(text.size()), first,
                                         &written, &error);
        break;
      }
      case writeAttributes: {
        Coord first = AnyCell(in, screen);
        std::vector<std::uint16_t> attributes(in.ConsumeIntegralInRange(0, 2 * maxColumns));
        for (std::uint16_t& attribute : attributes) attribute = in.ConsumeIntegral<std::uint16_t>();
        Trace("write attributes", first.X, first.Y, static_cast<int>(attributes.size()),
              attributes.empty() ? 0 : attributes[0]);
        platform::vt::WriteAttributes(screen, attributes.data(),
                                         static_cast<std::uint32_t>(attributes.size()),
                                         first, &written, &error);
        break;
      }
      case fillCharacters: {
        auto character = in.ConsumeIntegral<std::uint8_t>();
        auto length = in.ConsumeIntegralInRange<std::uint32_t>(0, maxColumns * maxRows + 1);
        Coord first = AnyCell(in, screen);
        Trace("fill characters", first.X, first.Y, static_cast<int>(length), character);
        platform::vt::FillCharacters(screen, character, length, first, &written, &error);
        break;
      }
      case fillAttributes: {
        auto attribute = in.ConsumeIntegral<std::uint16_t>();
        auto length = in.ConsumeIntegralInRange<std::uint32_t>(0, maxColumns * maxRows + 1);
        Coord first = AnyCell(in, screen);
        Trace("fill attributes", first.X, first.Y, static_cast<int>(length), attribute);
        platform::vt::FillAttributes(screen, attribute, length, first, &written, &error);
        break;
      }
      case scroll: {
        SmallRect source = AnyRect(in, screen);
        bool clipped = in.ConsumeBool();
        SmallRect clip = AnyRect(in, screen);
        Coord destination = AnyCell(in, screen);
        platform::vt::CharInfo fill{static_cast<char>(in.ConsumeIntegral<std::uint8_t>()),
                                in.ConsumeIntegral<std::uint16_t>()};
        Trace("scroll", source.Left, source.Top, source.Right, source.Bottom);
        Trace("  clip", clipped, clip.Left, clip.Top, clip.Right * 1000 + clip.Bottom);
        Trace("  to", destination.X, destination.Y, fill.AsciiChar, fill.Attributes);
        platform::vt::ScrollScreen(screen, source, clipped ? &clip : nullptr,
                                      destination, fill, &error);
        break;
      }
      case scrollWindowUp: {
        // The console writer's scroll: the whole buffer up by some rows.
        auto count = in.ConsumeIntegralInRange<std::int16_t>(
            1, static_cast<std::int16_t>(screen.rows));
        auto right = static_cast<std::int16_t>(screen.columns - 1);
        auto bottom = static_cast<std::int16_t>(screen.rows - 1);
        SmallRect source{0, count, right, bottom};
        SmallRect whole{0, 0, right, bottom};
        platform::vt::CharInfo fill{' ', in.ConsumeIntegral<std::uint16_t>()};
        Trace("scroll window up", count, fill.Attributes);
        platform::vt::ScrollScreen(screen, source, &whole, Coord{0, 0}, fill, &error);
        break;
      }
      case setCursor: {
        Coord cell = AnyCell(in, screen);
        Trace("cursor", cell.X, cell.Y);
        platform::vt::SetCursor(screen, cell, &error);
        break;
      }
      case paint:
        PaintAndCheck(screen, image, emulator, oracle);
        break;
      case foreignOutput: {
        // Another program writes plain text: the layer forgets what it knew.
        std::string text = in.ConsumeRandomLengthString(40);
        for (char& c : text) c = static_cast<char>(' ' + static_cast<unsigned char>(c) % 95);
        Trace("foreign output", static_cast<int>(text.size()));
        emulator.Feed(text);
        platform::vt::ForgetScreen(screen);
        platform::vt::NoteForeignOutput(image);
        oracle.checked = false;
        break;
      }
      case resize: {
        // As the layer takes a SIGWINCH: the image gets the new size and
        // forgets what the terminal shows; the buffer keeps its size.
        int newColumns = in.ConsumeIntegralInRange(minColumns, maxColumns);
        int newRows = in.ConsumeIntegralInRange(1, maxRows);
        Trace("resize", newColumns, newRows);
        emulator.Resize(newRows, newColumns);
        platform::vt::ResizeImage(image, newColumns, newRows);
        oracle.checked = false;
        screen.changed = true;
        break;
      }
    }
  }
  PaintAndCheck(screen, image, emulator, oracle);
  return 0;
}

// The renderer: brings a VT terminal (xterm and its kin, the Linux
// console) up to date with the screen buffer. Pure: it appends the bytes
// to send to a string, and keeps what the terminal is known to show.
//
// It paints only the cells that differ from what the terminal shows, with
// few bytes: the terminal's own scroll for rows that the buffer scrolled,
// erase-below and erase-to-end-of-line for blank areas, and runs of cells
// in one go. Between runs the cursor goes by a carriage return to the
// start of its row, by CR LF to the start of the next, else by its
// absolute position.
// Every cell byte becomes its glyph (glyphs.h), so nothing written into a
// cell reaches the terminal as a control.
//
// Scrollback: the rows that scrolls of the whole buffer push off its top
// reach the terminal's history, in order and once each, as a terminal
// keeps the lines that a line-by-line program writes past its bottom: the
// terminal shows each on its top row before it scrolls. What another
// writer left on the terminal goes to the history too, when the console
// covers the whole screen (the clear at the start of a run), instead of
// being overwritten. Nothing else does: a paint that overwrites rows or
// moves the cursor adds no line to the history.
//
// The terminal may be smaller or larger than the buffer after a resize;
// then the part of the buffer that fits is shown, its rows chosen so that
// the cursor is visible. On a terminal taller than the buffer the
// terminal's bottom row shows no buffer row, and rows scrolled off the
// buffer do not reach the history.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/vt/screen_buffer.h"

namespace platform::vt {

// The part of a console attribute that a terminal shows: its foreground
// and background colours, the low byte. The bits above it (a CJK console's
// grid lines and reverse video) do not show, so attributes that differ only
// there look the same. The renderer reads a cell's attribute only through
// this.
constexpr std::uint8_t ShownColours(std::uint16_t attribute) {
  return static_cast<std::uint8_t>(attribute & 0xFF);
}

struct TerminalImage {
  int rows = 0;     // the terminal's size
  int columns = 0;
  // The buffer row shown on the terminal's top row.
  int viewTop = 0;
  // What the terminal shows for each buffer cell in view, in the buffer's
  // geometry; a cell that is not `defined` is unknown.
  std::vector<ScreenCell> cells;

  // The terminal's cursor, in terminal cells. pendingWrap: a glyph was
  // just written in the last column, where the terminal holds the cursor
  // until the next glyph; only absolute or carriage-return motion is sure
  // to work from there.
  bool cursorKnown = false;
  int cursorRow = 0;
  int cursorColumn = 0;
  bool pendingWrap = false;

  // The graphic rendition in force, as the colours of a console attribute
  // (ShownColours).
  bool coloursKnown = false;
  std::uint8_t colours = defaultAttribute;

  // The terminal turns LF into CR LF (its output post-processing).
  bool lineFeedReturns = false;

  // Since the last paint, the terminal shows what another writer left
  // there (a child process, a write through a standard handle, or what it
  // showed when the console started), which the layer does not know.
  bool foreignOutput = false;
  // The terminal has moved its rows itself (it was resized): which buffer
  // row its top row shows is not known, and the next paint takes it to
  // show the rows that the paint puts in view.
  bool viewLost = false;
};

// Sizes the image for `screen` on a terminal of the given size and forgets
// what the terminal shows, which is another writer's.
void ResetImage(TerminalImage& image, const ScreenBuffer& screen,
                int terminalColumns, int terminalRows);

// Nothing on the terminal is known any more (the shell wrote to it while
// the process was stopped, say).
void ForgetImage(TerminalImage& image);

// Another writer has written to the terminal: nothing on it is known, and
// what it shows is that writer's.
void NoteForeignOutput(TerminalImage& image);

// The terminal has taken a new size, and moved its rows as it does:
// nothing on it is known, nor which buffer row its top row shows.
void ResizeImage(TerminalImage& image, int terminalColumns, int terminalRows);

// Appends to `out` what brings the terminal up to date with `screen`, and
// records it in `image`; clears the screen's change marks and its rows
// scrolled off. Leaves the terminal's cursor on the screen's cursor (when
// that is known) and its graphic rendition at the default colours.
void Paint(ScreenBuffer& screen, TerminalImage& image, std::string& out);

// The terminal cell (row, column) that shows the screen's cursor, or
// false when it is out of view or unknown.
bool CursorOnTerminal(const ScreenBuffer& screen, const TerminalImage& image,
                      int* row, int* column);

// ---------------------------------------------------------------------------
// The control sequences, one function each. Rows and columns are 0-based
// here; these functions alone turn them into the terminal's 1-based ones.
// ---------------------------------------------------------------------------

void AppendCursorPosition(std::string& out, int row, int column);  // CUP
void AppendEraseToEndOfLine(std::string& out);                     // EL 0
void AppendEraseBelow(std::string& out);                           // ED 0
void AppendGraphicRendition(std::string& out, std::uint16_t attribute);  // SGR
void AppendCursorPositionQuery(std::string& out);                  // DSR 6
void AppendKeypadApplicationMode(std::string& out);                // DECKPAM
void AppendKeypadNumericMode(std::string& out);                    // DECKPNM

}  // namespace platform::vt

// The console window writer: the console output device.
//
// ConsoleOutput writes its bytes straight into the cells of the console's
// window, the one the console shows, with a cursor of its own: it wraps
// from the right edge to the left edge one row down and scrolls when it
// passes the bottom row; byte 7 shows nothing, 8 moves one cell left
// (never past the left edge), 10 one row down, 13 to the left edge
// (textio/window_cursor.h, the rules apart from the console).
// Between two stretches of writing the console cursor carries the
// position, so the writer goes on wherever the cursor stands.
//
// The window is taken anew whenever the writer takes the console, since
// the console moves it to follow other programs' output (wget's) and the
// user may scroll it; a cursor outside it brings it back first, as the
// console does for its own output, so that nothing is written where the
// user does not look. The writer scrolls as the console's own output
// does, with the console's line feed on the window's bottom row: every
// row scrolled off is kept, above the window in the buffer or in the
// terminal's scrollback, and text above the window only moves up.
//
// Each byte becomes a UTF-16 character of the page the catalogue is shown
// in (textio/code_page.h), control bytes the console font's glyphs for
// them, so that no control reaches a terminal from a cell; the console's
// output code page is never switched.
//
// The console's cells are the contract, its calls are ours. The writer
// keeps what it writes in an image of the window (textio/window_image.h)
// and shows it later, a rectangle of cells and a scroll of many rows per
// console call, so that the calls grow with screenfuls rather than bytes;
// once shown, the console holds exactly the cells and cursor that a call
// per cell and a line feed per scroll would have left. Whatever is
// written is shown by ShowConsoleOutput, which the runtime calls before
// it waits for a key, starts a child process, writes past the console or
// ends.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "textio/text_stream.h"
#include "textio/window_image.h"

// The writer's process-wide state. cellAttribute and cellCharacters are
// set by StartConsoleOutput for the rest of the run. From the first write
// or clear after a show until the next show the writer holds the console:
// the window and the cursor are its own, taken from the console at the
// start, and what it wrote waits in the image.
struct WindowWriter {
  // 1-based screen-buffer cells of the window the writer writes in: the
  // console's window as taken at start-up and then at each take.
  platform::Rect ConsoleWindow;
  std::uint8_t cellAttribute;
  // The character each byte shows as.
  char16_t cellCharacters[256];
  bool holding;
  std::int32_t cursorColumn;  // 1-based, while holding
  std::int32_t cursorRow;
  // Where the console cursor stands, as far as the writer's own calls
  // would have put it: taken with the console, moved where a write-out or
  // a clear ends inside the buffer. The console refuses a cursor outside
  // its buffer (there is no buffer when the output is no console).
  std::int32_t consoleColumn;
  std::int32_t consoleRow;
  // The part of ConsoleWindow inside the screen buffer, 1-based: the
  // cells the image covers.
  platform::Rect region;
  WindowImage image;
  // ClearScreen blanked `clearedWindow` and nothing has written to the
  // console since: the next take of that window knows every cell of it.
  bool windowCleared;
  platform::Rect clearedWindow;
  bool showing;  // inside ShowConsoleOutput
  // Room for the cells of one rectangle as the console call takes them.
  std::vector<platform::WideCharInfo> rectangleCells;
};

extern WindowWriter windowWriter;

// Its write-out and its push are both WriteWindow.
extern const StreamDevice consoleOutputDevice;

// The write-out and the push of ConsoleOutput: the held bytes, through
// PutByte, into the window.
void WriteWindow(TextStream& stream);
// One byte into the window at the writer's cursor, as described above.
// The line editor echoes through it.
void PutByte(std::uint8_t byte);
// Blanks the window the console shows and puts the console cursor at its
// top-left cell, at once, after showing what was written before.
void ClearScreen();

// Everything written and cleared so far goes to the console, and the
// console cursor to the writer's; the writer lets go of the console, so
// that another writer may use it and the next write starts from the
// console cursor. A stop in the middle of showing drops what is left.
void ShowConsoleOutput();

// Start-up, after BindStandardStreams: takes the window and attribute,
// the characters of the bytes, and binds ConsoleOutput to the window
// writer. Sets no code itself; the
// caller checks, as after any stream operation.
void StartConsoleOutput();

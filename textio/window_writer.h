// The console window writer: the console output device.
//
// ConsoleOutput writes its bytes straight into the cells of the console's
// visible window, as taken at start-up, with a cursor of its own: it wraps
// from the right edge to the left edge one row down and scrolls the window
// up when it passes the bottom row; byte 7 shows nothing, 8 moves one cell
// left (never past the left edge), 10 one row down, 13 to the left edge.
// Between two stretches of writing the console cursor carries the
// position, so the writer goes on wherever the cursor stands.
//
// The console's cells are the contract, its calls are ours. The writer
// keeps what it writes in an image of the window (textio/window_image.h)
// and shows it later, a rectangle of cells and a scroll of many rows per
// console call, so that the calls grow with screenfuls rather than bytes;
// once shown, the console holds exactly the cells and cursor that a call
// per cell and a scroll per line would have left. Whatever is written is
// shown by ShowConsoleOutput, which the runtime calls before it waits for
// a key, starts a child process, writes past the console or ends.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "textio/text_stream.h"
#include "textio/window_image.h"

// The writer's process-wide state. ConsoleWindow and cellAttribute are set
// by StartConsoleOutput for the rest of the run. From the first write or
// clear after a show until the next show the writer holds the console:
// the cursor is its own, taken from the console cursor at the start, and
// what it wrote waits in the image.
struct WindowWriter {
  // 1-based screen-buffer cells of the console's window at start-up.
  platform::Rect ConsoleWindow;
  std::uint8_t cellAttribute;
  bool holding;
  std::int32_t cursorColumn;  // 1-based, while holding
  std::int32_t cursorRow;
  // Where the console cursor stands, as far as the writer's own calls
  // would have put it: taken with the console, moved where a write-out or
  // a clear ends inside the buffer. The console refuses a cursor outside
  // its buffer (a buffer made smaller than the window since start-up).
  std::int32_t consoleColumn;
  std::int32_t consoleRow;
  // The part of ConsoleWindow inside the screen buffer, 1-based, as the
  // buffer was when the writer took the console: the cells the image
  // covers. A cell of the window outside the buffer does not exist.
  platform::Rect region;
  platform::Coord bufferSize;
  WindowImage image;
  // Cells written outside the window, which nothing but another write
  // changes: a run on one row, waiting to be shown.
  platform::Coord outsideStart;
  std::uint32_t outsideLength;
  char outsideBytes[streamBufferSize];
  // The console's output code page is the ANSI code page while the writer
  // puts characters on the console, and the page it found otherwise.
  // ClearScreen blanked the window and nothing has written to the console
  // since: the next take knows every cell of the window.
  bool windowCleared;
  bool codePageSwitched;
  std::uint32_t foundCodePage;
  bool showing;  // inside ShowConsoleOutput
  // Room for the cells of one rectangle as the console call takes them.
  std::vector<platform::CharInfo> rectangleCells;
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
// Blanks ConsoleWindow and puts the console cursor at its top-left cell,
// at once, after showing what was written before.
void ClearScreen();

// Everything written and cleared so far goes to the console, and the
// console cursor to the writer's; the writer lets go of the console, so
// that another writer may use it and the next write starts from the
// console cursor. The console's code page is the one found before, also
// when a stop came in the middle of showing.
void ShowConsoleOutput();

// Start-up, after BindStandardStreams: takes the window and attribute and
// binds ConsoleOutput to the window writer. Sets no code itself; the
// caller checks, as after any stream operation.
void StartConsoleOutput();

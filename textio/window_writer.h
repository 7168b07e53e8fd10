// The console window writer: the console output device.
//
// ConsoleOutput writes its bytes straight into the cells of the console's
// visible window, as taken at start-up, with a cursor of its own: it wraps
// from the right edge to the left edge one row down and scrolls the window
// up when it passes the bottom row. Between two writes the console cursor
// carries the position, so the writer goes on wherever the cursor stands.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "textio/text_stream.h"

// The writer's process-wide state. ConsoleWindow and cellAttribute are set
// by StartConsole for the rest of the run; the cursor lives only during one
// write or line edit, taken from the console cursor at its start and put
// back at its end.
struct WindowWriter {
  // 1-based screen-buffer cells of the console's window at start-up.
  platform::Rect ConsoleWindow;
  std::uint8_t cellAttribute;
  std::int32_t cursorColumn;  // 1-based
  std::int32_t cursorRow;
  // The standard output handle, asked anew with the cursor at the start of
  // each write or line edit: the console the cells of that one go to.
  platform::Handle console;
};

extern WindowWriter windowWriter;

// Its write-out and its push are both WriteWindow.
extern const StreamDevice consoleOutputDevice;

// cursorColumn and cursorRow from the console cursor, at the start of a
// write or a line edit, and back into it at their end.
void TakeConsoleCursor();
void PutConsoleCursor();

// The write-out and the push of ConsoleOutput.
void WriteWindow(TextStream& stream);
void PutByte(std::uint8_t byte);
void ScrollWindowUp();
void ClearScreen();

// Start-up, after BindStandardStreams: takes the window and attribute and
// binds ConsoleOutput, then ConsoleInput (StartConsoleInput), to the
// console devices. Sets no code itself; the caller checks, as after any
// stream operation.
void StartConsole();

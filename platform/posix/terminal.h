// The terminal behind the standard output, as the POSIX console layer uses
// it. Internal to platform/posix/: the files, process and exit code of this
// layer call these hooks so that the terminal is painted and in its
// original mode whenever something else reaches it.
#pragma once

#include <signal.h>

#include <cstdint>

#include "platform/platform.h"
#include "platform/posix/vt/screen_buffer.h"

namespace platform::posix {

// Brings the terminal up to date with the console's screen buffer. Does
// nothing when the standard output is not a terminal.
void PaintConsole();

// Something other than the console layer is about to write to the terminal
// (a child process, a write through a standard handle): paints what is
// pending and puts the terminal back in the mode it was found in.
void BeginForeignOutput();

// ... and has written: the terminal's cursor and cells are no longer known.
void EndForeignOutput();

// Puts the terminal back in the mode it was found in. Async-signal-safe, so
// that fault and signal handlers may call it.
void RestoreTerminalMode();

// True when the standard input is the same terminal as the standard output.
bool InputIsTerminal();

// ---------------------------------------------------------------------------
// For the console input calls (console_input.cc); terminal_input.cc
// ---------------------------------------------------------------------------

// The terminal's input is read by one reader and parsed by the one input
// parser (vt/input_parser.h): keys become console input events, queued
// oldest first; the answer to a cursor-position query becomes the cursor.
// Before keys are read the terminal is put in the console's mode
// (non-canonical, no echo; signals left on; CR, Ctrl-S and Ctrl-Q arrive
// as typed) and in application keypad mode, and what is pending is
// painted.

// Fills the event queue from the terminal, waiting at most `timeoutMs`
// milliseconds (0: do not wait) for the first bytes when it is empty; an
// unfinished escape sequence left at the end is waited for a short while
// and then taken as it stands. False when the terminal's input is at its
// end or unusable and nothing is queued.
bool FillInputEvents(int timeoutMs);

// Waits at most `timeoutMs` for the terminal's next bytes, which are read
// and parsed; returns at the first. False when the input is at its end or
// unusable.
bool AwaitInput(int timeoutMs);

int QueuedInputEvents();

// Takes up to `max` events from the front of the queue; returns how many.
int TakeInputEvents(InputRecord* records, int max);

// ---------------------------------------------------------------------------
// For the console calls (console_output.cc); terminal_paint.cc
// ---------------------------------------------------------------------------

// The screen buffer behind `console`, the console being started on first
// use; null, with ERROR_INVALID_HANDLE set, when the standard output is no
// terminal or `console` is not a handle of it.
vt::ScreenBuffer* ConsoleScreen(Handle console);

// The console's cursor is needed: asks the terminal where it stands when
// the layer does not know (terminal_input.cc).
void LearnConsoleCursor();

// After a console call that may have changed the screen: paints when the
// oldest change not yet shown is a few milliseconds old.
void ConsoleChanged();

// After a scroll of the console: once a screenful of rows has scrolled off
// since the last paint, paints ahead, into bytes that are written with the
// next paint, or when they make a large block, or before anything else
// reaches the terminal.
void ConsoleScrolled();

// ---------------------------------------------------------------------------
// The fast path of a one-cell write (console_output.cc)
// ---------------------------------------------------------------------------

// The console writer changes one cell per console call, two calls per byte
// it writes; those calls take a fast path, inline, when nothing but the
// cell needs doing: they change the cell (vt::WriteOneCell) and count the
// call for the paint clock. Every other call takes the slow path, through
// ConsoleScreen. What the fast path reads, kept by terminal.cc and
// terminal_paint.cc:
struct CellFastPath {
  // The console exists, the terminal is in the console's mode, and no
  // signal has noted anything for the next call (a resize, a continue):
  // a call may change its cell and go. The signal handlers close it.
  volatile sig_atomic_t open;
  Handle console;  // the handle it takes: the standard output's
  vt::ScreenBuffer* screen;
  // The paint clock: a change waits for its paint, and how many more
  // console calls may pass before the clock is looked at; 0 while no change
  // waits, so that the next change starts the clock.
  bool changePending;
  unsigned callsUntilClock;
};

extern CellFastPath cellFastPath;

// How many console calls pass between two looks at the clock: a one-cell
// call costs a few nanoseconds, a look at the clock several times that,
// and 64 calls still come well inside a millisecond.
constexpr unsigned callsPerClockCheck = 64;

// The paint clock's own work: starts it at the first change not yet shown,
// else looks at it and paints a change a few milliseconds old; then counts
// callsPerClockCheck calls anew.
void TickPaintClock();

// A change not yet shown was made: the paint clock starts, or counts the
// call and is looked at every callsPerClockCheck of them.
inline void NoteChangeForPaint() {
  CellFastPath& path = cellFastPath;
  if (path.callsUntilClock == 0) {
    TickPaintClock();
  } else {
    --path.callsUntilClock;
  }
}

// A paint showed every change: the next change starts the clock.
inline void NoteChangesShown() {
  cellFastPath.changePending = false;
  cellFastPath.callsUntilClock = 0;
}

// Sets the character or the attribute (whichever is given) of one cell by
// the fast path, and notes the change for the paint. False, with nothing
// done, when the call must take the slow path: the fast path closed,
// another handle, or a cell outside the buffer.
inline bool WriteOneCellFast(Handle console, Coord position,
                             const char* character,
                             const std::uint16_t* attribute) {
  CellFastPath& path = cellFastPath;
  if (!path.open || console != path.console ||
      !vt::WriteOneCell(*path.screen, position, character, attribute)) {
    return false;
  }
  NoteChangeForPaint();
  return true;
}

}  // namespace platform::posix

// The terminal behind the standard output, as the POSIX console layer uses
// it. Internal to platform/posix/: the files, process and exit code of this
// layer call these hooks so that the terminal is painted and in its
// original mode whenever something else reaches it.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/posix/vt/screen_buffer.h"

namespace platform::posix {

// Whether the standard output is a terminal, the console being started on
// it at the first call; safe in a signal handler after that.
bool ConsoleExists();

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

int QueuedInputEvents();

// Waits at most `timeoutMs` milliseconds (-1: without a limit) until an
// event is queued, painting what a signal changed meanwhile (a resize, a
// continue): the events queued, 0 when the time passed first, -1 when the
// input is at its end or unusable.
int AwaitInputEvents(int timeoutMs);

// Takes up to `max` events from the front of the queue; returns how many.
int TakeInputEvents(InputRecord* records, int max);

// WaitForSingleObject on the console's input handle (console_input.cc):
// false when `handle` is not it; else true, with the wait's result in
// *result.
bool WaitForConsoleInput(Handle handle, std::uint32_t milliseconds,
                         std::uint32_t* result);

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
// oldest change not yet shown is a few milliseconds old (the paint clock).
void ConsoleChanged();

// Before a scroll of the console: once a screenful of rows has scrolled
// off since the last paint, paints ahead, into bytes that are written with
// the next paint, or when they make a large block, or before anything else
// reaches the terminal. Before, not after: a writer scrolls once the rows
// it pushes off are whole, and writes the rows a scroll brings in after
// it, so the buffer is fit to be shown just before a scroll.
void ConsoleAboutToScroll();

}  // namespace platform::posix

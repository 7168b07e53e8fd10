// The terminal's process-wide record and what the three terminal files
// share of it. Internal to terminal.cc (the record, the start, the modes
// and the signals), terminal_input.cc (the one reader, the event queue and
// the cursor query) and terminal_paint.cc (the paint and its clock).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstddef>
#include <string>

#include "platform/posix/vt/renderer.h"
#include "platform/posix/vt/screen_buffer.h"

namespace platform::posix {

struct TerminalRecord {
  bool looked = false;   // the standard output has been looked at
  bool present = false;  // ... and is a terminal: the console exists
  dev_t device = 0;      // the terminal's device
  int inputFd = -1;      // where the terminal's bytes are read
  termios original{};

  vt::ScreenBuffer screen;
  vt::TerminalImage image;
  std::string paintBytes;  // painted, not written yet

  bool keyMode = false;  // keys are being read: keypad mode wanted

  // The paint clock: a change waits for its paint, since changedSince.
  bool changePending = false;
  timespec changedSince{};
};

// Building it only sets its members' first values; the console starts,
// and the terminal is changed, at its first call (StartTerminal).
extern TerminalRecord terminal;

// What signal handlers read and change.
extern volatile sig_atomic_t consoleModeOn;
extern volatile sig_atomic_t keypadOn;
extern volatile sig_atomic_t resized;
extern volatile sig_atomic_t resumed;

// Looks at the standard output once; starts the console when it is a
// terminal. True when the console exists.
bool StartTerminal();

// Whether `fd` is the terminal of the given device.
bool SameTerminal(int fd, dev_t device);

// Puts the terminal in the console's mode, when it is not in it.
void EnterConsoleMode();

// Picks up what the signal handlers noted: a new terminal size, or a stop
// after which the shell wrote to the terminal.
void TakeSignalNotes();

// Writes every byte to the terminal.
void WriteAll(const char* bytes, std::size_t length);

// Writes what was painted ahead, and paints what changed, with `suffix`
// after it, in one write.
void PaintWith(const std::string& suffix);

// Writes what was painted and not written yet.
void WritePainted();

// A paint showed every change: the next change starts the paint clock.
inline void NoteChangesShown() { terminal.changePending = false; }

long NanosecondsSince(const timespec& then);

}  // namespace platform::posix

// The paint: brings the terminal up to date with the console's screen
// buffer, at a paint point (a key wait, a child process, a write to a
// standard handle, the end of the process), when a change is a few
// milliseconds old (the paint clock), and a screenful at a time while a
// long menu scrolls the console.
#include <time.h>

#include <cstddef>
#include <string>

#include "platform/posix/handles.h"
#include "platform/posix/terminal.h"
#include "platform/posix/terminal_record.h"

namespace platform::posix {
namespace {

// How old a change may get before it is painted without a paint point.
constexpr long paintDelayNs = 10 * 1000 * 1000;
// Bytes painted ahead (ConsoleAboutToScroll) wait for the next paint, or until
// this many have gathered: a long menu goes out in a few writes (bench/run
// holds the program to at most 8 to its prompt) rather than one per
// screenful.
constexpr std::size_t paintBlock = 16 * 1024;

}  // namespace

void WritePainted() {
  TerminalRecord& t = terminal;
  if (t.paintBytes.empty()) return;
  WriteAll(t.paintBytes.data(), t.paintBytes.size());
  t.paintBytes.clear();
}

void PaintWith(const std::string& suffix) {
  TerminalRecord& t = terminal;
  TakeSignalNotes();
  bool keypadWanted = t.keyMode && consoleModeOn;
  bool keypadChange = keypadWanted && !keypadOn;
  if (!t.screen.changed && !keypadChange && suffix.empty() &&
      t.paintBytes.empty()) {
    return;
  }
  if (t.screen.changed && !t.screen.cursorKnown) LearnConsoleCursor();
  if (keypadChange) {
    vt::AppendKeypadApplicationMode(t.paintBytes);
    keypadOn = 1;
  }
  if (t.screen.changed) vt::Paint(t.screen, t.image, t.paintBytes);
  t.paintBytes += suffix;
  NoteChangesShown();
  WritePainted();
}

void PaintConsole() {
  if (!terminal.present) return;
  PaintWith(std::string());
}

vt::ScreenBuffer* ConsoleScreen(Handle console) {
  TerminalRecord& t = terminal;
  if (!StartTerminal()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (console != StandardHandle(STDOUT_FILENO)) {
    HandleEntry* entry = LookUpHandle(console);
    if (entry == nullptr || entry->kind != HandleKind::file ||
        !SameTerminal(entry->fd, t.device)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  TakeSignalNotes();
  EnterConsoleMode();
  return &t.screen;
}

// ---------------------------------------------------------------------------
// The paint clock
// ---------------------------------------------------------------------------

void ConsoleChanged() {
  TerminalRecord& t = terminal;
  if (!t.screen.changed) return;
  if (!t.changePending) {
    t.changePending = true;
    clock_gettime(CLOCK_MONOTONIC, &t.changedSince);
    return;
  }
  if (NanosecondsSince(t.changedSince) >= paintDelayNs) PaintConsole();
}

// A long menu written in one go scrolls many screenfuls between two
// paints; painted a screenful at a time, its rows need not all be kept
// until the next paint, and the bytes go out in a few large writes.
void ConsoleAboutToScroll() {
  TerminalRecord& t = terminal;
  if (vt::ScrolledOffRows(t.screen) < t.screen.rows) return;
  if (!t.screen.cursorKnown) LearnConsoleCursor();
  vt::Paint(t.screen, t.image, t.paintBytes);
  NoteChangesShown();
  if (t.paintBytes.size() >= paintBlock) WritePainted();
}

}  // namespace platform::posix

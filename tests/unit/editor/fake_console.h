// The platform's console calls over a console in memory, for the tests of
// textio's console devices: the line editor's (line_editor_test.cc) and
// the window writer's (../window_writer_test.cc). textio's own objects are
// linked into the test binary against these calls instead of the
// operating system's, so that a test can type any event a Windows console
// delivers (Alt + keypad codes included) and read every cell the runtime
// left, in a screen buffer larger than its window if it likes.
//
// The console is a support::ConsoleModel (tests/support/console_model.h),
// with what a test arranges about the input and what it reads about the
// waits on top. The key reader waits on the console's input handle when
// no event is queued: a wait delivers the next of laterEvents, as if it
// were typed while the runtime waited. A wait with nothing queued and
// nothing more to type means the runtime waits for a key the test never
// types: the test fails, and the console's input goes away, which ends
// the edit instead of hanging. The runtime is built without exceptions,
// so none is thrown through it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/console_model.h"

namespace fake {

using support::ansiPage;
using support::oemPage;

struct Console : support::ConsoleModel {
  explicit Console(int columns = 20, int rows = 4) : ConsoleModel(columns, rows) {}
  explicit Console(const support::ConsoleModel& start) : ConsoleModel(start) {}

  // Events typed while the runtime waits on the input handle: each wait
  // with an empty queue delivers the next one.
  std::deque<platform::InputRecord> laterEvents;
  // When not negative: the console's input stops answering after this many
  // event counts (a terminal that has gone away).
  int countsBeforeLoss = -1;
  int waitsAfterLoss = 0;

  // Each wait on the input handle: its time-out, and the cursor and the
  // output code page while it waited.
  std::vector<std::uint32_t> waitLengths;
  std::vector<platform::Coord> cursorsWhileWaiting;
  std::vector<std::uint32_t> pagesWhileWaiting;
  // ... and the console input's mode meanwhile.
  std::vector<std::uint32_t> modesWhileWaiting;
  // Called at each wait on the input handle, when set: what happens while
  // the runtime waits for a key (a console control event, say).
  void (*whileWaiting)() = nullptr;

  // The console control handlers registered, oldest first.
  std::vector<platform::HandlerRoutine> controlHandlers;
  // Called before each call that puts characters on the console, when set.
  void (*beforeCharacters)() = nullptr;
};

extern Console console;

// A fresh console of the given size, cursor at the top-left cell.
void Reset(int columns, int rows);
// A fresh console whose buffer, window, cursor and page are `start`'s.
void Reset(const support::ConsoleModel& start);
// The text of a row with trailing blanks dropped.
std::string Row(int row);

// ---------------------------------------------------------------------------
// Synthesised events
// ---------------------------------------------------------------------------

// The scan code of a key Type knows: letters, digits, space, "," and ".".
std::uint16_t ScanOf(char c);

// A key-down and its key-up.
void Press(std::uint16_t virtualKey, std::uint16_t scan,
           char16_t character, std::uint32_t state = 0);
// Each byte as a key of a US keyboard (letters, digits, space, ".", ",").
void Type(const std::string& text);
void Enter();
// Alt held while typing keypad digits, then released.
void AltCode(const std::string& keypadDigits);
void QueueRaw(const platform::InputRecord& record);

}  // namespace fake

// The console line editor and the key reader under it: the console input
// device.
//
// ConsoleInput is refilled by EditLine, which reads keys until Enter and
// leaves the typed line with CR LF in the stream's buffer.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "textio/text_stream.h"

// The key reader's process-wide state: what it has taken from the console
// and not yet delivered. Reset by ResetKeyReader.
struct KeyReader {
  std::uint8_t pendingKey;  // 0 = none
  bool pendingExtended;     // a 0 is delivered before pendingKey
  bool altCodeActive;       // a code typed as Alt + keypad digits...
  std::uint8_t altCode;     // ...and its value so far
  // The console stopped giving an event count while a key was awaited (a
  // terminal that has gone away): the edit then ends with no line, as at
  // the end of the data, instead of polling for ever.
  bool consoleInputLost;
};

extern KeyReader keyReader;

// The console input's mode while a line edit has changed it: the handle and
// the mode the edit found, which go back at the edit's end, at a stop
// (RestoreConsoleInputMode) and at a console control event.
struct EditInputMode {
  bool changed;
  platform::Handle console;
  std::uint32_t found;
};

extern EditInputMode editInputMode;

// Its refill is EditLine.
extern const StreamDevice consoleInputDevice;

// Nothing taken and not delivered, no Alt code begun.
void ResetKeyReader();

bool PollKey();
std::uint8_t NextKey();
std::uint8_t ExtendedKeyCode(std::uint8_t scan, std::uint8_t keyState);

// The refill of the console input device. For its length the console
// input has the mode the editor needs (see EditLine).
void EditLine(TextStream& stream);

// The console input's mode as the line edit found it, when a stop ends the
// run in the middle of one; nothing otherwise. The end of the run calls it.
void RestoreConsoleInputMode();

// StartConsole's steps for the keyboard: the key reader reset, and
// ConsoleInput bound to the console input device over the standard input
// handle, open for reading. The earlier binding is dropped, nothing closed.
void StartConsoleInput();

// The console's start-up, after BindStandardStreams: the window writer's
// (StartConsoleOutput), then the keyboard's. Sets no code itself; the
// caller checks, as after any stream operation.
void StartConsole();

// The console line editor: the console input device.
//
// ConsoleInput is refilled by EditLine, which reads keys (the key reader,
// textio/key_reader.h) until Enter and leaves the typed line with CR LF in
// the stream's buffer; from standard input that is no console it reads a
// line of bytes instead.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "textio/text_stream.h"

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

// The refill of the console input device. For its length the console
// input has the mode the editor needs (see EditLine).
void EditLine(TextStream& stream);

// The console input's mode as the line edit found it, when a stop ends the
// run in the middle of one; nothing otherwise. The end of the run calls it.
void RestoreConsoleInputMode();

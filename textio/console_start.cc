/*
 * Output starts before input. Starting input resets the key reader's pending key and Alt-code
 * state, then binds ConsoleInput over the standard input handle.
 */
#include "textio/console_start.h"

#include "platform/platform.h"
#include "textio/key_reader.h"
#include "textio/line_editor.h"
#include "textio/text_stream.h"
#include "textio/window_writer.h"

namespace {

void StartConsoleInput() {
  ResetKeyReader();
  BindDeviceStream(ConsoleInput, consoleInputDevice,
                   platform::GetStdHandle(platform::STD_INPUT_HANDLE),
                   StreamState::reading);
}

}  // namespace

void StartConsole() {
  StartConsoleOutput();
  StartConsoleInput();
}

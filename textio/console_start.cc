#include "textio/console_start.h"

#include "platform/platform.h"
#include "textio/key_reader.h"
#include "textio/line_editor.h"
#include "textio/text_stream.h"
#include "textio/window_writer.h"

namespace {

void StartConsoleInput() {
  ResetKeyReader();
  BindStream(ConsoleInput, ShortText{});
  ConsoleInput.device = &consoleInputDevice;
  ConsoleInput.state = StreamState::reading;
  ConsoleInput.bufIndex = 0;
  ConsoleInput.bufCount = 0;
  ConsoleInput.handle = platform::GetStdHandle(platform::STD_INPUT_HANDLE);
}

}  // namespace

void StartConsole() {
  StartConsoleOutput();
  StartConsoleInput();
}

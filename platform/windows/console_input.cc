// Console input: kernel32 as it is.
#include "platform/platform.h"

#include <windows.h>

namespace platform {

// A zero-time wait on the console input first: a real console answers it at
// once and it changes nothing there, but some console hosts take the
// terminal's pending bytes into events only while a read or wait is under
// way, and would otherwise never report a key to a caller that only counts.
bool GetNumberOfConsoleInputEvents(Handle console, std::uint32_t* count) {
  ::WaitForSingleObject(console, 0);
  DWORD events = 0;
  BOOL ok = ::GetNumberOfConsoleInputEvents(console, &events);
  *count = events;
  return ok != FALSE;
}

bool ReadConsoleInputW(Handle console, InputRecord* records,
                       std::uint32_t length, std::uint32_t* read) {
  *read = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    ::INPUT_RECORD theirs{};
    DWORD count = 0;
    if (!::ReadConsoleInputW(console, &theirs, 1, &count)) return i != 0;
    if (count == 0) break;
    InputRecord& ours = records[i];
    ours = InputRecord{};
    ours.EventType = theirs.EventType;
    if (theirs.EventType == KEY_EVENT) {
      const ::KEY_EVENT_RECORD& key = theirs.Event.KeyEvent;
      ours.KeyEvent.bKeyDown = key.bKeyDown != FALSE;
      ours.KeyEvent.wRepeatCount = key.wRepeatCount;
      ours.KeyEvent.wVirtualKeyCode = key.wVirtualKeyCode;
      ours.KeyEvent.wVirtualScanCode = key.wVirtualScanCode;
      ours.KeyEvent.UnicodeChar = static_cast<char16_t>(key.uChar.UnicodeChar);
      ours.KeyEvent.dwControlKeyState = key.dwControlKeyState;
    }
    *read = i + 1;
  }
  return true;
}

bool GetConsoleMode(Handle console, std::uint32_t* mode) {
  DWORD theirs = 0;
  BOOL ok = ::GetConsoleMode(console, &theirs);
  *mode = theirs;
  return ok != FALSE;
}

bool SetConsoleMode(Handle console, std::uint32_t mode) {
  return ::SetConsoleMode(console, mode) != FALSE;
}

}  // namespace platform

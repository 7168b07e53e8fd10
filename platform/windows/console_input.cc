// Console input: kernel32 as it is, but for the character of a key event,
// which comes in the ANSI code page (see AnsiCharacter).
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

namespace {

// The character of a key event as a byte of the ANSI code page, the page
// the line editor echoes in and the catalogue is written in; '?' for a
// character that the page has no byte for. ReadConsoleInputA would give it
// in the console's input code page, an OEM page on Windows: there "ñ"
// comes as 0xA4, which echoes as "¤" and matches no key written as 0xF1.
char AnsiCharacter(WCHAR character) {
  if (character == 0) return 0;
  char byte = 0;
  BOOL defaulted = FALSE;
  int count = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &character,
                                    1, &byte, 1, nullptr, &defaulted);
  return count == 1 && !defaulted ? byte : '?';
}

}  // namespace

bool ReadConsoleInputA(Handle console, InputRecord* records,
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
      ours.KeyEvent.AsciiChar = AnsiCharacter(key.uChar.UnicodeChar);
      // Esc carries character 27 on a console; a host that decodes a lone
      // ESC from a terminal may leave it 0 (Wine does), which would make
      // it an extended key that does nothing.
      if (key.wVirtualKeyCode == VK_ESCAPE && ours.KeyEvent.AsciiChar == 0) {
        ours.KeyEvent.AsciiChar = '\x1B';
      }
      ours.KeyEvent.dwControlKeyState = key.dwControlKeyState;
    }
    *read = i + 1;
  }
  return true;
}

}  // namespace platform

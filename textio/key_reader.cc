#include "textio/key_reader.h"

#include "platform/platform.h"
#include "textio/code_page.h"
#include "textio/text_stream.h"

KeyReader keyReader;

namespace {

// Shift+Tab's code, which the editor is given and does nothing with.
constexpr std::uint8_t extendedBackTab = platform::scanTab;

constexpr std::uint32_t anyAlt =
    platform::LEFT_ALT_PRESSED | platform::RIGHT_ALT_PRESSED;
constexpr std::uint32_t anyCtrl =
    platform::LEFT_CTRL_PRESSED | platform::RIGHT_CTRL_PRESSED;

// Shift, Ctrl, Alt, Caps Lock, Num Lock, Scroll Lock: their key-downs give
// no key.
bool IsModifierKey(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case platform::VK_SHIFT:
    case platform::VK_CONTROL:
    case platform::VK_MENU:
    case platform::VK_CAPITAL:
    case platform::VK_NUMLOCK:
    case platform::VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// The digit of a keypad key by its scan code, or -1.
int KeypadDigit(std::uint8_t scan) {
  for (int digit = 0; digit < 10; ++digit) {
    if (platform::scanKeypadDigit[digit] == scan) return digit;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// A key's character as a byte
// ---------------------------------------------------------------------------

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// WideCharToMultiByte's flags as its documentation allows them on `page`:
// WC_NO_BEST_FIT_CHARS, so that a character the page lacks becomes the
// default character rather than a look-alike ("ā" would be "a"), on all
// pages but those that take no flag: UTF-7, UTF-8 (which would take only
// WC_ERR_INVALID_CHARS), the symbol page (42), the ISO-2022 pages
// (50220-50229) and the ISCII pages (57002-57011).
std::uint32_t ConversionFlags(std::uint32_t page) {
  bool takesNoFlags = page == platform::CP_UTF7 ||
                      page == platform::CP_UTF8 || page == 42 ||
                      (page >= 50220 && page <= 50229) ||
                      (page >= 57002 && page <= 57011);
  return takesNoFlags ? 0 : platform::WC_NO_BEST_FIT_CHARS;
}

// The byte of one UTF-16 unit of a key's character in `page`, '?' when the
// page has no single byte for it. CP_UTF7 and CP_UTF8 refuse a default
// character and the question whether one was used (the call fails with
// either); there a character beyond ASCII is more than one byte anyway.
std::uint8_t ByteInPage(char16_t character, std::uint32_t page) {
  char bytes[4] = {};
  bool defaulted = false;
  bool takesDefault = page != platform::CP_UTF7 && page != platform::CP_UTF8;
  int count = platform::WideCharToMultiByte(
      page, ConversionFlags(page), &character, 1, bytes, sizeof bytes, nullptr,
      takesDefault ? &defaulted : nullptr);
  return count == 1 && !defaulted ? static_cast<std::uint8_t>(bytes[0]) : '?';
}

// The byte the editor takes for a key's character: ASCII as it is, any
// other character in the display code page, the page the echo is shown in
// and the catalogue's keys are written in. The console's own conversion
// (ReadConsoleInputA) would use its input code page, an OEM page on
// Windows, where "ñ" is 0xA4, which echoes as "¤" and matches no key
// written as 0xF1.
std::uint8_t KeyByte(const platform::KeyEventRecord& key) {
  char16_t character = key.UnicodeChar;
  // Esc types character 27 on a console; a host that decodes a lone ESC
  // from a terminal may leave it 0 (Wine does), which would make it an
  // extended key that does nothing.
  if (character == 0 && key.wVirtualKeyCode == platform::VK_ESCAPE) {
    return escapeByte;
  }
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  return ByteInPage(character, DisplayCodePage());
}

// Looks at one key-down event. True when it made a key ready.
bool TakeKeyDown(const platform::KeyEventRecord& key) {
  KeyReader& reader = keyReader;
  if (IsModifierKey(key.wVirtualKeyCode)) return false;
  // The first half of a character beyond the BMP: the second half, which
  // no single-byte page has either, brings its one '?'.
  if (IsHighSurrogate(key.UnicodeChar)) return false;
  std::uint32_t state = key.dwControlKeyState;
  std::uint8_t scan = static_cast<std::uint8_t>(key.wVirtualScanCode & 0xFF);
  std::uint8_t character = KeyByte(key);
  if (character == 0 ||
      (state & (platform::ENHANCED_KEY | platform::LEFT_ALT_PRESSED))) {
    reader.pendingExtended = true;
    reader.pendingKey =
        ExtendedKeyCode(scan, static_cast<std::uint8_t>(state & 0xFF));
  } else if (character == '\t' && (state & platform::SHIFT_PRESSED)) {
    reader.pendingExtended = true;
    reader.pendingKey = extendedBackTab;
  } else {
    reader.pendingExtended = false;
    reader.pendingKey = character;
  }
  int digit = KeypadDigit(scan);
  if ((state & anyAlt) && digit >= 0) {
    reader.altCodeActive = true;
    reader.altCode =
        static_cast<std::uint8_t>((reader.altCode * 10 + digit) % 256);
    reader.pendingKey = 0;
    reader.pendingExtended = false;
    return false;
  }
  // An extended key whose code is 0 (a key with no scan code) cannot be
  // told from "no key": it is dropped rather than left half delivered.
  if (reader.pendingKey == 0) {
    reader.pendingExtended = false;
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Key reader
// ---------------------------------------------------------------------------

void ResetKeyReader() { keyReader = KeyReader{}; }

bool PollKey() {
  KeyReader& reader = keyReader;
  if (reader.pendingKey != 0) return true;
  for (;;) {
    std::uint32_t count = 0;
    if (!platform::GetNumberOfConsoleInputEvents(ConsoleInput.handle, &count)) {
      reader.consoleInputLost = true;
      return false;
    }
    if (count == 0) return false;
    platform::InputRecord record{};
    std::uint32_t read = 0;
    if (!platform::ReadConsoleInputW(ConsoleInput.handle, &record, 1, &read) ||
        read == 0) {
      return false;
    }
    if (record.EventType != platform::KEY_EVENT) continue;
    const platform::KeyEventRecord& key = record.KeyEvent;
    if (key.bKeyDown) {
      if (TakeKeyDown(key)) return true;
    } else if (key.wVirtualKeyCode == platform::VK_MENU &&
               reader.altCodeActive && reader.altCode != 0) {
      reader.pendingKey = reader.altCode;
      reader.pendingExtended = false;
      reader.altCodeActive = false;
      reader.altCode = 0;
      return true;
    }
  }
}

std::uint8_t NextKey() {
  KeyReader& reader = keyReader;
  while (!PollKey()) {
    if (reader.consoleInputLost) return endOfDataByte;
    // The console's input handle is signalled when an event arrives.
    if (platform::WaitForSingleObject(ConsoleInput.handle, platform::INFINITE) ==
        platform::WAIT_FAILED) {
      reader.consoleInputLost = true;
      return endOfDataByte;
    }
  }
  if (reader.pendingExtended) {
    reader.pendingExtended = false;
    return 0;
  }
  std::uint8_t key = reader.pendingKey;
  reader.pendingKey = 0;
  return key;
}

// The code of an extended key: its scan code, or with a modifier held the
// code the PC keyboard gives that key with it. The first of Alt, Ctrl and
// Shift that is held picks the column of the table; a 0 there leaves the
// scan code. No moved code is the code of a key the editor acts on (Enter,
// keypad "/", Home, Left, Right, End), so a key that a modifier moves does
// nothing in the editor.
std::uint8_t ExtendedKeyCode(std::uint8_t scan, std::uint8_t keyState) {
  struct Moved {
    std::uint8_t scan;
    std::uint8_t alt;
    std::uint8_t ctrl;
    std::uint8_t shift;
  };
  using namespace platform;  // the scan codes' names
  // The keys of the digit row type characters: their scan codes stay
  // numbers.
  static constexpr Moved moved[] = {
      {2, 120, 0, 0},     {3, 121, 0, 0},     {4, 122, 0, 0},   // 1 2 3
      {5, 123, 0, 0},     {6, 124, 0, 0},     {7, 125, 0, 0},   // 4 5 6
      {8, 126, 0, 0},     {9, 127, 0, 0},     {10, 128, 0, 0},  // 7 8 9
      {11, 129, 0, 0},    {12, 130, 0, 0},    {13, 131, 0, 0},  // 0 - =
      {scanTab, 165, 148, 0},
      {scanEnter, 166, 0, 0},
      {scanKeypadDivide, 164, 149, 0},
      {scanKeypadMultiply, 0, 150, 0},
      {scanF1, 104, 94, 84},     {scanF2, 105, 95, 85},
      {scanF3, 106, 96, 86},     {scanF4, 107, 97, 87},
      {scanF5, 108, 98, 88},     {scanF6, 109, 99, 89},
      {scanF7, 110, 100, 90},    {scanF8, 111, 101, 91},
      {scanF9, 112, 102, 92},    {scanF10, 113, 103, 93},
      {scanF11, 139, 137, 135},  {scanF12, 140, 138, 136},
      {scanHome, 151, 119, 0},   {scanUp, 152, 141, 0},
      {scanPageUp, 153, 132, 0}, {scanLeft, 155, 115, 0},
      {scanRight, 157, 116, 0},  {scanEnd, 159, 117, 0},
      {scanDown, 160, 145, 0},   {scanPageDown, 161, 118, 0},
      {scanInsert, 162, 146, 0}, {scanDelete, 163, 147, 0},
  };
  int column = 0;  // none held
  if (keyState & anyAlt) {
    column = 1;
  } else if (keyState & anyCtrl) {
    column = 2;
  } else if (keyState & platform::SHIFT_PRESSED) {
    column = 3;
  }
  if (column == 0) {
    if (scan == scanF11) return 133;
    if (scan == scanF12) return 134;
    return scan;
  }
  for (const Moved& entry : moved) {
    if (entry.scan != scan) continue;
    std::uint8_t code = column == 1 ? entry.alt
                        : column == 2 ? entry.ctrl
                                      : entry.shift;
    return code != 0 ? code : scan;
  }
  return scan;
}


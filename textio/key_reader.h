// The key reader: the keys of the console's input events, one byte at a
// time, as the line editor takes them. A typed character is one byte of
// the display code page (textio/code_page.h); any other key that gives a
// key is an extended key, delivered as a 0 and then its code
// (ExtendedKeyCode); a code typed as Alt + keypad digits comes when Alt is
// released.
#pragma once

#include <cstdint>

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

// The byte the Esc key gives.
constexpr std::uint8_t escapeByte = '\x1B';

// Nothing taken and not delivered, no Alt code begun.
void ResetKeyReader();

// Whether a key is ready, from the events ConsoleInput's console holds
// now; never waits.
bool PollKey();
// The next key, waiting on ConsoleInput's handle until one comes;
// endOfDataByte once the console input is lost.
std::uint8_t NextKey();
std::uint8_t ExtendedKeyCode(std::uint8_t scan, std::uint8_t keyState);

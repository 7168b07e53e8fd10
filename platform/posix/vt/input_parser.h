// The terminal input parser: everything a terminal sends to the program,
// keys and answers to queries alike, one result at a time, each a kind and
// its data. Pure: no I/O, no state; the one reader (terminal_input.cc)
// keeps the bytes and what it asked the terminal.
//
// A key gives the events a Windows console gives on a US keyboard: the
// modifiers it was typed with pressed (Ctrl, Alt, Shift), its key-down, its
// key-up, the modifiers released. Virtual key code, scan code, character
// and control-key state are those Windows reports (ReadConsoleInputW's):
// characters beyond ASCII arrive as UTF-8 and are delivered as their UTF-16
// unit, U+FFFD for one beyond the BMP; the key reader turns them into
// bytes of its code page.
//
// A cursor-position report and a key can share one form: xterm sends F3
// with modifiers as "ESC [ 1 ; m R", and "ESC [ 1 ; 2 R" is as well Shift+F3
// as the report "row 1, column 2". A terminal sends a report only when it
// is asked, so the reader says whether one is outstanding (a query was
// written and its answer not read yet):
//   - while one is, "ESC [ row ; column R" (both numbers given) is the
//     report, even where it has the form of a key: the answer comes within
//     milliseconds of the query, and a modified F3 typed in that window
//     would be taken for it, the price of telling the two apart at all;
//   - otherwise it is never a report: "ESC [ 1 ; m R" is F3 with its
//     modifiers, and any other row is a stray report, ignored.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::vt {

// The most events one key gives: three modifiers down, the key down and
// up, three modifiers up.
constexpr int maxKeyEvents = 8;

enum class InputKind : std::uint8_t {
  // The start of a sequence (or of a UTF-8 character) that more bytes may
  // complete: nothing is consumed, and the reader waits for more.
  incomplete,
  // A sequence that stands for nothing the console reports (an unknown
  // key, a mouse report, a stray cursor report, noise): consumed, dropped.
  ignored,
  key,           // the key's events
  focus,         // the terminal gained or lost the focus: one FOCUS_EVENT
  cursorReport,  // the answer to a cursor-position query
};

struct ParsedInput {
  InputKind kind;
  int consumed;    // bytes taken from the front; 0 only when incomplete
  int eventCount;  // key: its events; focus: 1; else 0
  InputRecord events[maxKeyEvents];
  int row;         // cursorReport: the cursor, 1-based as the terminal
  int column;      // sends it
};

// What the reader knows that the bytes do not tell.
struct InputContext {
  // No more bytes are coming (the short wait after an ESC has passed): an
  // unfinished sequence is taken as it stands, so a lone ESC is the Esc
  // key and ESC followed by a key is Alt with that key. Otherwise an
  // unfinished sequence is incomplete.
  bool complete = false;
  // A cursor-position query is waiting for its answer.
  bool reportOutstanding = false;
};

// A key-down or key-up as a Windows console delivers it: wRepeatCount 1.
constexpr InputRecord KeyInputRecord(bool down, std::uint16_t virtualKey,
                                     std::uint16_t scan, char16_t character,
                                     std::uint32_t controlKeyState) {
  InputRecord record{};
  record.EventType = KEY_EVENT;
  record.KeyEvent.bKeyDown = down;
  record.KeyEvent.wRepeatCount = 1;
  record.KeyEvent.wVirtualKeyCode = virtualKey;
  record.KeyEvent.wVirtualScanCode = scan;
  record.KeyEvent.UnicodeChar = character;
  record.KeyEvent.dwControlKeyState = controlKeyState;
  return record;
}

// Parses what stands at the front of bytes[0, count).
ParsedInput ParseTerminalInput(const std::uint8_t* bytes, int count,
                               InputContext context);

}  // namespace platform::vt

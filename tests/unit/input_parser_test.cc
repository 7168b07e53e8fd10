// The terminal input parser: bytes as terminals send them, the key events a
// Windows console gives for the same keys on a US keyboard, and the
// answers to cursor-position queries told from the keys.
#include "platform/posix/vt/input_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;  // the key codes' and key states' names
using platform::vt::InputContext;
using platform::vt::InputKind;
using platform::vt::ParsedInput;
using platform::vt::ParseTerminalInput;

constexpr std::uint32_t ctrl = LEFT_CTRL_PRESSED;
constexpr std::uint32_t alt = LEFT_ALT_PRESSED;
constexpr std::uint32_t shift = SHIFT_PRESSED;
constexpr std::uint32_t enhanced = ENHANCED_KEY;

struct KeyRow {
  const char* name;
  std::string bytes;
  std::uint16_t virtualKey;
  std::uint16_t scan;
  char16_t character;
  std::uint32_t state;
};

ParsedInput Parse(const std::string& bytes, InputContext context) {
  return ParseTerminalInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                            static_cast<int>(bytes.size()), context);
}

// With no report outstanding: keys only.
ParsedInput Decode(const std::string& bytes, bool complete = true) {
  return Parse(bytes, InputContext{complete, false});
}

bool IsModifier(std::uint16_t virtualKey) {
  return virtualKey == VK_SHIFT || virtualKey == VK_CONTROL ||
         virtualKey == VK_MENU;
}

// The key-down of the key itself, between its modifiers' events.
const InputRecord* MainKeyDown(const ParsedInput& decoded) {
  for (int i = 0; i < decoded.eventCount; ++i) {
    const InputRecord& record = decoded.events[i];
    if (record.EventType == platform::KEY_EVENT && record.KeyEvent.bKeyDown &&
        !IsModifier(record.KeyEvent.wVirtualKeyCode)) {
      return &record;
    }
  }
  return nullptr;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\x1B') {
      out += "ESC ";
    } else if (c < 32 || c >= 127) {
      out += "\\x" + std::to_string(c) + " ";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

const KeyRow keyRows[] = {
    // Printable characters, with Shift where a US keyboard needs it.
    {"letter", "a", 'A', 30, 'a', 0},
    {"capital letter", "A", 'A', 30, 'A', shift},
    {"digit", "5", '5', 6, '5', 0},
    {"shifted digit", "%", '5', 6, '%', shift},
    {"space", " ", VK_SPACE, 57, ' ', 0},
    {"slash", "/", VK_OEM_2, 53, '/', 0},
    {"question mark", "?", VK_OEM_2, 53, '?', shift},
    {"tilde", "~", VK_OEM_3, 41, '~', shift},
    {"backslash", "\\", VK_OEM_5, 43, '\\', 0},
    // Enter, Backspace, Tab, Esc.
    {"Enter as CR", "\r", VK_RETURN, scanEnter, '\r', 0},
    {"Enter as LF", "\n", VK_RETURN, scanEnter, '\r', 0},
    {"Backspace as DEL", "\x7f", VK_BACK, scanBackspace, '\b', 0},
    {"Backspace as Ctrl-H", "\x08", VK_BACK, scanBackspace, '\b', 0},
    {"Tab", "\t", VK_TAB, scanTab, '\t', 0},
    {"Shift+Tab", "\x1b[Z", VK_TAB, scanTab, '\t', shift},
    {"Esc alone", "\x1b", VK_ESCAPE, scanEscape, '\x1B', 0},
    // Cursor keys: CSI, SS3 (application cursor mode), the VT220 numbers
    // and rxvt's 7 and 8.
    {"Up CSI", "\x1b[A", VK_UP, scanUp, 0, enhanced},
    {"Down CSI", "\x1b[B", VK_DOWN, scanDown, 0, enhanced},
    {"Right CSI", "\x1b[C", VK_RIGHT, scanRight, 0, enhanced},
    {"Left CSI", "\x1b[D", VK_LEFT, scanLeft, 0, enhanced},
    {"Home CSI", "\x1b[H", VK_HOME, scanHome, 0, enhanced},
    {"End CSI", "\x1b[F", VK_END, scanEnd, 0, enhanced},
    {"Up SS3", "\x1bOA", VK_UP, scanUp, 0, enhanced},
    {"Down SS3", "\x1bOB", VK_DOWN, scanDown, 0, enhanced},
    {"Right SS3", "\x1bOC", VK_RIGHT, scanRight, 0, enhanced},
    {"Left SS3", "\x1bOD", VK_LEFT, scanLeft, 0, enhanced},
    {"Home SS3", "\x1bOH", VK_HOME, scanHome, 0, enhanced},
    {"End SS3", "\x1bOF", VK_END, scanEnd, 0, enhanced},
    {"Home 1~", "\x1b[1~", VK_HOME, scanHome, 0, enhanced},
    {"End 4~", "\x1b[4~", VK_END, scanEnd, 0, enhanced},
    {"Home 7~", "\x1b[7~", VK_HOME, scanHome, 0, enhanced},
    {"End 8~", "\x1b[8~", VK_END, scanEnd, 0, enhanced},
    {"Insert", "\x1b[2~", VK_INSERT, scanInsert, 0, enhanced},
    {"Delete", "\x1b[3~", VK_DELETE, scanDelete, 0, enhanced},
    {"Page Up", "\x1b[5~", VK_PRIOR, scanPageUp, 0, enhanced},
    {"Page Down", "\x1b[6~", VK_NEXT, scanPageDown, 0, enhanced},
    {"keypad 5, Num Lock off", "\x1b[E", VK_CLEAR, scanClear, 0, 0},
    // Function keys.
    {"F1 SS3", "\x1bOP", VK_F1, scanF1, 0, 0},
    {"F2 SS3", "\x1bOQ", VK_F2, scanF2, 0, 0},
    {"F3 SS3", "\x1bOR", VK_F3, scanF3, 0, 0},
    {"F4 SS3", "\x1bOS", VK_F4, scanF4, 0, 0},
    {"F1 11~", "\x1b[11~", VK_F1, scanF1, 0, 0},
    {"F4 14~", "\x1b[14~", VK_F4, scanF4, 0, 0},
    {"F5", "\x1b[15~", VK_F5, scanF5, 0, 0},
    {"F6", "\x1b[17~", VK_F6, scanF6, 0, 0},
    {"F7", "\x1b[18~", VK_F7, scanF7, 0, 0},
    {"F8", "\x1b[19~", VK_F8, scanF8, 0, 0},
    {"F9", "\x1b[20~", VK_F9, scanF9, 0, 0},
    {"F10", "\x1b[21~", VK_F10, scanF10, 0, 0},
    {"F11", "\x1b[23~", VK_F11, scanF11, 0, 0},
    {"F12", "\x1b[24~", VK_F12, scanF12, 0, 0},
    {"F1 Linux console", "\x1b[[A", VK_F1, scanF1, 0, 0},
    {"F5 Linux console", "\x1b[[E", VK_F5, scanF5, 0, 0},
    // Modifiers from CSI parameters (1 + Shift 1, Alt 2, Ctrl 4, Meta 8).
    {"Shift+Home", "\x1b[1;2H", VK_HOME, scanHome, 0, enhanced | shift},
    {"Alt+Right", "\x1b[1;3C", VK_RIGHT, scanRight, 0, enhanced | alt},
    {"Ctrl+Left", "\x1b[1;5D", VK_LEFT, scanLeft, 0, enhanced | ctrl},
    {"Ctrl+Shift+Up", "\x1b[1;6A", VK_UP, scanUp, 0, enhanced | ctrl | shift},
    {"Ctrl+Alt+End", "\x1b[1;7F", VK_END, scanEnd, 0, enhanced | ctrl | alt},
    {"Meta+Left as Alt", "\x1b[1;9D", VK_LEFT, scanLeft, 0, enhanced | alt},
    {"Shift+F1", "\x1b[1;2P", VK_F1, scanF1, 0, shift},
    {"Ctrl+Delete", "\x1b[3;5~", VK_DELETE, scanDelete, 0, enhanced | ctrl},
    {"Ctrl+F5", "\x1b[15;5~", VK_F5, scanF5, 0, ctrl},
    {"Alt+F12", "\x1b[24;3~", VK_F12, scanF12, 0, alt},
    {"Ctrl+Left, old xterm SS3", "\x1bO5D", VK_LEFT, scanLeft, 0,
     enhanced | ctrl},
    {"Ctrl+Left, rxvt", "\x1bOd", VK_LEFT, scanLeft, 0, enhanced | ctrl},
    {"Shift+Left, rxvt", "\x1b[d", VK_LEFT, scanLeft, 0, enhanced | shift},
    {"Ctrl+Home, rxvt", "\x1b[7^", VK_HOME, scanHome, 0, enhanced | ctrl},
    {"Shift+End, rxvt", "\x1b[8$", VK_END, scanEnd, 0, enhanced | shift},
    {"Ctrl+Shift+Delete, rxvt", "\x1b[3@", VK_DELETE, scanDelete, 0,
     enhanced | ctrl | shift},
    // Alt sent as ESC before the key.
    {"Alt+letter", "\x1b" "a", 'A', 30, 'a', alt},
    {"Alt+capital letter", "\x1b" "A", 'A', 30, 'A', alt | shift},
    {"Alt+digit", "\x1b" "6", '6', 7, '6', alt},
    {"Alt+Backspace", "\x1b\x7f", VK_BACK, scanBackspace, '\b', alt},
    {"Alt+Enter", "\x1b\r", VK_RETURN, scanEnter, '\r', alt},
    {"Alt+Ctrl+letter", "\x1b\x01", 'A', 30, '\x01', alt | ctrl},
    {"Alt+Up", "\x1b\x1b[A", VK_UP, scanUp, 0, enhanced | alt},
    {"Alt+F1", "\x1b\x1bOP", VK_F1, scanF1, 0, alt},
    {"Alt+Esc", "\x1b\x1b", VK_ESCAPE, scanEscape, '\x1B', alt},
    {"Alt+O, no more bytes", "\x1bO", 'O', 24, 'O', alt | shift},
    {"Alt+[, no more bytes", "\x1b[", VK_OEM_4, 26, '[', alt},
    {"Alt+UTF-8 character", "\x1b\xc3\xb1", 0, 0, 241, alt},
    // The keypad in application keypad mode.
    {"keypad Enter", "\x1bOM", VK_RETURN, scanEnter, '\r', enhanced},
    {"Ctrl+keypad Enter", "\x1bO5M", VK_RETURN, scanEnter, '\n',
     enhanced | ctrl},
    {"Ctrl+keypad Enter, CSI form", "\x1b[1;5M", VK_RETURN, scanEnter, '\n',
     enhanced | ctrl},
    {"Shift+keypad /, CSI form", "\x1b[1;2o", VK_DIVIDE, scanKeypadDivide,
     '/', enhanced | shift},
    {"keypad /", "\x1bOo", VK_DIVIDE, scanKeypadDivide, '/', enhanced},
    {"keypad *", "\x1bOj", VK_MULTIPLY, scanKeypadMultiply, '*', 0},
    {"keypad -", "\x1bOm", VK_SUBTRACT, scanKeypadSubtract, '-', 0},
    {"keypad +", "\x1bOk", VK_ADD, scanKeypadAdd, '+', 0},
    {"keypad .", "\x1bOn", VK_DECIMAL, scanDelete, '.', 0},
    {"keypad 0", "\x1bOp", VK_NUMPAD0, scanInsert, '0', 0},
    {"keypad 1", "\x1bOq", VK_NUMPAD0 + 1, scanEnd, '1', 0},
    {"keypad 5", "\x1bOu", VK_NUMPAD0 + 5, scanClear, '5', 0},
    {"keypad 7", "\x1bOw", VK_NUMPAD0 + 7, scanHome, '7', 0},
    {"keypad 9", "\x1bOy", VK_NUMPAD0 + 9, scanPageUp, '9', 0},
    // Ctrl with letters and the other control bytes.
    {"Ctrl+A", "\x01", 'A', 30, '\x01', ctrl},
    {"Ctrl+C", "\x03", 'C', 46, '\x03', ctrl},
    {"Ctrl+S", "\x13", 'S', 31, '\x13', ctrl},
    {"Ctrl+Y", "\x19", 'Y', 21, '\x19', ctrl},
    {"Ctrl+Z", "\x1a", 'Z', 44, '\x1A', ctrl},
    {"Ctrl+Space", std::string("\0", 1), VK_SPACE, 57, '\0', ctrl},
    {"Ctrl+backslash", "\x1c", VK_OEM_5, 43, '\x1C', ctrl},
    {"Ctrl+]", "\x1d", VK_OEM_6, 27, '\x1D', ctrl},
    {"Ctrl+^", "\x1e", '6', 7, '\x1E', ctrl | shift},
    {"Ctrl+_", "\x1f", VK_OEM_MINUS, 12, '\x1F', ctrl | shift},
    // UTF-8 to the character itself, as ReadConsoleInputW gives it; U+FFFD
    // beyond the BMP, "?" for what is no UTF-8.
    {"n with tilde", "\xc3\xb1", 0, 0, u'\u00F1', 0},
    {"e with acute", "\xc3\xa9", 0, 0, u'\u00E9', 0},
    {"inverted question mark", "\xc2\xbf", 0, 0, u'\u00BF', 0},
    {"euro sign", "\xe2\x82\xac", 0, 0, u'\u20AC', 0},
    {"left double quote", "\xe2\x80\x9c", 0, 0, u'\u201C', 0},
    {"check mark", "\xe2\x9c\x93", 0, 0, u'\u2713', 0},
    {"emoji, beyond the BMP", "\xf0\x9f\x98\x80", 0, 0, u'\uFFFD', 0},
    {"C1 control", "\xc2\x85", 0, 0, u'\u0085', 0},
    {"stray continuation byte", "\x80", 0, 0, '?', 0},
    {"overlong slash", "\xe0\x80\xaf", 0, 0, '?', 0},
    {"encoded surrogate", "\xed\xa0\x80", 0, 0, '?', 0},
    {"cut-off character, no more bytes", "\xc3", 0, 0, '?', 0},
};

TEST(InputParser, GivesTheKeyEventsAWindowsConsoleGives) {
  for (const KeyRow& row : keyRows) {
    SCOPED_TRACE(std::string(row.name) + ": " + Printable(row.bytes));
    ParsedInput decoded = Decode(row.bytes);
    EXPECT_EQ(decoded.consumed, static_cast<int>(row.bytes.size()));
    const InputRecord* down = MainKeyDown(decoded);
    if (row.virtualKey == 0 && row.scan == 0 && row.character == 0) {
      EXPECT_EQ(down, nullptr) << "no key expected";
      continue;
    }
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->KeyEvent.wVirtualKeyCode, row.virtualKey);
    EXPECT_EQ(down->KeyEvent.wVirtualScanCode, row.scan);
    EXPECT_EQ(down->KeyEvent.UnicodeChar, row.character);
    EXPECT_EQ(down->KeyEvent.dwControlKeyState, row.state);
    EXPECT_EQ(down->KeyEvent.wRepeatCount, 1);
  }
}

// One key-down and its key-up, wrapped in the presses and releases of its
// modifiers, each event with the modifiers held at that moment.
TEST(InputParser, EveryKeyDownIsFollowedByItsKeyUp) {
  struct Expected {
    std::uint16_t virtualKey;
    bool down;
    std::uint32_t state;
  };
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<Expected> events;
  };
  const Row rows[] = {
      {"plain letter", "x", {{'X', true, 0}, {'X', false, 0}}},
      {"capital letter",
       "X",
       {{VK_SHIFT, true, shift}, {'X', true, shift}, {'X', false, shift},
        {VK_SHIFT, false, 0}}},
      {"Ctrl+Alt+Shift+Up",
       "\x1b[1;8A",
       {{VK_CONTROL, true, ctrl},
        {VK_MENU, true, ctrl | alt},
        {VK_SHIFT, true, ctrl | alt | shift},
        {VK_UP, true, enhanced | ctrl | alt | shift},
        {VK_UP, false, enhanced | ctrl | alt | shift},
        {VK_SHIFT, false, ctrl | alt},
        {VK_MENU, false, ctrl},
        {VK_CONTROL, false, 0}}},
      {"Alt+letter",
       "\x1bq",
       {{VK_MENU, true, alt},
        {'Q', true, alt},
        {'Q', false, alt},
        {VK_MENU, false, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ParsedInput decoded = Decode(row.bytes);
    ASSERT_EQ(decoded.eventCount, static_cast<int>(row.events.size()));
    for (int i = 0; i < decoded.eventCount; ++i) {
      SCOPED_TRACE(i);
      const platform::KeyEventRecord& key = decoded.events[i].KeyEvent;
      EXPECT_EQ(decoded.events[i].EventType, platform::KEY_EVENT);
      EXPECT_EQ(key.wVirtualKeyCode, row.events[i].virtualKey);
      EXPECT_EQ(key.bKeyDown, row.events[i].down);
      EXPECT_EQ(key.dwControlKeyState, row.events[i].state);
    }
  }
}

// Sequences that stand for no key are taken whole and give nothing, so
// that their bytes never reach the line as typed characters.
TEST(InputParser, SequencesOfNoKeyAreDroppedWhole) {
  struct Row {
    const char* name;
    std::string bytes;
  };
  const Row rows[] = {
      {"unknown tilde number", "\x1b[99~"},
      {"bracketed paste start", "\x1b[200~"},
      {"stray cursor position report", "\x1b[24;80R"},
      {"SGR mouse report", "\x1b[<0;3;4M"},
      {"unknown SS3 final", "\x1bOz"},
      {"unknown final", "\x1b[1;5z"},
      {"sequence cut short, no more bytes", "\x1b[1;5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ParsedInput decoded = Decode(row.bytes);
    EXPECT_EQ(decoded.consumed, static_cast<int>(row.bytes.size()));
    EXPECT_EQ(decoded.eventCount, 0);
  }
  ParsedInput focus = Decode("\x1b[I");
  EXPECT_EQ(focus.consumed, 3);
  EXPECT_EQ(focus.kind, InputKind::focus);
  ASSERT_EQ(focus.eventCount, 1);
  EXPECT_EQ(focus.events[0].EventType, platform::FOCUS_EVENT);
}

// With more bytes possibly on their way, the start of a sequence or of a
// character consumes nothing; the reader waits and decodes again.
TEST(InputParser, AnUnfinishedSequenceWaitsForMoreBytes) {
  const char* prefixes[] = {"\x1b",     "\x1b[",   "\x1bO",    "\x1b[1",
                            "\x1b[1;",  "\x1b[1;5", "\x1b[[",   "\x1b\x1b",
                            "\x1b\x1b[", "\xc3",   "\xe2\x82", "\xf0\x9f\x98"};
  for (const char* prefix : prefixes) {
    SCOPED_TRACE(Printable(prefix));
    ParsedInput decoded = Decode(prefix, false);
    EXPECT_EQ(decoded.kind, InputKind::incomplete);
    EXPECT_EQ(decoded.consumed, 0);
    EXPECT_EQ(decoded.eventCount, 0);
  }
}

// A key followed by more input takes only its own bytes.
TEST(InputParser, TakesOnlyTheFirstKey) {
  struct Row {
    std::string bytes;
    int consumed;
  };
  const Row rows[] = {
      {"ab", 1},           {"\x1b[Ab", 3},    {"\x1b[1;5Dx", 6},
      {"\xc3\xb1z", 2},    {"\x1bOMq", 3},    {"\x1b\x1b\x1b", 2},
      {"\xc3" "A", 1},     {"\x1b[1\x1b[A", 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Printable(row.bytes));
    EXPECT_EQ(Decode(row.bytes, false).consumed, row.consumed);
  }
}

// The events of a stream do not depend on how its bytes were split by the
// reads that brought them: decoding as bytes trickle in one at a time
// gives what decoding them all at once gives.
TEST(InputParser, SplitReadsGiveTheSameKeys) {
  std::string input;
  for (const KeyRow& row : keyRows) {
    // A lone ESC or a cut-off character only decodes alone.
    if (row.bytes == "\x1b" || row.bytes == "\x1b\x1b" ||
        row.bytes == "\x1bO" || row.bytes == "\x1b[" || row.bytes == "\xc3") {
      continue;
    }
    input += row.bytes;
  }
  auto decodeAll = [](const std::string& bytes, bool trickle) {
    std::vector<std::string> keys;
    std::string pending;
    std::size_t next = 0;
    for (;;) {
      bool complete = !trickle || next == bytes.size();
      if (!trickle) {
        pending = bytes;
        next = bytes.size();
        trickle = true;  // from here on, drain
      }
      ParsedInput decoded = Decode(pending, complete);
      if (decoded.consumed == 0) {
        if (next == bytes.size()) break;
        pending += bytes[next++];
        continue;
      }
      for (int i = 0; i < decoded.eventCount; ++i) {
        const platform::KeyEventRecord& key = decoded.events[i].KeyEvent;
        keys.push_back(std::to_string(key.wVirtualKeyCode) + "/" +
                       std::to_string(key.bKeyDown) + "/" +
                       std::to_string(key.UnicodeChar) +
                       "/" + std::to_string(key.dwControlKeyState));
      }
      pending.erase(0, static_cast<std::size_t>(decoded.consumed));
    }
    return keys;
  };
  std::vector<std::string> whole = decodeAll(input, false);
  std::vector<std::string> trickled = decodeAll(input, true);
  EXPECT_GT(whole.size(), 200u);
  EXPECT_EQ(trickled, whole);
}

// What the reader makes of the input, result by result: the input parsed
// from the front as it arrives (all at once, or one byte per read), the
// rest taken as it stands once nothing more comes, with `outstanding`
// queries waiting for their answers, one less after each report.
std::vector<std::string> Walk(const std::string& bytes, int outstanding,
                              bool trickle) {
  std::vector<std::string> results;
  std::string pending = trickle ? "" : bytes;
  std::size_t next = trickle ? 0 : bytes.size();
  for (;;) {
    bool complete = next == bytes.size();
    ParsedInput parsed = Parse(pending, InputContext{complete, outstanding > 0});
    if (parsed.consumed == 0) {
      EXPECT_EQ(parsed.kind, InputKind::incomplete);
      if (next == bytes.size()) break;
      pending += bytes[next++];
      continue;
    }
    switch (parsed.kind) {
      case InputKind::key: {
        const InputRecord* down = MainKeyDown(parsed);
        if (down == nullptr) {
          ADD_FAILURE() << "a key without its key-down";
          break;
        }
        const platform::KeyEventRecord& key = down->KeyEvent;
        results.push_back(
            "key " + std::to_string(key.wVirtualKeyCode) + "/" +
            std::to_string(key.UnicodeChar) + "/" +
            std::to_string(key.dwControlKeyState));
        break;
      }
      case InputKind::cursorReport:
        results.push_back("report " + std::to_string(parsed.row) + ";" +
                          std::to_string(parsed.column));
        --outstanding;
        break;
      case InputKind::focus:
        results.push_back("focus");
        break;
      case InputKind::ignored:
        results.push_back("ignored");
        break;
      case InputKind::incomplete:
        ADD_FAILURE() << "incomplete, yet bytes consumed";
        break;
    }
    pending.erase(0, static_cast<std::size_t>(parsed.consumed));
  }
  return results;
}

std::string KeyText(std::uint16_t virtualKey, std::uint8_t character,
                    std::uint32_t state) {
  return "key " + std::to_string(virtualKey) + "/" +
         std::to_string(character) + "/" + std::to_string(state);
}

// A report is taken only while a query waits for one: then "ESC [ 1 ; 2 R"
// is the answer "row 1, column 2"; with none outstanding the same bytes
// are Shift+F3, as xterm sends it, and any other row a stray report.
TEST(InputParser, TellsCursorReportsFromKeys) {
  const std::string a = KeyText('A', 'a', 0);
  const std::string b = KeyText('B', 'b', 0);
  const std::string c = KeyText('C', 'c', 0);
  const std::string d = KeyText('D', 'd', 0);
  const std::string up = KeyText(VK_UP, 0, enhanced);
  const std::string esc = KeyText(VK_ESCAPE, '\x1B', 0);
  const std::string shiftF3 = KeyText(VK_F3, 0, shift);
  struct Row {
    const char* name;
    std::string bytes;
    int outstanding;
    std::vector<std::string> results;
  };
  const Row rows[] = {
      {"a report alone", "[12;5R", 1, {"report 12;5"}},
      {"keys around a report", "ab[3;40Rcd", 1, {a, b, "report 3;40", c, d}},
      {"an arrow key is a key", "[A", 1, {up}},
      {"Esc, then a report", "[1;2R", 1, {esc, "report 1;2"}},
      {"Shift+F3 while no report is outstanding", "[1;2R", 0, {shiftF3}},
      {"a stray report while none is outstanding", "[24;80R", 0, {"ignored"}},
      {"only as many reports as were asked for", "[5;5R[1;2R", 1,
       {"report 5;5", shiftF3}},
      {"a report without a column is no report", "[12R", 1, {"ignored"}},
      {"a report without a row is no report", "[;40R", 1, {"ignored"}},
      {"three numbers are no report", "[1;2;3R", 1, {shiftF3}},
      {"a private marker is no report", "[?12;40R", 1, {"ignored"}},
      {"an unfinished report is no report once nothing more comes",
       "[1;2", 1, {"ignored"}},
      {"Alt+[ then digits", "[9x", 1, {"ignored"}},
      {"focus beside a report", "[I[7;1R", 1, {"focus", "report 7;1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + ": " + Printable(row.bytes));
    EXPECT_EQ(Walk(row.bytes, row.outstanding, false), row.results);
    EXPECT_EQ(Walk(row.bytes, row.outstanding, true), row.results)
        << "one byte per read";
  }
}

}  // namespace

#include "platform/posix/vt/input_parser.h"

#include "platform/utf8.h"

namespace platform::vt {
namespace {

constexpr std::uint8_t escape = '\x1B';
constexpr std::uint8_t deleteByte = '\x7F';  // DEL
constexpr char16_t replacementCharacter = u'\uFFFD';

// A key as Windows reports its key-down. `state` holds ENHANCED_KEY and the
// modifier bits (SHIFT_PRESSED, LEFT_CTRL_PRESSED, LEFT_ALT_PRESSED).
struct Key {
  std::uint16_t virtualKey;
  std::uint16_t scan;
  char16_t character;
  std::uint32_t state;
};

// ---------------------------------------------------------------------------
// Keys of a US keyboard
// ---------------------------------------------------------------------------

// The cursor block and the function keys give no character; the cursor
// block, keypad Enter and keypad "/" are enhanced keys.
constexpr Key keyUp{VK_UP, scanUp, 0, ENHANCED_KEY};
constexpr Key keyDown{VK_DOWN, scanDown, 0, ENHANCED_KEY};
constexpr Key keyRight{VK_RIGHT, scanRight, 0, ENHANCED_KEY};
constexpr Key keyLeft{VK_LEFT, scanLeft, 0, ENHANCED_KEY};
constexpr Key keyHome{VK_HOME, scanHome, 0, ENHANCED_KEY};
constexpr Key keyEnd{VK_END, scanEnd, 0, ENHANCED_KEY};
constexpr Key keyInsert{VK_INSERT, scanInsert, 0, ENHANCED_KEY};
constexpr Key keyDelete{VK_DELETE, scanDelete, 0, ENHANCED_KEY};
constexpr Key keyPageUp{VK_PRIOR, scanPageUp, 0, ENHANCED_KEY};
constexpr Key keyPageDown{VK_NEXT, scanPageDown, 0, ENHANCED_KEY};
constexpr Key keyClear{VK_CLEAR, scanClear, 0, 0};  // keypad 5, Num Lock off
constexpr Key keyEnter{VK_RETURN, scanEnter, '\r', 0};
constexpr Key keyTab{VK_TAB, scanTab, '\t', 0};
constexpr Key keyBackspace{VK_BACK, scanBackspace, '\b', 0};
constexpr Key keyEscape{VK_ESCAPE, scanEscape, escape, 0};
constexpr Key keyBackTab{VK_TAB, scanTab, '\t', SHIFT_PRESSED};
constexpr Key keypadEnter{VK_RETURN, scanEnter, '\r', ENHANCED_KEY};
constexpr Key keypadDivide{VK_DIVIDE, scanKeypadDivide, '/', ENHANCED_KEY};
constexpr Key keypadMultiply{VK_MULTIPLY, scanKeypadMultiply, '*', 0};
constexpr Key keypadSubtract{VK_SUBTRACT, scanKeypadSubtract, '-', 0};
constexpr Key keypadAdd{VK_ADD, scanKeypadAdd, '+', 0};
constexpr Key keypadDecimal{VK_DECIMAL, scanDelete, '.', 0};
constexpr Key keypadSeparator{VK_SEPARATOR, scanDelete, ',', 0};

// F1 to F12. Their scan codes follow one another from F1 to F10, then
// from F11 to F12.
constexpr Key FunctionKey(int n) {
  int scan = n <= 10 ? scanF1 + (n - 1) : scanF11 + (n - 11);
  return Key{static_cast<std::uint16_t>(VK_F1 + (n - 1)),
             static_cast<std::uint16_t>(scan), 0, 0};
}

// Num Lock on: VK_NUMPAD0 to VK_NUMPAD9 with their digit.
constexpr Key KeypadDigit(int digit) {
  return Key{static_cast<std::uint16_t>(VK_NUMPAD0 + digit),
             scanKeypadDigit[digit], static_cast<char16_t>('0' + digit),
             0};
}

// The character keys of a US keyboard in runs of scan codes that follow
// one another: the characters each key types without and with Shift, and
// the scan code of the run's first key. A run is a row of keys but for "`"
// (41), left of "1", and "\" (43), right of "]", which the numbering puts
// after ";" and "'" and before "z".
struct KeyboardRow {
  const char* plain;
  const char* shifted;
  std::uint16_t firstScan;
};

constexpr KeyboardRow keyboardRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 2},
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
    {" ", " ", 57},
};

// The virtual keys of the character keys that type no letter or digit (a
// letter's or a digit's is the capital character).
struct OemKey {
  char plain;
  std::uint16_t virtualKey;
};

constexpr OemKey oemKeys[] = {
    {'-', VK_OEM_MINUS},  {'=', VK_OEM_PLUS}, {'[', VK_OEM_4},
    {']', VK_OEM_6},      {';', VK_OEM_1},    {'\'', VK_OEM_7},
    {'`', VK_OEM_3},      {'\\', VK_OEM_5},  {',', VK_OEM_COMMA},
    {'.', VK_OEM_PERIOD}, {'/', VK_OEM_2},    {' ', VK_SPACE},
};

// The virtual key of the key that types `plain` without Shift.
constexpr std::uint16_t VirtualKeyOf(char plain) {
  for (const OemKey& key : oemKeys) {
    if (key.plain == plain) return key.virtualKey;
  }
  if (plain >= 'a' && plain <= 'z') {
    return static_cast<std::uint16_t>(plain - 'a' + 'A');
  }
  return static_cast<std::uint16_t>(plain);
}

// The key that types the ASCII character `c` (32 to 126).
constexpr Key PrintableKeyOf(std::uint8_t c) {
  for (const KeyboardRow& row : keyboardRows) {
    for (int i = 0; row.plain[i] != 0; ++i) {
      auto scan = static_cast<std::uint16_t>(row.firstScan + i);
      std::uint16_t virtualKey = VirtualKeyOf(row.plain[i]);
      if (row.plain[i] == c) return Key{virtualKey, scan, c, 0};
      if (row.shifted[i] == c) return Key{virtualKey, scan, c, SHIFT_PRESSED};
    }
  }
  return Key{0, 0, c, 0};
}

// The "=" key, as the keypad's "=" (which a US keyboard lacks).
constexpr Key keypadEqual = PrintableKeyOf('=');

// Ctrl with the key that types `typed` (and Shift where that needs it),
// giving the control byte `c`.
Key CtrlWith(char typed, std::uint8_t c) {
  Key key = PrintableKeyOf(static_cast<std::uint8_t>(typed));
  return Key{key.virtualKey, key.scan, c, key.state | LEFT_CTRL_PRESSED};
}

// The control bytes. Ctrl with a letter gives the letter's position in the
// alphabet, except where a key of its own sends that byte: Backspace ('\b',
// and DEL), Tab ('\t') and Enter ('\r'). A terminal that turns CR into LF
// sends '\n' for Enter, and Ctrl-J cannot be told from it, so '\n' is Enter
// too.
Key ControlKeyOf(std::uint8_t c) {
  switch (c) {
    case '\0':
      return CtrlWith(' ', c);
    case '\b':
    case deleteByte:
      return keyBackspace;
    case '\t':
      return keyTab;
    case '\n':
    case '\r':
      return keyEnter;
    case escape:
      return keyEscape;
    case '\x1C':
      return CtrlWith('\\', c);
    case '\x1D':
      return CtrlWith(']', c);
    case '\x1E':
      return CtrlWith('^', c);
    case '\x1F':
      return CtrlWith('_', c);
    default:
      return CtrlWith(static_cast<char>('a' + c - 1), c);
  }
}

// ---------------------------------------------------------------------------
// Escape sequences
// ---------------------------------------------------------------------------

// The final byte of a CSI ("ESC [") or SS3 ("ESC O") sequence, and the key.
struct FinalKey {
  std::uint8_t final;
  Key key;
};

// Both introducers: the cursor keys in normal and in application cursor
// mode, F1 to F4 as VT100 PF keys (SS3) or with modifiers (CSI 1;m P).
constexpr FinalKey cursorFinals[] = {
    {'A', keyUp},          {'B', keyDown},        {'C', keyRight},
    {'D', keyLeft},        {'H', keyHome},        {'F', keyEnd},
    {'E', keyClear},       {'P', FunctionKey(1)}, {'Q', FunctionKey(2)},
    {'R', FunctionKey(3)}, {'S', FunctionKey(4)},
};

// SS3 only: the keypad in application keypad mode; rxvt's Ctrl+arrows.
constexpr FinalKey keypadFinals[] = {
    {'M', keypadEnter},     {'o', keypadDivide},   {'j', keypadMultiply},
    {'m', keypadSubtract},  {'k', keypadAdd},      {'n', keypadDecimal},
    {'l', keypadSeparator}, {'X', keypadEqual},    {'p', KeypadDigit(0)},
    {'q', KeypadDigit(1)},  {'r', KeypadDigit(2)}, {'s', KeypadDigit(3)},
    {'t', KeypadDigit(4)},  {'u', KeypadDigit(5)}, {'v', KeypadDigit(6)},
    {'w', KeypadDigit(7)},  {'x', KeypadDigit(8)}, {'y', KeypadDigit(9)},
    {'a', Key{keyUp.virtualKey, keyUp.scan, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED}},
    {'b', Key{keyDown.virtualKey, keyDown.scan, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED}},
    {'c', Key{keyRight.virtualKey, keyRight.scan, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED}},
    {'d', Key{keyLeft.virtualKey, keyLeft.scan, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED}},
};

// CSI only: back tab; rxvt's Shift+arrows.
constexpr FinalKey csiFinals[] = {
    {'Z', keyBackTab},
    {'a', Key{keyUp.virtualKey, keyUp.scan, 0, ENHANCED_KEY | SHIFT_PRESSED}},
    {'b', Key{keyDown.virtualKey, keyDown.scan, 0, ENHANCED_KEY | SHIFT_PRESSED}},
    {'c', Key{keyRight.virtualKey, keyRight.scan, 0, ENHANCED_KEY | SHIFT_PRESSED}},
    {'d', Key{keyLeft.virtualKey, keyLeft.scan, 0, ENHANCED_KEY | SHIFT_PRESSED}},
};

// "CSI n ~" (and rxvt's "CSI n ^", "$", "@"): the VT220 editing keys as
// xterm and the Linux console send them, rxvt's 7 and 8 for Home and End,
// the function keys.
struct NumberKey {
  int number;
  Key key;
};

constexpr NumberKey tildeKeys[] = {
    {1, keyHome},          {2, keyInsert},        {3, keyDelete},
    {4, keyEnd},           {5, keyPageUp},        {6, keyPageDown},
    {7, keyHome},          {8, keyEnd},           {11, FunctionKey(1)},
    {12, FunctionKey(2)},  {13, FunctionKey(3)},  {14, FunctionKey(4)},
    {15, FunctionKey(5)},  {17, FunctionKey(6)},  {18, FunctionKey(7)},
    {19, FunctionKey(8)},  {20, FunctionKey(9)},  {21, FunctionKey(10)},
    {23, FunctionKey(11)}, {24, FunctionKey(12)},
};

const Key* FindFinal(const FinalKey* table, int size, std::uint8_t final) {
  for (int i = 0; i < size; ++i) {
    if (table[i].final == final) return &table[i].key;
  }
  return nullptr;
}

template <int size>
const Key* FindFinal(const FinalKey (&table)[size], std::uint8_t final) {
  return FindFinal(table, size, final);
}

const Key* FindTildeKey(int number) {
  for (const NumberKey& entry : tildeKeys) {
    if (entry.number == number) return &entry.key;
  }
  return nullptr;
}

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
std::uint32_t ModifiersOf(int parameter) {
  if (parameter < 2) return 0;
  int bits = parameter - 1;
  std::uint32_t state = 0;
  if (bits & 1) state |= SHIFT_PRESSED;
  if (bits & (2 | 8)) state |= LEFT_ALT_PRESSED;
  if (bits & 4) state |= LEFT_CTRL_PRESSED;
  return state;
}

Key WithModifiers(Key key, std::uint32_t modifiers) {
  key.state |= modifiers;
  // Ctrl+Enter gives LF, as on a Windows console.
  if ((modifiers & LEFT_CTRL_PRESSED) && key.character == '\r') {
    key.character = '\n';
  }
  return key;
}

// ---------------------------------------------------------------------------
// Parsing
// ---------------------------------------------------------------------------

struct Parsed {
  InputKind kind;
  int consumed;
  Key key;     // key
  int row;     // cursorReport
  int column;
};

constexpr Parsed incomplete{InputKind::incomplete, 0, {}, 0, 0};

Parsed KeyOf(const Key& key, int consumed) {
  return Parsed{InputKind::key, consumed, key, 0, 0};
}
Parsed Ignored(int consumed) {
  return Parsed{InputKind::ignored, consumed, {}, 0, 0};
}

// Longest escape sequence we wait for; anything longer is noise.
constexpr int longestSequence = 32;

// Parameters of a control sequence: numbers separated by ";".
struct Parameters {
  int count;
  int values[4];
  bool privateMarker;  // "<", "=", ">" or "?" first: not a key report
};

int Parameter(const Parameters& parameters, int index, int missing) {
  return index < parameters.count ? parameters.values[index] : missing;
}

// Reads parameter bytes (0x30 to 0x3F) from bytes[start]. Returns the index
// of the first byte after them.
int ReadParameters(const std::uint8_t* bytes, int count, int start,
                   Parameters* parameters) {
  *parameters = Parameters{};
  int i = start;
  bool inNumber = false;
  for (; i < count && bytes[i] >= 0x30 && bytes[i] <= 0x3F; ++i) {
    std::uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      if (!inNumber) {
        if (parameters->count < 4) parameters->values[parameters->count] = 0;
        ++parameters->count;
        inNumber = true;
      }
      int slot = parameters->count - 1;
      if (slot < 4 && parameters->values[slot] < 100000) {
        parameters->values[slot] = parameters->values[slot] * 10 + (b - '0');
      }
    } else if (b == ';' || b == ':') {
      if (!inNumber) {
        if (parameters->count < 4) parameters->values[parameters->count] = 0;
        ++parameters->count;
      }
      inNumber = false;
    } else if (i == start) {
      parameters->privateMarker = true;
    }
  }
  if (parameters->count > 4) parameters->count = 4;
  return i;
}

// The parameters of a cursor-position report: two numbers, both given,
// and nothing else ("12;40", not "12", ";40", "1;2;3" or "?12;40").
bool IsReportBody(const std::uint8_t* bytes, int from, int to) {
  int numbers = 0;
  bool inNumber = false;
  for (int i = from; i < to; ++i) {
    if (bytes[i] >= '0' && bytes[i] <= '9') {
      if (!inNumber) ++numbers;
      inNumber = true;
    } else if (bytes[i] == ';' && inNumber && numbers == 1) {
      inNumber = false;
    } else {
      return false;
    }
  }
  return numbers == 2 && inNumber;
}

// A sequence cut short: with more bytes to come, wait for them; else, after
// the wait, the bytes are noise and are dropped.
Parsed Unfinished(int count, bool complete) {
  if (!complete && count < longestSequence) return incomplete;
  return Ignored(count);
}

// bytes[0, 3) is "ESC [ [": the Linux console's function keys F1-F5.
Parsed ParseLinuxFunctionKey(const std::uint8_t* bytes, int count,
                             InputContext context) {
  if (count == 3) return Unfinished(count, context.complete);
  std::uint8_t final = bytes[3];
  if (final >= 'A' && final <= 'E') {
    return KeyOf(FunctionKey(final - 'A' + 1), 4);
  }
  return Ignored(4);
}

// The key of a whole control sequence with the given final byte and
// parameters, `consumed` bytes long.
Parsed CsiKey(std::uint8_t final, const Parameters& parameters,
              int consumed) {
  int first = Parameter(parameters, 0, 1);
  std::uint32_t modifiers = ModifiersOf(Parameter(parameters, 1, 1));
  switch (final) {
    case '~':
    case '^':
    case '$':
    case '@': {
      const Key* key = FindTildeKey(first);
      if (key == nullptr) return Ignored(consumed);
      if (final == '^' || final == '@') modifiers |= LEFT_CTRL_PRESSED;
      if (final == '$' || final == '@') modifiers |= SHIFT_PRESSED;
      return KeyOf(WithModifiers(*key, modifiers), consumed);
    }
    case 'I':
    case 'O':
      if (parameters.count == 0) {
        return Parsed{InputKind::focus, consumed, {}, 0, 0};
      }
      return Ignored(consumed);
    default:
      break;
  }
  // Letter finals carry no number but 1 before the modifier; anything else
  // (a cursor-position report that nobody waits for) is no key.
  if (first != 1) return Ignored(consumed);
  // Keypad keys with a modifier come as CSI too: "CSI 1;5M" is Ctrl with
  // keypad Enter.
  const Key* key = FindFinal(cursorFinals, final);
  if (key == nullptr && parameters.count >= 2) {
    key = FindFinal(keypadFinals, final);
  }
  if (key == nullptr) key = FindFinal(csiFinals, final);
  if (key == nullptr) return Ignored(consumed);
  return KeyOf(WithModifiers(*key, modifiers), consumed);
}

// bytes[0, 2) is "ESC [".
Parsed ParseCsi(const std::uint8_t* bytes, int count, InputContext context) {
  if (count == 2) {
    if (!context.complete) return incomplete;
    return KeyOf(WithModifiers(PrintableKeyOf('['), LEFT_ALT_PRESSED), 2);
  }
  if (bytes[2] == '[') return ParseLinuxFunctionKey(bytes, count, context);
  Parameters parameters;
  int parametersEnd = ReadParameters(bytes, count, 2, &parameters);
  int i = parametersEnd;
  // Intermediate bytes; rxvt ends its Shift forms with "$".
  while (i < count && bytes[i] >= 0x20 && bytes[i] <= 0x2F && bytes[i] != '$') {
    ++i;
  }
  if (i == count) return Unfinished(count, context.complete);
  std::uint8_t final = bytes[i];
  int consumed = i + 1;
  if (final < 0x40 && final != '$') return Ignored(i);  // broken off
  if (final > 0x7E) return Ignored(i);
  // DSR 6's answer, CPR: "CSI row ; column R".
  if (final == 'R' && context.reportOutstanding && i == parametersEnd &&
      IsReportBody(bytes, 2, i)) {
    return Parsed{InputKind::cursorReport, consumed, {}, parameters.values[0],
                  parameters.values[1]};
  }
  if (parameters.privateMarker) return Ignored(consumed);
  return CsiKey(final, parameters, consumed);
}

// bytes[0, 2) is "ESC O" and more follows.
Parsed ParseSs3(const std::uint8_t* bytes, int count, bool complete) {
  Parameters parameters;
  int i = ReadParameters(bytes, count, 2, &parameters);
  if (i == count) return Unfinished(count, complete);
  std::uint8_t final = bytes[i];
  int consumed = i + 1;
  if (final < 0x40 || final > 0x7E) return Ignored(i);
  // Old xterms send the modifier alone: "ESC O 5 A".
  std::uint32_t modifiers =
      parameters.count > 0 ? ModifiersOf(parameters.values[parameters.count - 1])
                           : 0;
  const Key* key = FindFinal(cursorFinals, final);
  if (key == nullptr) key = FindFinal(keypadFinals, final);
  if (key == nullptr) return Ignored(consumed);
  return KeyOf(WithModifiers(*key, modifiers), consumed);
}

Parsed ParseAny(const std::uint8_t* bytes, int count, InputContext context);

// A character that no key of a US keyboard types: no virtual key, no scan
// code.
constexpr Key unknownCharacter{0, 0, '?', 0};

// One UTF-8 character, delivered as itself. A console's key event holds one
// UTF-16 unit: a character beyond the BMP comes as U+FFFD, the replacement
// character, one key for one character typed. A malformed one gives "?".
Parsed ParseUtf8(const std::uint8_t* bytes, int count, bool complete) {
  Utf8Decoded decoded = DecodeUtf8(bytes, count);
  if (decoded.kind == Utf8Kind::incomplete && !complete) return incomplete;
  Key key = unknownCharacter;
  if (decoded.kind == Utf8Kind::character) {
    key.character = decoded.codePoint <= 0xFFFF
                        ? static_cast<char16_t>(decoded.codePoint)
                        : replacementCharacter;
  }
  return KeyOf(key, decoded.length);
}

// bytes[0] is ESC.
Parsed ParseEscape(const std::uint8_t* bytes, int count, InputContext context) {
  if (count == 1) {
    if (!context.complete) return incomplete;
    return KeyOf(keyEscape, 1);
  }
  if (bytes[1] == '[') return ParseCsi(bytes, count, context);
  if (bytes[1] == 'O') {
    if (count > 2) return ParseSs3(bytes, count, context.complete);
    if (!context.complete) return incomplete;
  }
  // ESC before a key, or before a sequence, is Alt with that key. Two ESCs
  // not followed by a sequence are Alt+Esc.
  if (bytes[1] == escape) {
    if (count == 2 && !context.complete) return incomplete;
    if (count == 2 || (bytes[2] != '[' && bytes[2] != 'O')) {
      return KeyOf(WithModifiers(keyEscape, LEFT_ALT_PRESSED), 2);
    }
  }
  Parsed inner = ParseAny(bytes + 1, count - 1, context);
  if (inner.kind == InputKind::incomplete) return inner;
  // No terminal sends Alt with a report: the ESC before one is the Esc key.
  if (inner.kind == InputKind::cursorReport) return KeyOf(keyEscape, 1);
  inner.consumed += 1;
  if (inner.kind == InputKind::key) inner.key.state |= LEFT_ALT_PRESSED;
  return inner;
}

Parsed ParseAny(const std::uint8_t* bytes, int count, InputContext context) {
  std::uint8_t b = bytes[0];
  if (b == escape) return ParseEscape(bytes, count, context);
  if (b < ' ' || b == deleteByte) return KeyOf(ControlKeyOf(b), 1);
  if (b < 0x80) return KeyOf(PrintableKeyOf(b), 1);
  return ParseUtf8(bytes, count, context.complete);
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

struct Modifier {
  std::uint32_t bit;
  std::uint16_t virtualKey;
  std::uint16_t scan;
};

// In the order they are pressed; released in the reverse order.
constexpr Modifier modifiers[] = {
    {LEFT_CTRL_PRESSED, VK_CONTROL, scanCtrl},
    {LEFT_ALT_PRESSED, VK_MENU, scanAlt},
    {SHIFT_PRESSED, VK_SHIFT, scanLeftShift},
};

void AddEvent(ParsedInput* out, const InputRecord& record) {
  out->events[out->eventCount++] = record;
}

// The modifiers' state bits track what is held at each event.
void AddKeyEvents(ParsedInput* out, const Key& key) {
  std::uint32_t held = 0;
  for (const Modifier& modifier : modifiers) {
    if (!(key.state & modifier.bit)) continue;
    held |= modifier.bit;
    AddEvent(out, KeyInputRecord(true, modifier.virtualKey, modifier.scan, 0,
                                 held));
  }
  AddEvent(out, KeyInputRecord(true, key.virtualKey, key.scan, key.character,
                               key.state));
  AddEvent(out, KeyInputRecord(false, key.virtualKey, key.scan, key.character,
                               key.state));
  for (int i = 2; i >= 0; --i) {
    const Modifier& modifier = modifiers[i];
    if (!(key.state & modifier.bit)) continue;
    held &= ~modifier.bit;
    AddEvent(out, KeyInputRecord(false, modifier.virtualKey, modifier.scan, 0,
                                 held));
  }
}

}  // namespace

ParsedInput ParseTerminalInput(const std::uint8_t* bytes, int count,
                               InputContext context) {
  ParsedInput out{};
  out.kind = InputKind::incomplete;
  if (count <= 0) return out;
  Parsed parsed = ParseAny(bytes, count, context);
  out.kind = parsed.kind;
  out.consumed = parsed.consumed;
  switch (parsed.kind) {
    case InputKind::key:
      AddKeyEvents(&out, parsed.key);
      break;
    case InputKind::focus: {
      InputRecord record{};
      record.EventType = FOCUS_EVENT;
      AddEvent(&out, record);
      break;
    }
    case InputKind::cursorReport:
      out.row = parsed.row;
      out.column = parsed.column;
      break;
    case InputKind::incomplete:
    case InputKind::ignored:
      break;
  }
  return out;
}

}  // namespace platform::vt

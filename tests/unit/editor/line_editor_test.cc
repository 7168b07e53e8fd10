// The line editor, fed with synthesised console events: every key a
// Windows console can deliver, Alt + keypad codes included, through the
// key reader.
#include "textio/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/editor/fake_console.h"
#include "tests/unit/editor/started_console.h"
#include "textio/console_start.h"
#include "textio/code_page.h"
#include "textio/window_writer.h"
#include "textio/text_stream.h"

namespace {

using fake::console;
using fake::Press;
using fake::ScanOf;
using fake::Type;
using support::KeyInputRecord;

constexpr std::uint32_t enhanced = platform::ENHANCED_KEY;
constexpr std::uint32_t shift = platform::SHIFT_PRESSED;
constexpr std::uint32_t leftCtrl = platform::LEFT_CTRL_PRESSED;
constexpr std::uint32_t leftAlt = platform::LEFT_ALT_PRESSED;
constexpr std::uint32_t rightAlt = platform::RIGHT_ALT_PRESSED;

void Left(std::uint32_t state = 0) {
  Press(platform::VK_LEFT, platform::scanLeft, 0, enhanced | state);
}
void Right() { Press(platform::VK_RIGHT, platform::scanRight, 0, enhanced); }
void Home(std::uint32_t state = 0) {
  Press(platform::VK_HOME, platform::scanHome, 0, enhanced | state);
}
void End() { Press(platform::VK_END, platform::scanEnd, 0, enhanced); }
void Backspace() { Press(platform::VK_BACK, platform::scanBackspace, '\b'); }
void Esc() { Press(platform::VK_ESCAPE, platform::scanEscape, '\x1B'); }
// Ctrl with a capital letter: the letter's position in the alphabet.
void CtrlLetter(char letter) {
  Press(static_cast<std::uint16_t>(letter), ScanOf(letter),
        static_cast<std::uint8_t>(letter - 'A' + 1), leftCtrl);
}
void KeypadEnter(std::uint32_t state = 0) {
  Press(platform::VK_RETURN, platform::scanEnter,
        (state & leftCtrl) ? '\n' : '\r', enhanced | state);
}
// The key-down of Enter alone; a key-down or key-up of the key that types
// the small letter `c`.
platform::InputRecord EnterDown() {
  return KeyInputRecord(true, platform::VK_RETURN, platform::scanEnter, '\r',
                        0);
}
platform::InputRecord LetterKey(bool down, char c) {
  return KeyInputRecord(down, static_cast<std::uint16_t>(c - 'a' + 'A'),
                        ScanOf(c), static_cast<std::uint8_t>(c), 0);
}

class LineEditor : public StartedConsole {
 protected:
  // One line edit, as the first read of ConsoleInput runs it: the line in
  // the buffer, with its CR LF.
  std::string EditOneLine() {
    EditLine(ConsoleInput);
    EXPECT_EQ(ConsoleInput.bufIndex, 0u);
    return std::string(reinterpret_cast<const char*>(ConsoleInput.buffer),
                       ConsoleInput.bufCount);
  }

  void ShowPrompt() {
    WriteText(ConsoleOutput, MakeText("> "), 0);
    PushStream(ConsoleOutput);
  }
};

// ---------------------------------------------------------------------------
// The key table
// ---------------------------------------------------------------------------

struct EditRow {
  const char* name;
  std::function<void()> keys;
  std::string line;    // without its CR LF
  std::string screen;  // row 0 afterwards
};

const EditRow editRows[] = {
    {"Enter alone", [] { fake::Enter(); }, "", ""},
    {"typed bytes, then Enter", [] { Type("ab"); fake::Enter(); }, "ab", "ab"},
    {"keypad Enter ends the line", [] { Type("ab"); KeypadEnter(); }, "ab", "ab"},
    {"Ctrl with keypad Enter ends the line",
     [] { Type("ab"); KeypadEnter(leftCtrl); }, "ab", "ab"},
    {"Backspace erases the last byte",
     [] { Type("abc"); Backspace(); fake::Enter(); }, "ab", "ab"},
    {"Ctrl-S erases like Backspace",
     [] { Type("abc"); CtrlLetter('S'); fake::Enter(); }, "ab", "ab"},
    {"Backspace on an empty line does nothing",
     [] { Backspace(); Type("a"); fake::Enter(); }, "a", "a"},
    {"Backspace after Left does nothing",
     [] { Type("abc"); Left(); Backspace(); fake::Enter(); }, "abc", "abc"},
    {"Backspace after Home does nothing",
     [] { Type("abc"); Home(); Backspace(); fake::Enter(); }, "abc", "abc"},
    {"Esc clears the line and the screen",
     [] { Type("abc"); Left(); Left(); Esc(); Type("x"); fake::Enter(); },
     "x", "x"},
    {"Ctrl-Y clears like Esc",
     [] { Type("abc"); Home(); CtrlLetter('Y'); fake::Enter(); }, "", ""},
    {"Ctrl-Z is neither stored nor echoed",
     [] { Type("a"); CtrlLetter('Z'); Type("b"); fake::Enter(); },
     "ab", "ab"},
    {"keypad / types a slash",
     [] {
       Type("a");
       Press(platform::VK_DIVIDE, platform::scanKeypadDivide, '/', enhanced);
       Type("b");
       fake::Enter();
     },
     "a/b", "a/b"},
    {"Left then a letter overwrites, the length stays",
     [] { Type("abc"); Left(); Type("x"); fake::Enter(); }, "abx", "abx"},
    {"Home then a letter overwrites the first byte",
     [] { Type("abc"); Home(); Type("x"); fake::Enter(); }, "xbc", "xbc"},
    {"Right moves over one byte",
     [] { Type("abc"); Home(); Right(); Type("x"); fake::Enter(); },
     "axc", "axc"},
    {"Right at the end does nothing",
     [] { Type("ab"); Right(); Type("c"); fake::Enter(); }, "abc", "abc"},
    {"End goes back to the end, where Backspace works",
     [] { Type("abc"); Home(); End(); Backspace(); fake::Enter(); },
     "ab", "ab"},
    {"Enter inside the line keeps the whole line",
     [] { Type("abc"); Home(); fake::Enter(); }, "abc", "abc"},
    {"Shift with Home acts as Home",
     [] { Type("abc"); Home(shift); Type("x"); fake::Enter(); }, "xbc", "xbc"},
    {"Ctrl+Left does nothing",
     [] { Type("abc"); Left(leftCtrl); Type("x"); fake::Enter(); },
     "abcx", "abcx"},
    {"Alt+Left does nothing",
     [] { Type("abc"); Left(leftAlt); Type("x"); fake::Enter(); },
     "abcx", "abcx"},
    {"Shift+Tab does nothing",
     [] {
       Type("a");
       Press(platform::VK_TAB, platform::scanTab, '\t', shift);
       Type("b");
       fake::Enter();
     },
     "ab", "ab"},
    {"F1, F11 and F12 do nothing",
     [] {
       Type("a");
       Press(platform::VK_F1, platform::scanF1, 0);
       Press(platform::VK_F11, platform::scanF11, 0);
       Press(platform::VK_F12, platform::scanF12, 0);
       Type("b");
       fake::Enter();
     },
     "ab", "ab"},
    {"Delete does nothing",
     [] {
       Type("ab");
       Left();
       Press(platform::VK_DELETE, platform::scanDelete, 0, enhanced);
       fake::Enter();
     },
     "ab", "ab"},
    {"left Alt with a letter does nothing",
     [] {
       Type("a");
       Press('B', ScanOf('b'), 'b', leftAlt);
       Type("c");
       fake::Enter();
     },
     "ac", "ac"},
    {"right Alt (AltGr) with a key types its character",
     [] { Press('2', ScanOf('2'), '@', rightAlt | leftCtrl); fake::Enter(); },
     "@", "@"},
    {"Alt with keypad 6 and 5 types A", [] { fake::AltCode("65"); fake::Enter(); },
     "A", "A"},
    {"Alt with keypad 3, 0, 0 types byte 44",
     [] { fake::AltCode("300"); fake::Enter(); }, ",", ","},
    {"Alt with keypad 0 alone types nothing",
     [] { fake::AltCode("0"); Type("b"); fake::Enter(); }, "b", "b"},
    {"an Alt code types over the byte at the edit position",
     [] { Type("xyz"); Left(); fake::AltCode("97"); fake::Enter(); },
     "xya", "xya"},
    {"Tab and other control bytes are stored",
     [] {
       Press(platform::VK_TAB, platform::scanTab, '\t');
       CtrlLetter('A');
       fake::Enter();
     },
     "\t\x01", "\t\x01"},
    {"a held key gives one key per key-down",
     [] {
       fake::QueueRaw(LetterKey(true, 'a'));
       platform::InputRecord repeat = LetterKey(true, 'a');
       repeat.KeyEvent.wRepeatCount = 5;
       fake::QueueRaw(repeat);
       fake::QueueRaw(LetterKey(true, 'a'));
       fake::QueueRaw(LetterKey(false, 'a'));
       fake::Enter();
     },
     "aaa", "aaa"},
    {"modifier and lock keys, mouse, focus, size and menu events give no key",
     [] {
       for (std::uint16_t key :
            {platform::VK_SHIFT, platform::VK_CONTROL, platform::VK_MENU,
             platform::VK_CAPITAL, platform::VK_NUMLOCK, platform::VK_SCROLL}) {
         fake::QueueRaw(KeyInputRecord(true, key, 0, 0, 0));
       }
       for (std::uint16_t type :
            {platform::MOUSE_EVENT, platform::FOCUS_EVENT,
             platform::WINDOW_BUFFER_SIZE_EVENT, platform::MENU_EVENT}) {
         platform::InputRecord record{};
         record.EventType = type;
         fake::QueueRaw(record);
       }
       fake::QueueRaw(LetterKey(false, 'q'));
       Type("a");
       fake::Enter();
     },
     "a", "a"},
    {"an extended key with no scan code is dropped whole",
     [] { Press(0, 0, 241, leftAlt); Type("k"); fake::Enter(); }, "k", "k"},
};

TEST_F(LineEditor, ActsOnEachKeyByTheTable) {
  for (const EditRow& row : editRows) {
    SCOPED_TRACE(row.name);
    SetUp();
    row.keys();
    EXPECT_EQ(EditOneLine(), row.line + "\r\n");
    EXPECT_EQ(fake::Row(0), row.screen);
    // After Enter the cursor stands at the start of the next row.
    EXPECT_EQ(console.cursor.X, 0);
    EXPECT_EQ(console.cursor.Y, 1);
    // Only the key-up of Enter is left.
    for (const platform::InputRecord& record : console.events) {
      EXPECT_FALSE(record.KeyEvent.bKeyDown) << "a key-down left unread";
    }
  }
}

// The echo goes on where the cursor stood, and the console cursor follows
// the edit position while keys are awaited.
TEST_F(LineEditor, EchoesAfterThePromptAndMovesTheCursorWithTheEdit) {
  ShowPrompt();
  Type("abc");
  Left();
  Left();
  console.laterEvents.push_back(EnterDown());
  EXPECT_EQ(EditOneLine(), "abc\r\n");
  EXPECT_EQ(fake::Row(0), "> abc");
  ASSERT_EQ(console.cursorsWhileWaiting.size(), 1u);
  EXPECT_EQ(console.cursorsWhileWaiting[0].X, 3);  // under the "b"
  EXPECT_EQ(console.cursorsWhileWaiting[0].Y, 0);
  EXPECT_EQ(console.cursor.X, 0);
  EXPECT_EQ(console.cursor.Y, 1);
}

TEST_F(LineEditor, TakesAtMost254Bytes) {
  Type(std::string(260, 'x'));
  fake::Enter();
  std::string line = EditOneLine();
  EXPECT_EQ(line, std::string(254, 'x') + "\r\n");
  int echoed = 0;
  std::vector<std::string> rows = console.ScrolledOffText();
  for (int row = 0; row < console.rows; ++row) rows.push_back(fake::Row(row));
  for (const std::string& text : rows) {
    echoed += static_cast<int>(std::count(text.begin(), text.end(), 'x'));
  }
  EXPECT_EQ(echoed, 254) << "bytes past the limit are echoed";

  SetUp();
  Type(std::string(254, 'x'));
  Left();
  Type("yz");
  fake::Enter();
  EXPECT_EQ(EditOneLine(), std::string(253, 'x') + "y\r\n");
}

// ---------------------------------------------------------------------------
// Reads from ConsoleInput
// ---------------------------------------------------------------------------

// Each row types its lines, each ended by Enter, and then reads from
// ConsoleInput: 'c' a ReadChar, which gives the next byte of `bytes`, 's' a
// SkipLine. A read takes no line before it needs one, so `eventsLeft`
// console events are still unread afterwards.
TEST_F(LineEditor, ReadsTypedLinesByTheTable) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;
    std::string reads;
    std::string bytes;
    std::size_t eventsLeft;
  };
  const Row rows[] = {
      {"Enter alone gives CR, and SkipLine takes its LF without waiting",
       {""}, "cs", "\r", 1},
      {"SkipLine discards the rest of the line and reads no further",
       {"ab", "c"}, "cs", "a", 5},  // Enter's key-up, then c and Enter
      {"SkipLine with nothing read waits for a line and discards it",
       {"xy", "z"}, "sc", "z", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    for (const std::string& line : row.lines) {
      Type(line);
      fake::Enter();
    }
    std::string bytes;
    for (char read : row.reads) {
      if (read == 'c') bytes += static_cast<char>(ReadChar(ConsoleInput));
      if (read == 's') SkipLine(ConsoleInput);
    }
    EXPECT_EQ(bytes, row.bytes);
    EXPECT_EQ(console.events.size(), row.eventsLeft);
  }
}

// ---------------------------------------------------------------------------
// Waiting, the code page, a console that goes away
// ---------------------------------------------------------------------------

// The reader takes every queued event without waiting, and waits on the
// console's input handle, with no time-out, only when none is left: once
// for each key typed while it waits.
TEST_F(LineEditor, WaitsOnTheInputHandleOnlyWhenNoEventIsQueued) {
  Type("ab");
  console.laterEvents.push_back(LetterKey(true, 'c'));
  console.laterEvents.push_back(EnterDown());
  EXPECT_EQ(EditOneLine(), "abc\r\n");
  EXPECT_EQ(console.waitLengths.size(), 2u);
  for (std::uint32_t length : console.waitLengths) {
    EXPECT_EQ(length, platform::INFINITE);
  }
}

// The echo goes on the console as UTF-16 characters of the display page,
// so the console's output code page is never switched: it is the page
// found while the editor waits for a key and after the edit.
TEST_F(LineEditor, EchoesInUnicodeAndNeverSwitchesTheOutputPage) {
  console.laterEvents.push_back(KeyInputRecord(true, 0, 0, u'\u00F1', 0));
  console.laterEvents.push_back(EnterDown());
  EXPECT_EQ(EditOneLine(), "\xf1\r\n");
  ASSERT_FALSE(console.pagesWhileWaiting.empty());
  for (std::uint32_t page : console.pagesWhileWaiting) {
    EXPECT_EQ(page, fake::oemPage);
  }
  EXPECT_EQ(console.outputPage, fake::oemPage);
  EXPECT_EQ(console.calls["SetConsoleOutputCP"], 0);
  EXPECT_EQ(console.At(0, 0).wide, u'\u00F1');
  EXPECT_EQ(console.At(0, 0).codePage, support::utf16Page);
  EXPECT_TRUE(console.controlHandlers.empty())
      << "a control handler is left registered after the edit";
}

// ---------------------------------------------------------------------------
// Characters in the display code page
// ---------------------------------------------------------------------------

// A key of a Spanish keyboard that types `character` (its own key, no
// modifier).
void CharacterKey(char16_t character) {
  Press(platform::VK_OEM_3, 39, character);
}

// Each key's character becomes one byte of the display code page, on a
// system whose ANSI page is Windows-1252 and on one whose ANSI page is
// UTF-8 (there the page of the user's locale without it, 1252 here), with
// the conversion's documented rules on each: the UTF-8 page takes no
// look-alike flag and no default character.
TEST_F(LineEditor, TypesEachCharacterAsAByteOfTheDisplayPage) {
  struct Row {
    const char* name;
    std::function<void()> keys;
    std::string line;
  };
  const Row rows[] = {
      {"letters", [] { Type("aZ"); }, "aZ"},
      {"Enter alone", [] {}, ""},
      {"Esc clears the line", [] { Type("ab"); Esc(); Type("c"); }, "c"},
      {"Esc from a host that gives it no character",
       [] {
         Type("ab");
         Press(platform::VK_ESCAPE, platform::scanEscape, 0);
         Type("c");
       },
       "c"},
      {"n with tilde", [] { CharacterKey(u'ñ'); }, "\xf1"},
      {"e with acute", [] { CharacterKey(u'é'); }, "\xe9"},
      {"euro sign, AltGr+E",
       [] { Press('E', ScanOf('e'), u'€', rightAlt | leftCtrl); }, "\x80"},
      {"a with macron: no byte, and no look-alike",
       [] { CharacterKey(u'ā'); }, "?"},
      {"Cyrillic zhe: no byte", [] { CharacterKey(u'ж'); }, "?"},
      {"a character beyond the BMP, in two halves, is one '?'",
       [] {
         Press(0, 0, u'\xD83D');
         Press(0, 0, u'\xDE00');
         Type("x");
       },
       "?x"},
  };
  for (std::uint32_t ansi : {support::ansiPage, platform::CP_UTF8}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", ANSI page " + std::to_string(ansi));
      SetUp();
      console.ansiCodePage = ansi;
      console.legacyAnsiPage = support::ansiPage;
      ForgetDisplayCodePage();
      row.keys();
      fake::Enter();
      EXPECT_EQ(EditOneLine(), row.line + "\r\n");
      EXPECT_EQ(console.At(0, 0).character,
                row.line.empty() ? ' ' : static_cast<std::uint8_t>(row.line[0]));
    }
  }
  ForgetDisplayCodePage();
}

// ---------------------------------------------------------------------------
// The console input's mode
// ---------------------------------------------------------------------------

using platform::ENABLE_ECHO_INPUT;
using platform::ENABLE_LINE_INPUT;
using platform::ENABLE_PROCESSED_INPUT;
using platform::ENABLE_VIRTUAL_TERMINAL_INPUT;

// While a key is awaited the console input has no virtual-terminal input
// (an arrow key is a key, not Esc and "[D") and has processed input (Ctrl+C
// ends the run); the rest of the mode is as found, and the mode found is
// back after the line, with no control handler left. A mode that needs no
// change is not touched.
TEST_F(LineEditor, EditsInItsOwnInputModeAndPutsTheFoundOneBack) {
  constexpr std::uint32_t usual =
      ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  struct Row {
    const char* name;
    std::uint32_t found;
    std::uint32_t whileEditing;
  };
  const Row rows[] = {
      {"virtual-terminal input left on", usual | ENABLE_VIRTUAL_TERMINAL_INPUT,
       usual},
      {"processed input left off", ENABLE_LINE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT,
       ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT},
      {"as the editor needs it", usual, usual},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    console.inputMode = row.found;
    Type("ab");
    Left();
    console.laterEvents.push_back(LetterKey(true, 'c'));
    console.laterEvents.push_back(EnterDown());
    EXPECT_EQ(EditOneLine(), "ac\r\n");
    ASSERT_EQ(console.modesWhileWaiting.size(), 2u);
    for (std::uint32_t mode : console.modesWhileWaiting) {
      EXPECT_EQ(mode, row.whileEditing);
    }
    EXPECT_EQ(console.inputMode, row.found);
    EXPECT_TRUE(console.controlHandlers.empty());
    EXPECT_EQ(console.calls["SetConsoleMode"],
              row.found == row.whileEditing ? 0 : 2);
  }
}

// Ctrl+C or the console closed while a key is awaited: the handler the edit
// registered puts the mode found back and passes the event on, so that the
// process still ends. A stop in the middle of the edit does the same
// through RestoreConsoleInputMode, which the end of the run calls.
TEST_F(LineEditor, PutsTheFoundModeBackOnAControlEventOrAStop) {
  constexpr std::uint32_t found = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                  ENABLE_ECHO_INPUT |
                                  ENABLE_VIRTUAL_TERMINAL_INPUT;
  static std::vector<std::uint32_t> modesAfter;
  static std::vector<bool> handled;
  struct Row {
    const char* name;
    void (*whileWaiting)();
  };
  const Row rows[] = {
      {"Ctrl+C",
       [] {
         ASSERT_EQ(console.controlHandlers.size(), 1u);
         handled.push_back(console.controlHandlers.back()(platform::CTRL_C_EVENT));
         modesAfter.push_back(console.inputMode);
       }},
      {"the console closed",
       [] {
         ASSERT_EQ(console.controlHandlers.size(), 1u);
         handled.push_back(
             console.controlHandlers.back()(platform::CTRL_CLOSE_EVENT));
         modesAfter.push_back(console.inputMode);
       }},
      {"a stop",
       [] {
         RestoreConsoleInputMode();
         modesAfter.push_back(console.inputMode);
         handled.push_back(!console.controlHandlers.empty());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    modesAfter.clear();
    handled.clear();
    console.inputMode = found;
    console.whileWaiting = row.whileWaiting;
    console.laterEvents.push_back(EnterDown());
    EXPECT_EQ(EditOneLine(), "\r\n");
    EXPECT_EQ(modesAfter, std::vector<std::uint32_t>{found});
    EXPECT_EQ(handled, std::vector<bool>{false})
        << "the event must go on to end the process; after a stop no handler "
           "stays";
    EXPECT_EQ(console.inputMode, found);
    EXPECT_TRUE(console.controlHandlers.empty());
  }
}

// A console whose input stops answering mid-line (its terminal has gone)
// ends the edit with no data instead of polling for ever.
TEST_F(LineEditor, AConsoleThatGoesAwayEndsTheInput) {
  Type("ab");
  console.countsBeforeLoss = 6;
  EXPECT_EQ(ReadChar(ConsoleInput), endOfDataByte);
  EXPECT_TRUE(AtEnd(ConsoleInput));
  EXPECT_EQ(console.outputPage, fake::oemPage);
  EXPECT_EQ(pendingIoCode, 0);
}

}  // namespace

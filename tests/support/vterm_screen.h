// A libvterm terminal as the tests, the benchmark's driver and the fuzz
// targets use it: bytes in; cells, cursor, modes and the scrollback out;
// the answers it sends back (cursor reports, device attributes) and the
// bytes of keys handed to whoever listens. The one place that wraps
// libvterm's screen.
//
//   support::VtermScreen screen(6, 20);
//   screen.Feed("\x1b[2;3Hhi");
//   screen.CellAt(1, 2).text      // "h"
//   screen.Cursor()               // {1, 4}
#pragma once

#include <vterm.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// A colour as the emulator holds it: defaultColor, an index 0-255 into the
// palette (0-7 the normal colours, 8-15 the bright ones), or rgbFlag | RGB.
constexpr int defaultColor = -1;
constexpr int rgbFlag = 0x1000000;

struct Cell {
  std::string text;  // UTF-8; "" for an empty cell
  int width = 1;
  int foreground = defaultColor;
  int background = defaultColor;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
};

struct Position {
  int row;
  int column;
  bool operator==(const Position&) const = default;
};

class VtermScreen {
 public:
  VtermScreen(int rows, int columns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // What the terminal sends back to the program it shows: answers to
  // queries. Without a listener they are dropped.
  void OnAnswer(std::function<void(std::string_view)> listener);

  // Bytes as the program wrote them, in pieces of any size: a UTF-8
  // character split between two pieces is held back until it is whole
  // (libvterm 0.1 would take each half for a character of its own).
  void Feed(std::string_view bytes);
  void Resize(int rows, int columns);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // Rows and columns are 0-based.
  Cell CellAt(int row, int column) const;
  Position Cursor() const;

  // The scrollback, as a terminal keeps it: the lines that scrolled off
  // the top of the screen, oldest first, each as wide as the screen was
  // then. A terminal made taller takes its newest lines back onto the
  // screen, as xterm-like terminals do, and they leave the scrollback.
  int ScrollbackLines() const { return static_cast<int>(scrollback_.size()); }
  Cell ScrollbackCellAt(int line, int column) const;
  // A scrollback line as text, an empty cell as a space, trailing blanks
  // dropped.
  std::string ScrollbackText(int line) const;

  // The bytes the terminal sends for a key or a character in its current
  // modes (the keypad and cursor-key modes that the program set).
  std::string KeyBytes(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  std::string CharacterBytes(std::uint32_t codePoint,
                             VTermModifier modifiers = VTERM_MOD_NONE);

  const std::string& Title() const { return title_; }
  bool CursorVisible() const { return cursorVisible_; }
  // The alternate screen is shown (DECSET 47, 1047, 1049).
  bool AlternateScreen() const { return alternateScreen_; }
  int Bells() const { return bells_; }
  // Lines pushed off the top of the screen by scrolling, taken back or not.
  int LinesScrolledOff() const { return linesScrolledOff_; }
  // Controls, control sequences and strings the emulator did not recognise.
  int UnrecognisedSequences() const { return unrecognised_; }

 private:
  static void OnOutput(const char* bytes, std::size_t length, void* user);
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);
  static int OnPushLine(int columns, const VTermScreenCell* cells, void* user);
  static int OnPopLine(int columns, VTermScreenCell* cells, void* user);
  static int OnUnrecognisedControl(unsigned char control, void* user);
  static int OnUnrecognisedCsi(const char* leader, const long args[],
                               int count, const char* intermediates,
                               char command, void* user);
  static int OnUnrecognisedString(const char* command, std::size_t length,
                                  void* user);

  int rows_;
  int columns_;
  VTerm* vterm_;
  VTermScreen* screen_;
  std::function<void(std::string_view)> answer_;
  std::string heldBack_;  // the start of a UTF-8 character
  bool capturing_ = false;
  std::string captured_;
  std::string title_;
  bool cursorVisible_ = true;
  bool alternateScreen_ = false;
  int bells_ = 0;
  int linesScrolledOff_ = 0;
  std::vector<std::vector<VTermScreenCell>> scrollback_;
  int unrecognised_ = 0;
};

}  // namespace support

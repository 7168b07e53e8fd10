// A real terminal for screen tests.
//
// Starts a program in a pseudo-terminal of a chosen size and puts a real
// terminal emulator (libvterm) behind it: everything the program writes is
// fed to the emulator, and whatever the emulator answers (cursor-position
// reports, device attributes) is written back to the program, as a
// terminal does. A test types keys, waits with a bound until the screen
// shows what it expects, and reads rows, cells, the cursor, the title, the
// key modes and the exit status.
//
// Usage:
//
//   support::Options options;
//   options.argv = {CATALOGO_PATH};          // or {"wine", "catalogo.exe"}
//   options.rows = 6;
//   options.columns = 20;
//   support::Terminal terminal(options);
//   ASSERT_TRUE(terminal.Started()) << terminal.StartError();
//   ASSERT_TRUE(terminal.WaitForText("> ")) << terminal.Describe();
//   terminal.Type("2\r");
//   ASSERT_TRUE(terminal.WaitForExit());
//   EXPECT_EQ(terminal.ExitCode(), 0);
//   EXPECT_EQ(terminal.Row(0), "1 para descargar x");
//   EXPECT_EQ(terminal.Cursor(), (support::Position{1, 0}));
//
// Every wait polls the pseudo-terminal and gives up at its bound; nothing
// sleeps. Rows and columns are 0-based. The program runs in a session of
// its own with the pseudo-terminal as its controlling terminal; the
// destructor kills what is still running of it.
#pragma once

#include <sys/types.h>
#include <vterm.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/vterm_screen.h"

namespace support {

// Long enough for a loaded CI machine, short enough that a hang fails fast.
constexpr int defaultTimeoutMs = 10000;

struct Options {
  // The program and its arguments; argv[0] is searched in PATH when it has
  // no slash.
  std::vector<std::string> argv;
  int rows = 6;
  int columns = 20;
  // Empty: the test's own working directory.
  std::string workingDirectory;
  // NAME=value entries added to (or replacing in) the test's environment.
  // TERM is xterm-256color unless given here.
  std::vector<std::string> environment;
  // Non-empty: the standard output goes to this file (created or
  // truncated) instead of the terminal; standard error stays on it.
  std::string standardOutputFile;
  enum class Input { terminal, file, closed };
  Input standardInput = Input::terminal;
  std::string standardInputFile;  // for Input::file
  // False: a terminal that never answers queries.
  bool answerQueries = true;
};

class Terminal {
 public:
  explicit Terminal(const Options& options);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Started() const { return pid_ > 0; }
  const std::string& StartError() const { return startError_; }
  pid_t Pid() const { return pid_; }

  // Bytes as the user's keyboard sends them, straight into the terminal.
  void Type(std::string_view bytes);
  // A key or character encoded by the emulator in its current modes (the
  // keypad and cursor-key modes that the program set).
  void PressKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  void TypeCharacter(std::uint32_t codePoint,
                     VTermModifier modifiers = VTERM_MOD_NONE);
  // Changes the terminal's size, as a user dragging the window (SIGWINCH).
  void Resize(int rows, int columns);

  // Takes what the program wrote, waiting at most timeoutMs for the first
  // bytes (0: only what is there).
  void Pump(int timeoutMs = 0);
  // Pumps until condition() holds or timeoutMs has passed; the result is
  // condition() at the end.
  bool WaitFor(const std::function<bool()>& condition,
               int timeoutMs = defaultTimeoutMs);
  // Waits until a row holds `text` (trailing blanks of the row included).
  bool WaitForText(std::string_view text, int timeoutMs = defaultTimeoutMs);
  // Waits until the program has ended and everything it wrote is read.
  bool WaitForExit(int timeoutMs = defaultTimeoutMs);
  bool Running();

  int ExitCode() const { return exitCode_; }        // -1 unless it exited
  int TermSignal() const { return termSignal_; }    // 0 unless killed

  // Row text in UTF-8, with trailing blanks dropped; an empty cell reads
  // as a space.
  std::string Row(int row) const;
  // The same with its trailing blanks.
  std::string FullRow(int row) const;
  // Every row, each followed by '\n'.
  std::string Screen() const;
  Cell CellAt(int row, int column) const;
  Position Cursor() const;
  std::string Title() const { return screen_.Title(); }
  bool CursorVisible() const { return screen_.CursorVisible(); }
  bool AlternateScreen() const { return screen_.AlternateScreen(); }
  // Application keypad mode (DECKPAM) and cursor-key mode (DECCKM), read by
  // how the emulator would encode keypad Enter and Up.
  bool KeypadApplicationMode();
  bool CursorKeysApplicationMode();
  // The pseudo-terminal's line discipline as the program left it: echo of
  // typed bytes, and line editing (canonical mode).
  bool EchoOn() const;
  bool CanonicalOn() const;
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  // Counters of what came from the program.
  std::uint64_t BytesReceived() const { return output_.size(); }
  std::uint64_t ReadChunks() const { return readChunks_; }
  // Bytes the emulator sent back (answers to queries).
  std::uint64_t AnswerBytes() const { return answerBytes_; }
  // Lines pushed off the top of the screen by scrolling, taken back or not.
  int LinesScrolledOff() const { return screen_.LinesScrolledOff(); }
  // The terminal's scrollback (VtermScreen): its lines, oldest first, as
  // text with trailing blanks dropped, and their cells.
  std::vector<std::string> Scrollback() const;
  Cell ScrollbackCellAt(int line, int column) const {
    return screen_.ScrollbackCellAt(line, column);
  }
  // Control sequences the emulator did not recognise.
  int UnrecognisedSequences() const { return screen_.UnrecognisedSequences(); }
  int Bells() const { return screen_.Bells(); }
  // Every byte received, in order: for diagnostics, not for assertions.
  const std::string& Output() const { return output_; }

  // The screen with the cursor and exit state, for failure messages.
  std::string Describe() const;

 private:
  bool ReadAvailable();
  void Feed(const char* bytes, std::size_t length);
  void WriteToProgram(std::string_view bytes);
  bool Reap(bool block);
  // Notes an event of the exchange with the program, for Describe().
  void Note(const std::string& event);

  int rows_;
  int columns_;
  bool answerQueries_;
  VtermScreen screen_;
  int master_ = -1;
  int pidFd_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  bool masterClosed_ = false;
  int exitCode_ = -1;
  int termSignal_ = 0;
  std::string startError_;
  std::string output_;
  // What passed between the harness and the program, with the
  // milliseconds since the start: reads, answers, the end of the terminal
  // and of the program. The last entries are kept.
  std::vector<std::string> events_;
  std::int64_t startedMs_ = 0;
  std::uint64_t readChunks_ = 0;
  std::uint64_t answerBytes_ = 0;
};

// Waits with the bound until `condition` holds, looking again every few
// milliseconds even when the program writes nothing: for conditions that
// change without a byte of output (the terminal's mode, a file, another
// process).
bool WaitLooking(Terminal& terminal, const std::function<bool()>& condition,
                 int timeoutMs = defaultTimeoutMs);

}  // namespace support

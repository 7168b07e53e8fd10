// The terminal behind the standard output: its record, the console's start
// on it, its modes and the signals that change them. The one reader of its
// input is in terminal_input.cc, the paint in terminal_paint.cc.
//
// The console exists when the standard output is a terminal. It starts on
// the first console call: the screen buffer takes the terminal's size, and
// the terminal goes into the console's mode (no echo, non-canonical, so
// that typed keys neither land on the screen behind the renderer's back nor
// wait for a line end; no output processing, so that the renderer's bytes
// pass the kernel in one block). Application keypad mode is added the
// first time keys are read. Both are left before anything else writes to
// the terminal and at every way out, and the console takes the terminal
// again lazily, at its next call.
//
// Signals: those that end the process restore the terminal's mode through
// RestoreTerminalMode (start_and_end.cc); SIGTSTP restores it before the
// stop, and after a continue the console takes the terminal again and
// paints every cell it knows anew; SIGWINCH makes the next paint show the
// buffer on the terminal's new size. A signal that was ignored or handled
// when the console started is left as it was.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/handles.h"
#include "platform/posix/terminal.h"
#include "platform/posix/terminal_record.h"

namespace platform::posix {

TerminalRecord terminal;

volatile sig_atomic_t consoleModeOn = 0;
volatile sig_atomic_t keypadOn = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;

namespace {

// Size taken when the terminal reports none.
constexpr int fallbackColumns = 80;
constexpr int fallbackRows = 24;
constexpr int maxSide = 1024;

termios originalMode;  // a copy for the handlers

// ---------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------

// Sets the terminal's mode at once. Safe in a signal handler.
bool SetTerminalMode(const termios& mode) {
  return tcsetattr(STDOUT_FILENO, TCSANOW, &mode) == 0;
}

void OnStopSignal(int) {
  int savedErrno = errno;
  RestoreTerminalMode();
  struct sigaction stop{};
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  // Continued: the console takes the terminal again at its next call.
  struct sigaction again{};
  again.sa_handler = OnStopSignal;
  again.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &again, nullptr);
  resumed = 1;
  errno = savedErrno;
}

void OnResize(int) { resized = 1; }

// Installs `handler` for `signalNumber` unless the signal is ignored or
// already handled by someone else.
void HandleSignal(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction old{};
  if (sigaction(signalNumber, nullptr, &old) != 0) return;
  if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO) != 0) return;
  struct sigaction action{};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  HandleSignal(SIGTSTP, OnStopSignal, SA_RESTART);
  HandleSignal(SIGWINCH, OnResize, SA_RESTART);
}

// ---------------------------------------------------------------------------
// Start
// ---------------------------------------------------------------------------

void TerminalSize(int* columns, int* rows) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 ||
      size.ws_row == 0) {
    *columns = fallbackColumns;
    *rows = fallbackRows;
    return;
  }
  // A size beyond any real terminal is taken as its largest sensible part.
  *columns = size.ws_col < maxSide ? size.ws_col : maxSide;
  *rows = size.ws_row < maxSide ? size.ws_row : maxSide;
}

// Whether the terminal's output processing turns LF into CR LF.
bool LineFeedReturns(const termios& mode) {
  return (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
}

// Where the terminal's bytes are read: the standard input when it is the
// same terminal, else the terminal itself, opened for the answers to the
// cursor queries; -1 when it cannot be.
int TerminalInput(dev_t device) {
  if (SameTerminal(STDIN_FILENO, device)) return STDIN_FILENO;
  const char* name = ttyname(STDOUT_FILENO);
  return name != nullptr
             ? open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)
             : -1;
}

}  // namespace

bool SameTerminal(int fd, dev_t device) {
  struct stat info;
  return isatty(fd) && fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
         info.st_rdev == device;
}

bool StartTerminal() {
  TerminalRecord& t = terminal;
  if (t.looked) return t.present;
  t.looked = true;
  struct stat info;
  if (!isatty(STDOUT_FILENO) || fstat(STDOUT_FILENO, &info) != 0 ||
      tcgetattr(STDOUT_FILENO, &t.original) != 0) {
    return false;
  }
  t.present = true;
  t.device = info.st_rdev;
  originalMode = t.original;
  t.inputFd = TerminalInput(t.device);
  int columns;
  int rows;
  TerminalSize(&columns, &rows);
  vt::ResetScreen(t.screen, columns, rows);
  vt::ResetImage(t.image, t.screen, columns, rows);
  t.image.lineFeedReturns = LineFeedReturns(t.original);
  InstallSignalHandlers();
  return true;
}

bool ConsoleExists() { return StartTerminal(); }

// ---------------------------------------------------------------------------
// Modes
// ---------------------------------------------------------------------------

// The console's mode: no echo, no line editing, no flow control, CR as
// typed; signals stay on so that Ctrl+C still ends the process. Output
// goes out as written: with post-processing on, the kernel hands the bytes
// to the terminal a line at a time, each line feed apart, which costs the
// paint of a long menu a few per cent of the run's CPU
// (docs/performance.md). The renderer is told whether its line feeds
// return (LineFeedReturns) in the mode in force.
void EnterConsoleMode() {
  if (consoleModeOn) return;
  termios mode = terminal.original;
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (SetTerminalMode(mode)) {
    consoleModeOn = 1;
    terminal.image.lineFeedReturns = LineFeedReturns(mode);
  }
}

// Bytes painted for the terminal as it was go out first, in the mode they
// were painted for.
void TakeSignalNotes() {
  TerminalRecord& t = terminal;
  if ((resized || resumed) && !t.paintBytes.empty()) {
    EnterConsoleMode();
    WritePainted();
  }
  if (resized) {
    resized = 0;
    int columns;
    int rows;
    TerminalSize(&columns, &rows);
    if (columns != t.image.columns || rows != t.image.rows) {
      vt::ResizeImage(t.image, columns, rows);
      t.screen.changed = true;
    }
  }
  if (resumed) {
    resumed = 0;
    t.keyMode = false;
    vt::ForgetImage(t.image);
    t.screen.changed = true;
  }
}

// Writes every byte; a terminal left non-blocking by someone who shares it
// is waited for. A terminal that is gone takes nothing: the console calls
// report no failure.
void WriteAll(const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t count = write(STDOUT_FILENO, bytes, length);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd output{STDOUT_FILENO, POLLOUT, 0};
        if (poll(&output, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return;
    }
    bytes += count;
    length -= static_cast<std::size_t>(count);
  }
}

long NanosecondsSince(const timespec& then) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - then.tv_sec) * 1000000000L +
         (now.tv_nsec - then.tv_nsec);
}

// ---------------------------------------------------------------------------
// Other writers
// ---------------------------------------------------------------------------

void BeginForeignOutput() {
  TerminalRecord& t = terminal;
  if (!t.present) return;
  std::string suffix;
  if (keypadOn) vt::AppendKeypadNumericMode(suffix);
  t.keyMode = false;  // so that the paint does not turn the keypad on
  PaintWith(suffix);
  keypadOn = 0;
  if (consoleModeOn) {
    SetTerminalMode(t.original);
    consoleModeOn = 0;
    t.image.lineFeedReturns = LineFeedReturns(t.original);
  }
}

void EndForeignOutput() {
  TerminalRecord& t = terminal;
  if (!t.present) return;
  vt::ForgetScreen(t.screen);
  vt::NoteForeignOutput(t.image);
  NoteChangesShown();
}

void RestoreTerminalMode() {
  if (keypadOn) {
    static const char numeric[] = "\x1b>";
    ssize_t ignored = write(STDOUT_FILENO, numeric, sizeof numeric - 1);
    (void)ignored;
    keypadOn = 0;
  }
  if (consoleModeOn) {
    SetTerminalMode(originalMode);
    consoleModeOn = 0;
  }
}

}  // namespace platform::posix

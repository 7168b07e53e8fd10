// The terminal behind the standard output: the console's screen and its
// painting, the terminal's modes, and the one reader of its input.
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
// When something else has written to the terminal, the layer knows neither
// its cells nor its cursor. The cursor it asks for (a cursor-position
// report) when a call needs it. A terminal that does not answer within
// reportWaitMs is taken to have its cursor at the left edge of its bottom
// row, where output that ended with a line end leaves it, and is not asked
// again; the next paint moves the cursor there, so that the assumption
// holds, and a late answer is dropped.
//
// Input: one reader (ReadInput) reads the terminal's bytes, and the one
// input parser turns them into key events for the queue that the console
// input calls take from, and into the answers to the cursor queries. The
// parser is told whether a query is outstanding, which is how an answer is
// told from a key of the same form.
//
// Signals: those that end the process restore the terminal's mode through
// RestoreTerminalMode (start_and_end.cc); SIGTSTP restores it before the
// stop, and after a continue the console takes the terminal again and
// paints every cell it knows anew; SIGWINCH makes the next paint show the
// buffer on the terminal's new size. A signal that was ignored or handled
// when the console started is left as it was.
#include "platform/posix/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/handles.h"
#include "platform/posix/vt/input_parser.h"
#include "platform/posix/vt/renderer.h"

namespace platform::posix {

std::uint32_t consoleOutputCodePage = 437;
ShortWay shortWay;

namespace {

// How long the layer waits for a cursor-position report.
constexpr int reportWaitMs = 500;
// How long an ESC waits for the rest of an escape sequence before it is
// taken as the Esc key (or as Alt with what follows). A terminal sends a
// sequence in one write, so its bytes come together; a person cannot type
// ESC and the next key this close together.
constexpr int escapeWaitMs = 50;
// Bytes read and not parsed yet: at most the start of one sequence, unless
// the event queue is full.
constexpr int unparsedCapacity = 256;
// Input events parsed and not taken yet. While the layer waits for a
// cursor report, the keys typed meanwhile are queued; past this many
// events they are dropped, so that the report still gets through.
constexpr int eventCapacity = 1024;
// How old a change may get before it is painted without a paint point.
constexpr long paintDelayNs = 10 * 1000 * 1000;
// Bytes painted ahead (ConsoleScrolled) wait for the next paint, or until
// this many have gathered: a few writes for a long menu, in a buffer of a
// few pages.
constexpr std::size_t paintBlock = 16 * 1024;
// Size taken when the terminal reports none.
constexpr int fallbackColumns = 80;
constexpr int fallbackRows = 24;
constexpr int maxSide = 1024;

// ---------------------------------------------------------------------------
// The process-wide record of the terminal
// ---------------------------------------------------------------------------

struct TerminalRecord {
  bool looked = false;   // the standard output has been looked at
  bool present = false;  // ... and is a terminal: the console exists
  dev_t device = 0;      // the terminal's device
  int inputFd = -1;      // where the terminal's bytes are read
  termios original{};

  vt::ScreenBuffer screen;
  vt::TerminalImage image;
  std::string paintBytes;  // painted, not written yet

  bool keyMode = false;  // keys are being read: keypad mode wanted

  int reportsOutstanding = 0;   // queries written, answers not read
  bool awaitingReport = false;  // LearnConsoleCursor waits for an answer
  bool reportTaken = false;     // ... and has it
  bool silent = false;          // the terminal did not answer a query

  timespec changedSince{};  // of the change the paint clock waits for

  // The reader's bytes not parsed yet, and where in `events` (below) the
  // queue of the events parsed from them starts and how long it is.
  int unparsedCount = 0;
  int eventStart = 0;
  int eventCount = 0;
  std::uint8_t unparsed[unparsedCapacity];
};

// Building it only sets its members' first values; the console starts,
// and the terminal is changed, at its first call (StartTerminal).
TerminalRecord Terminal;

// The events parsed from the reader's bytes, oldest first.
InputRecord events[eventCapacity];

// What signal handlers read and change (shortWay.open too).
volatile sig_atomic_t consoleModeOn = 0;
volatile sig_atomic_t keypadOn = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t resumed = 0;
termios originalMode;  // a copy for the handlers

// ---------------------------------------------------------------------------
// Start and modes
// ---------------------------------------------------------------------------

// Sets the terminal's mode at once, in one system call where the C
// library's tcsetattr makes three (it reads the mode before and after
// setting it, to learn of settings a pseudo-terminal ignores, which the
// modes set here never change). On Linux the C library's termios record
// begins with the kernel's own, field for field, on the processors named;
// elsewhere tcsetattr does it. Safe in a signal handler.
bool SetTerminalMode(const termios& mode) {
#if defined(__linux__) && defined(TCSETS) && \
    (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
  return ioctl(STDOUT_FILENO, TCSETS, &mode) == 0;
#else
  return tcsetattr(STDOUT_FILENO, TCSANOW, &mode) == 0;
#endif
}

long NanosecondsSince(const timespec& then) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - then.tv_sec) * 1000000000L +
         (now.tv_nsec - then.tv_nsec);
}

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
  shortWay.open = 0;
  errno = savedErrno;
}

void OnResize(int) {
  resized = 1;
  shortWay.open = 0;
}

// Opens the short way when a call may take it, or closes it.
void ReviewShortWay() {
  shortWay.open = Terminal.present && consoleModeOn && !resized && !resumed;
}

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

// Whether the terminal's output processing turns LF into CR LF.
bool LineFeedReturns(const termios& mode) {
  return (mode.c_oflag & OPOST) != 0 && (mode.c_oflag & ONLCR) != 0;
}

bool SameTerminal(int fd, dev_t device) {
  // The same character device as a terminal is that terminal.
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
         info.st_rdev == device;
}

// Looks at the standard output once; starts the console when it is a
// terminal.
bool StartTerminal() {
  TerminalRecord& t = Terminal;
  if (t.looked) return t.present;
  t.looked = true;
  struct stat info;
  // tcgetattr fails on anything but a terminal.
  if (tcgetattr(STDOUT_FILENO, &t.original) != 0 ||
      fstat(STDOUT_FILENO, &info) != 0) {
    return false;
  }
  t.present = true;
  shortWay.console = StandardHandle(STDOUT_FILENO);
  shortWay.screen = &t.screen;
  t.device = info.st_rdev;
  originalMode = t.original;
  if (SameTerminal(STDIN_FILENO, t.device)) {
    t.inputFd = STDIN_FILENO;
  } else {
    // The reports come on the terminal's input, which is not the standard
    // input: read them from the terminal itself.
    const char* name = ttyname(STDOUT_FILENO);
    t.inputFd = name != nullptr
                    ? open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)
                    : -1;
  }
  int columns;
  int rows;
  TerminalSize(&columns, &rows);
  vt::ResetScreen(t.screen, columns, rows);
  vt::ResetImage(t.image, t.screen, columns, rows);
  // Room, made once, for what a long menu needs between paints: the rows
  // of a screenful and one more scroll (ConsoleScrolled paints then), and
  // a block of bytes with a paint after it. Pages are touched only when
  // used.
  t.screen.scrolledOff.reserve(static_cast<std::size_t>(2 * columns * rows));
  t.paintBytes.reserve(paintBlock +
                       static_cast<std::size_t>(4 * columns * rows));
  t.image.lineFeedReturns = LineFeedReturns(t.original);
  InstallSignalHandlers();
  return true;
}

// The console's mode: no echo, no line editing, no flow control, CR as
// typed; signals stay on so that Ctrl+C still ends the process. Output
// goes out as written: with post-processing on, the kernel hands the bytes
// to the terminal a line at a time, each line feed apart, which cost the
// paint of a 999-entry menu 0.6 ms more CPU. The renderer is told whether
// its line feeds return (LineFeedReturns) in the mode in force.
void EnterConsoleMode() {
  if (consoleModeOn) return;
  termios mode = Terminal.original;
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (SetTerminalMode(mode)) {
    consoleModeOn = 1;
    Terminal.image.lineFeedReturns = LineFeedReturns(mode);
  }
  ReviewShortWay();
}

// Writes what was painted and not written yet.
void WritePainted() {
  TerminalRecord& t = Terminal;
  if (t.paintBytes.empty()) return;
  WriteAll(t.paintBytes.data(), t.paintBytes.size());
  t.paintBytes.clear();
}

// Picks up what the signal handlers noted: a new terminal size, or a stop
// after which the shell wrote to the terminal. Bytes painted for the
// terminal as it was go out first, in the mode they were painted for.
void TakeSignalNotes() {
  TerminalRecord& t = Terminal;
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
  ReviewShortWay();
}

// ---------------------------------------------------------------------------
// The one reader
// ---------------------------------------------------------------------------

// Takes a report in terminal cells (1-based, as sent) as the cursor.
void TakeReport(int row, int column) {
  TerminalRecord& t = Terminal;
  int terminalRow = row - 1;
  int terminalColumn = column - 1;
  if (terminalRow < 0) terminalRow = 0;
  if (terminalColumn < 0) terminalColumn = 0;
  int bufferRow = terminalRow + t.image.viewTop;
  if (bufferRow >= t.screen.rows) bufferRow = t.screen.rows - 1;
  int bufferColumn = terminalColumn;
  if (bufferColumn >= t.screen.columns) bufferColumn = t.screen.columns - 1;
  t.screen.cursorKnown = true;
  t.screen.cursorRow = bufferRow;
  t.screen.cursorColumn = bufferColumn;
  // In the last column the terminal may be holding a wrap: only absolute
  // motion is sure from there.
  t.image.cursorKnown = terminalColumn < t.image.columns - 1;
  t.image.cursorRow = terminalRow;
  t.image.cursorColumn = terminalColumn;
  t.image.pendingWrap = false;
}

void AssumeCursor() {
  TerminalRecord& t = Terminal;
  t.screen.cursorKnown = true;
  t.screen.cursorRow = t.screen.rows - 1;
  t.screen.cursorColumn = 0;
  t.image.cursorKnown = false;
  t.screen.changed = true;
}

// An answer to a query. Only the one LearnConsoleCursor waits for is the
// cursor: a late one, to a query given up on, tells where the cursor stood
// before the layer assumed it elsewhere and moved it there.
void TakeAnswer(int row, int column) {
  TerminalRecord& t = Terminal;
  if (t.reportsOutstanding > 0) --t.reportsOutstanding;
  t.silent = false;
  if (t.awaitingReport && !t.reportTaken) {
    t.reportTaken = true;
    TakeReport(row, column);
  }
}

bool QueueHasRoomForAKey() {
  return Terminal.eventCount + vt::maxKeyEvents <= eventCapacity;
}

void QueueEvents(const InputRecord* records, int count) {
  TerminalRecord& t = Terminal;
  if (t.eventCount + count > eventCapacity) return;
  if (t.eventStart + t.eventCount + count > eventCapacity) {
    std::memmove(events, events + t.eventStart,
                 sizeof(InputRecord) * static_cast<std::size_t>(t.eventCount));
    t.eventStart = 0;
  }
  std::memcpy(events + t.eventStart + t.eventCount, records,
              sizeof(InputRecord) * static_cast<std::size_t>(count));
  t.eventCount += count;
}

// Parses the unparsed bytes from the front. With `complete`, no more bytes
// are coming: an unfinished sequence at the end is taken as it stands.
// Stops while the queue has no room for a key, so that typed bytes wait
// rather than being lost; but not while a report is awaited, which must
// get through: keys that find the queue full then are dropped.
void ParseInput(bool complete) {
  TerminalRecord& t = Terminal;
  int start = 0;
  while (start < t.unparsedCount) {
    bool room = QueueHasRoomForAKey();
    if (!room && !t.awaitingReport) break;
    vt::ParsedInput parsed = vt::ParseTerminalInput(
        t.unparsed + start, t.unparsedCount - start,
        vt::InputContext{complete, t.reportsOutstanding > 0});
    if (parsed.consumed == 0) break;
    start += parsed.consumed;
    switch (parsed.kind) {
      case vt::InputKind::key:
      case vt::InputKind::focus:
        if (room) QueueEvents(parsed.events, parsed.eventCount);
        break;
      case vt::InputKind::cursorReport:
        TakeAnswer(parsed.row, parsed.column);
        break;
      case vt::InputKind::incomplete:
      case vt::InputKind::ignored:
        break;
    }
  }
  t.unparsedCount -= start;
  std::memmove(t.unparsed, t.unparsed + start,
               static_cast<std::size_t>(t.unparsedCount));
}

// Reads what the terminal has, waiting at most `timeoutMs` for it, and
// parses it. Returns the number of bytes read: 0 when none came (or a
// signal came first), -1 when the input is at its end or unusable.
int ReadInput(int timeoutMs) {
  TerminalRecord& t = Terminal;
  int room = unparsedCapacity - t.unparsedCount;
  if (t.inputFd < 0) return -1;
  if (room == 0) return 0;
  pollfd input{t.inputFd, POLLIN, 0};
  int ready = poll(&input, 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  ssize_t count = read(t.inputFd, t.unparsed + t.unparsedCount,
                       static_cast<std::size_t>(room));
  if (count < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  if (count == 0) return -1;
  t.unparsedCount += static_cast<int>(count);
  ParseInput(false);
  return static_cast<int>(count);
}

}  // namespace

void LearnConsoleCursor() {
  TerminalRecord& t = Terminal;
  if (!t.present || t.screen.cursorKnown) return;
  if (t.silent || t.inputFd < 0) {
    AssumeCursor();
    return;
  }
  EnterConsoleMode();
  // The answer must tell where the painted bytes leave the cursor.
  WritePainted();
  std::string query;
  vt::AppendCursorPositionQuery(query);
  WriteAll(query.data(), query.size());
  ++t.reportsOutstanding;

  timespec asked;
  clock_gettime(CLOCK_MONOTONIC, &asked);
  t.awaitingReport = true;
  t.reportTaken = false;
  while (!t.reportTaken) {
    long leftMs = reportWaitMs - NanosecondsSince(asked) / 1000000L;
    if (leftMs <= 0 || ReadInput(static_cast<int>(leftMs)) < 0) break;
  }
  t.awaitingReport = false;
  if (!t.reportTaken) {
    t.silent = true;
    AssumeCursor();
  }
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

namespace {

// Writes what was painted ahead, and paints what changed, with `suffix`
// after it, in one write.
void PaintWith(const std::string& suffix) {
  TerminalRecord& t = Terminal;
  TakeSignalNotes();
  bool keypadWanted = t.keyMode && consoleModeOn;
  bool keypadChange = keypadWanted && !keypadOn;
  if (!t.screen.changed && !keypadChange && suffix.empty() &&
      t.paintBytes.empty()) {
    return;
  }
  if (t.screen.changed && !t.screen.cursorKnown) LearnConsoleCursor();
  if (keypadChange) {
    vt::AppendKeypadApplicationMode(t.paintBytes);
    keypadOn = 1;
  }
  if (t.screen.changed) vt::Paint(t.screen, t.image, t.paintBytes);
  t.paintBytes += suffix;
  NoteChangesShown();
  WritePainted();
}

}  // namespace

void PaintConsole() {
  if (!Terminal.present) return;
  PaintWith(std::string());
}

vt::ScreenBuffer* ConsoleScreen(Handle console) {
  TerminalRecord& t = Terminal;
  if (!StartTerminal()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (console != StandardHandle(STDOUT_FILENO)) {
    HandleEntry* entry = LookUpHandle(console);
    if (entry == nullptr || entry->kind != HandleKind::file ||
        !SameTerminal(entry->fd, t.device)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  TakeSignalNotes();
  EnterConsoleMode();
  return &t.screen;
}

void TickPaintClock() {
  TerminalRecord& t = Terminal;
  ShortWay& way = shortWay;
  way.callsUntilClock = callsPerClockCheck;
  if (!way.changePending) {
    way.changePending = true;
    clock_gettime(CLOCK_MONOTONIC, &t.changedSince);
    return;
  }
  if (NanosecondsSince(t.changedSince) >= paintDelayNs) PaintConsole();
}

void ConsoleChanged() {
  if (Terminal.screen.changed) NoteChangeForPaint();
}

// A long menu written in one go scrolls many screenfuls between two
// paints; painted a screenful at a time, its rows need not all be kept
// until the next paint, and the bytes go out in a few large writes.
void ConsoleScrolled() {
  TerminalRecord& t = Terminal;
  if (vt::ScrolledOffRows(t.screen) < t.screen.rows) return;
  if (!t.screen.cursorKnown) LearnConsoleCursor();
  vt::Paint(t.screen, t.image, t.paintBytes);
  NoteChangesShown();
  if (t.paintBytes.size() >= paintBlock) WritePainted();
}

void BeginForeignOutput() {
  TerminalRecord& t = Terminal;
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
  ReviewShortWay();
}

void EndForeignOutput() {
  TerminalRecord& t = Terminal;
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
    shortWay.open = 0;
    SetTerminalMode(originalMode);
    consoleModeOn = 0;
  }
}

// ---------------------------------------------------------------------------
// Key input
// ---------------------------------------------------------------------------

bool InputIsTerminal() {
  static int answer = -1;
  if (answer < 0) {
    answer = StartTerminal() && Terminal.inputFd == STDIN_FILENO ? 1 : 0;
  }
  return answer == 1;
}

namespace {

// The console's mode for keys, and what is pending painted, before the
// reader waits for them.
void PrepareForKeys() {
  TakeSignalNotes();
  EnterConsoleMode();
  Terminal.keyMode = true;
  PaintConsole();
}

}  // namespace

bool FillInputEvents(int timeoutMs) {
  TerminalRecord& t = Terminal;
  if (!InputIsTerminal()) return false;
  PrepareForKeys();
  // Keys read earlier and left while the queue was full come first.
  ParseInput(false);
  if (t.eventCount > 0) return true;
  bool alive = ReadInput(timeoutMs) >= 0;
  while (alive && t.eventCount == 0 && t.unparsedCount > 0) {
    int received = ReadInput(escapeWaitMs);
    alive = received >= 0;
    if (received == 0) ParseInput(true);
  }
  if (!alive) ParseInput(true);
  return alive || t.eventCount > 0;
}

bool AwaitInput(int timeoutMs) {
  if (!InputIsTerminal()) return false;
  PrepareForKeys();
  ParseInput(false);
  if (Terminal.eventCount > 0) return true;
  return ReadInput(timeoutMs) >= 0;
}

int QueuedInputEvents() { return Terminal.eventCount; }

int TakeInputEvents(InputRecord* records, int max) {
  TerminalRecord& t = Terminal;
  int taken = max < t.eventCount ? max : t.eventCount;
  if (taken <= 0) return 0;
  std::memcpy(records, events + t.eventStart,
              sizeof(InputRecord) * static_cast<std::size_t>(taken));
  t.eventStart += taken;
  t.eventCount -= taken;
  if (t.eventCount == 0) t.eventStart = 0;
  return taken;
}

}  // namespace platform::posix

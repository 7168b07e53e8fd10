// The terminal's input: the one reader of its bytes, the queue of the key
// events parsed from them, and the cursor-position query, whose answer
// comes on the same input.
//
// One reader (ReadInput) reads the terminal's bytes, and the one input
// parser turns them into key events for the queue that the console input
// calls take from, and into the answers to the cursor queries. The parser
// is told whether a query is outstanding, which is how an answer is told
// from a key of the same form.
//
// When something else has written to the terminal, the layer knows neither
// its cells nor its cursor. The cursor it asks for (a cursor-position
// report) when a call needs it. A terminal that does not answer within
// reportWaitMs is taken to have its cursor at the left edge of its bottom
// row, where output that ended with a line end leaves it, and is not asked
// again; the next paint moves the cursor there, so that the assumption
// holds, and a late answer is dropped.
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/posix/terminal.h"
#include "platform/posix/terminal_record.h"
#include "platform/posix/vt/input_parser.h"

namespace platform::posix {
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

struct InputReader {
  int reportsOutstanding = 0;   // queries written, answers not read
  bool awaitingReport = false;  // LearnConsoleCursor waits for an answer
  bool reportTaken = false;     // ... and has it
  bool silent = false;          // the terminal did not answer a query

  // The bytes read and not parsed yet.
  int unparsedCount = 0;
  std::uint8_t unparsed[unparsedCapacity];

  // The events parsed from them and not taken yet, oldest first: `count`
  // of them from `events[start]`.
  int start = 0;
  int count = 0;
  InputRecord events[eventCapacity];
};

InputReader inputReader;

// ---------------------------------------------------------------------------
// Answers to the cursor query
// ---------------------------------------------------------------------------

// Takes a report in terminal cells (1-based, as sent) as the cursor.
void TakeReport(int row, int column) {
  TerminalRecord& t = terminal;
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
  TerminalRecord& t = terminal;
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
  InputReader& r = inputReader;
  if (r.reportsOutstanding > 0) --r.reportsOutstanding;
  r.silent = false;
  if (r.awaitingReport && !r.reportTaken) {
    r.reportTaken = true;
    TakeReport(row, column);
  }
}

// ---------------------------------------------------------------------------
// The event queue
// ---------------------------------------------------------------------------

bool QueueHasRoomForAKey() {
  return inputReader.count + vt::maxKeyEvents <= eventCapacity;
}

void QueueEvents(const InputRecord* records, int count) {
  InputReader& r = inputReader;
  if (r.count + count > eventCapacity) return;
  if (r.start + r.count + count > eventCapacity) {
    std::memmove(r.events, r.events + r.start,
                 sizeof(InputRecord) * static_cast<std::size_t>(r.count));
    r.start = 0;
  }
  std::memcpy(r.events + r.start + r.count, records,
              sizeof(InputRecord) * static_cast<std::size_t>(count));
  r.count += count;
}

// ---------------------------------------------------------------------------
// The one reader
// ---------------------------------------------------------------------------

// Parses the unparsed bytes from the front. With `complete`, no more bytes
// are coming: an unfinished sequence at the end is taken as it stands.
// Stops while the queue has no room for a key, so that typed bytes wait
// rather than being lost; but not while a report is awaited, which must
// get through: keys that find the queue full then are dropped.
void ParseInput(bool complete) {
  InputReader& r = inputReader;
  int start = 0;
  while (start < r.unparsedCount) {
    bool room = QueueHasRoomForAKey();
    if (!room && !r.awaitingReport) break;
    vt::ParsedInput parsed = vt::ParseTerminalInput(
        r.unparsed + start, r.unparsedCount - start,
        vt::InputContext{complete, r.reportsOutstanding > 0});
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
  r.unparsedCount -= start;
  std::memmove(r.unparsed, r.unparsed + start,
               static_cast<std::size_t>(r.unparsedCount));
}

// Reads what the terminal has, waiting at most `timeoutMs` for it (-1: as
// long as it takes), and parses it. The wait runs with the signal mask
// `waitMask` where one is given (ppoll). Returns the number of bytes read:
// 0 when none came (or a signal came first), -1 when the input is at its
// end or unusable.
int ReadInput(int timeoutMs, const sigset_t* waitMask = nullptr) {
  InputReader& r = inputReader;
  int inputFd = terminal.inputFd;
  int room = unparsedCapacity - r.unparsedCount;
  if (inputFd < 0) return -1;
  if (room == 0) return 0;
  pollfd input{inputFd, POLLIN, 0};
  timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  int ready = ppoll(&input, 1, timeoutMs < 0 ? nullptr : &limit, waitMask);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  ssize_t count = read(inputFd, r.unparsed + r.unparsedCount,
                       static_cast<std::size_t>(room));
  if (count < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  if (count == 0) return -1;
  r.unparsedCount += static_cast<int>(count);
  ParseInput(false);
  return static_cast<int>(count);
}

// The console's mode for keys, and what is pending painted, before the
// reader waits for them.
void PrepareForKeys() {
  TakeSignalNotes();
  EnterConsoleMode();
  terminal.keyMode = true;
  PaintConsole();
}

}  // namespace

// ---------------------------------------------------------------------------
// The cursor query
// ---------------------------------------------------------------------------

void LearnConsoleCursor() {
  TerminalRecord& t = terminal;
  InputReader& r = inputReader;
  if (!t.present || t.screen.cursorKnown) return;
  if (r.silent || t.inputFd < 0) {
    AssumeCursor();
    return;
  }
  EnterConsoleMode();
  // The answer must tell where the painted bytes leave the cursor.
  WritePainted();
  std::string query;
  vt::AppendCursorPositionQuery(query);
  WriteAll(query.data(), query.size());
  ++r.reportsOutstanding;

  timespec asked;
  clock_gettime(CLOCK_MONOTONIC, &asked);
  r.awaitingReport = true;
  r.reportTaken = false;
  while (!r.reportTaken) {
    long leftMs = reportWaitMs - NanosecondsSince(asked) / 1000000L;
    if (leftMs <= 0 || ReadInput(static_cast<int>(leftMs)) < 0) break;
  }
  r.awaitingReport = false;
  if (!r.reportTaken) {
    r.silent = true;
    AssumeCursor();
  }
}

// ---------------------------------------------------------------------------
// Key input
// ---------------------------------------------------------------------------

bool InputIsTerminal() {
  static int answer = -1;
  if (answer < 0) {
    answer = StartTerminal() && terminal.inputFd == STDIN_FILENO ? 1 : 0;
  }
  return answer == 1;
}

namespace {

// One turn of the reader: the signals' notes painted, then the keys that
// come within `timeoutMs`, with `waitMask` the signal mask of the wait.
bool FillInputEventsMasked(int timeoutMs, const sigset_t* waitMask) {
  InputReader& r = inputReader;
  PrepareForKeys();
  // Keys read earlier and left while the queue was full come first.
  ParseInput(false);
  if (r.count > 0) return true;
  bool alive = ReadInput(timeoutMs, waitMask) >= 0;
  while (alive && r.count == 0 && r.unparsedCount > 0) {
    int received = ReadInput(escapeWaitMs, waitMask);
    alive = received >= 0;
    if (received == 0) ParseInput(true);
  }
  if (!alive) ParseInput(true);
  return alive || r.count > 0;
}

}  // namespace

// A resize or a stop that comes after the turn has looked at the signals'
// notes, but before it waits for keys, must not wait for the next key to be
// painted: those two signals are held back from the look until the wait,
// which lets them in as it begins and ends at once if one is pending.
bool FillInputEvents(int timeoutMs) {
  if (!InputIsTerminal()) return false;
  sigset_t noted;
  sigemptyset(&noted);
  sigaddset(&noted, SIGWINCH);
  sigaddset(&noted, SIGTSTP);
  sigset_t waitMask;
  pthread_sigmask(SIG_BLOCK, &noted, &waitMask);
  bool alive = FillInputEventsMasked(timeoutMs, &waitMask);
  pthread_sigmask(SIG_SETMASK, &waitMask, nullptr);
  return alive;
}

int AwaitInputEvents(int timeoutMs) {
  timespec started;
  clock_gettime(CLOCK_MONOTONIC, &started);
  for (;;) {
    int left = timeoutMs;
    if (timeoutMs > 0) {
      long passed = NanosecondsSince(started) / 1000000L;
      left = passed < timeoutMs ? timeoutMs - static_cast<int>(passed) : 0;
    }
    // A turn that a signal cut short (poll's EINTR) brings no event, and
    // the next one paints what the signal noted.
    if (!FillInputEvents(left)) return -1;
    if (inputReader.count > 0) return inputReader.count;
    if (left == 0) return 0;
  }
}

int QueuedInputEvents() { return inputReader.count; }

int TakeInputEvents(InputRecord* records, int max) {
  InputReader& r = inputReader;
  int taken = max < r.count ? max : r.count;
  if (taken <= 0) return 0;
  std::memcpy(records, r.events + r.start,
              sizeof(InputRecord) * static_cast<std::size_t>(taken));
  r.start += taken;
  r.count -= taken;
  if (r.count == 0) r.start = 0;
  return taken;
}

}  // namespace platform::posix

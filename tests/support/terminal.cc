/*
 * Runs a program on a pseudo-terminal and keeps a screen model of what it draws. The constructor
 * opens the master side and forks a child that makes the slave its controlling terminal and execs
 * the program. An exec failure comes back through a close-on-exec pipe. Output reaches the screen
 * only when ReadAvailable runs, which WriteToProgram, WaitFor, Pump and Running all call. WaitFor
 * is the central loop: it polls the master and a process descriptor until a condition holds, the
 * program is gone and drained, or time runs out. Recent events are kept for Describe.
 */
#include "tests/support/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

extern char** environ;

namespace support {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  // Clamped at zero because poll treats a negative timeout as waiting forever.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// The environment of the child: the test's own, with `extra` entries added
// or replacing those of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  // TERM is the first addition, so an entry of `extra` that sets TERM replaces it.
  std::vector<std::string> additions = {"TERM=xterm-256color"};
  additions.insert(additions.end(), extra.begin(), extra.end());
  for (const std::string& entry : additions) {
    // The name keeps its '=' so that replacing FOO does not also drop FOOBAR.
    std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(entries, [&](const std::string& existing) {
      return existing.compare(0, name.size(), name) == 0;
    });
    entries.push_back(entry);
  }
  return entries;
}

// The pointers borrow the strings' buffers, so `strings` must stay alive and unchanged while they
// are used; the final null ends the array as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const char* slavePath, const Options& options,
                            char* const* argv, char* const* envp,
                            int errorPipe) {
  auto fail = [&](const char* what) {
    int error = errno;
    (void)!write(errorPipe, what, std::strlen(what));
    (void)!write(errorPipe, ": ", 2);
    const char* text = strerror(error);
    (void)!write(errorPipe, text, std::strlen(text));
    _exit(127);
  };
  sigset_t none;
  sigemptyset(&none);
  // The signal mask and ignored dispositions survive exec, so both are reset to give the program
  // default signal behaviour.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP,
                  SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH}) {
    signal(sig, SIG_DFL);
  }
  // setsid leaves the child in a new session with no controlling terminal, which TIOCSCTTY needs
  // before the slave can become one.
  if (setsid() < 0) fail("setsid");
  int slave = open(slavePath, O_RDWR);
  if (slave < 0) fail("open terminal");
  if (ioctl(slave, TIOCSCTTY, 0) < 0) fail("TIOCSCTTY");

  switch (options.standardInput) {
    case Options::Input::terminal:
      if (dup2(slave, 0) < 0) fail("dup2 stdin");
      break;
    case Options::Input::file: {
      int in = open(options.standardInputFile.c_str(), O_RDONLY);
      if (in < 0) fail("open standard input file");
      if (dup2(in, 0) < 0) fail("dup2 stdin");
      // `in` is 0 only when descriptor 0 was free; it is then already in place and must stay open.
      if (in != 0) close(in);
      break;
    }
    case Options::Input::closed:
      close(0);
      break;
  }
  if (options.standardOutputFile.empty()) {
    if (dup2(slave, 1) < 0) fail("dup2 stdout");
  } else {
    int out = open(options.standardOutputFile.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) fail("open standard output file");
    if (dup2(out, 1) < 0) fail("dup2 stdout");
    if (out != 1) close(out);
  }
  // Standard error always goes to the terminal, even when standard output goes to a file.
  if (dup2(slave, 2) < 0) fail("dup2 stderr");
  // The slave is closed only if it is not itself one of descriptors 0 to 2.
  if (slave > 2) close(slave);
  if (options.standardInput == Options::Input::closed) close(0);

  if (!options.workingDirectory.empty() &&
      chdir(options.workingDirectory.c_str()) < 0) {
    fail("chdir");
  }
  // execvpe returns only on failure, which `fail` reports through the pipe.
  execvpe(argv[0], argv, envp);
  fail("exec");
  _exit(127);
}

}  // namespace

Terminal::Terminal(const Options& options)
    : rows_(options.rows),
      columns_(options.columns),
      answerQueries_(options.answerQueries),
      screen_(options.rows, options.columns) {
  // Answers to the program's queries take the same write path as typed keys unless answerQueries
  // was off.
  screen_.OnAnswer([this](std::string_view bytes) {
    if (!answerQueries_) return;
    answerBytes_ += bytes.size();
    Note("answer " + std::to_string(bytes.size()));
    WriteToProgram(bytes);
  });

  if (options.argv.empty()) {
    startError_ = "no program given";
    return;
  }
  startedMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                   Clock::now().time_since_epoch())
                   .count();
  // O_NOCTTY keeps the test process from taking this terminal as its own; O_CLOEXEC keeps the
  // master out of the exec'd program.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    startError_ = std::string("pseudo-terminal: ") + strerror(errno);
    return;
  }
  std::string slavePath = ptsname(master_);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // The size is set before the fork, so the program sees it from its first query.
  ioctl(master_, TIOCSWINSZ, &size);

  std::vector<std::string> arguments = options.argv;
  std::vector<std::string> environment = ChildEnvironment(options.environment);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    startError_ = std::string("pipe: ") + strerror(errno);
    return;
  }
  pid_t pid = fork();
  if (pid < 0) {
    startError_ = std::string("fork: ") + strerror(errno);
    close(errorPipe[0]);
    close(errorPipe[1]);
    return;
  }
  if (pid == 0) {
    close(errorPipe[0]);
    ExecChild(slavePath.c_str(), options, argv.data(), envp.data(),
              errorPipe[1]);
  }
  // The parent must close its own write end, or the read loop below would never see end of file.
  close(errorPipe[1]);
  // The pipe closes on a successful exec; otherwise it carries the reason.
  std::string failure;
  char chunk[256];
  for (;;) {
    ssize_t count = read(errorPipe[0], chunk, sizeof chunk);
    if (count > 0) {
      failure.append(chunk, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  close(errorPipe[0]);
  pid_ = pid;
  // After a failed exec, the child has already exited with 127, so the blocking Reap returns at
  // once. With reaped_ set, the destructor sends no kill.
  if (!failure.empty()) {
    startError_ = failure;
    Reap(true);
    pid_ = -1;
    return;
  }
  // Non-blocking reads let ReadAvailable drain the master until EAGAIN instead of stalling.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // If pidfd_open fails, pidFd_ is -1 and WaitFor falls back to looking every 5 ms.
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Terminal::~Terminal() {
  if (pid_ > 0 && !reaped_) {
    // After setsid, the child leads a process group with its own pid, so the negated pid kills
    // descendants still in that group; then the child itself is killed.
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (pidFd_ >= 0) close(pidFd_);
  if (master_ >= 0) close(master_);
}

// ---------------------------------------------------------------------------
// Input to the program
// ---------------------------------------------------------------------------

// Writes everything, waiting with a bound while the pseudo-terminal's input
// queue is full; meanwhile takes the program's output so that neither side
// blocks the other. Answers written from inside Feed do not pump again.
void Terminal::WriteToProgram(std::string_view bytes) {
  if (master_ < 0) return;
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(defaultTimeoutMs);
  // depth is 1 only in the outermost call; a nested call from an answer inside Feed polls for
  // POLLOUT alone.
  static thread_local int depth = 0;
  ++depth;
  while (!bytes.empty()) {
    ssize_t count = write(master_, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN) {
      Note(std::string("write failed: ") + strerror(errno));
      break;
    }
    // All full-queue waits share one deadline of defaultTimeoutMs; once it passes, the bytes still
    // unwritten are not sent.
    int left = MillisecondsLeft(deadline);
    if (left == 0) break;
    pollfd fd{master_, static_cast<short>(POLLOUT | (depth == 1 ? POLLIN : 0)),
              0};
    if (poll(&fd, 1, left) > 0 && (fd.revents & POLLIN) != 0) {
      ReadAvailable();
    }
  }
  --depth;
}

void Terminal::Type(std::string_view bytes) { WriteToProgram(bytes); }

void Terminal::PressKey(VTermKey key, VTermModifier modifiers) {
  Type(screen_.KeyBytes(key, modifiers));
}

void Terminal::TypeCharacter(std::uint32_t codePoint, VTermModifier modifiers) {
  Type(screen_.CharacterBytes(codePoint, modifiers));
}

void Terminal::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  screen_.Resize(rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
}

bool Terminal::KeypadApplicationMode() {
  Pump(0);
  // The screen encodes keys according to the modes the program set: keypad Enter gives "\x1bOM" in
  // application mode. Pump(0) first applies any output already waiting.
  return screen_.KeyBytes(VTERM_KEY_KP_ENTER) == "\x1bOM";
}

bool Terminal::CursorKeysApplicationMode() {
  Pump(0);
  return screen_.KeyBytes(VTERM_KEY_UP) == "\x1bOA";
}

// ---------------------------------------------------------------------------
// Output of the program
// ---------------------------------------------------------------------------

void Terminal::Feed(const char* bytes, std::size_t length) {
  output_.append(bytes, length);
  // Every byte is kept in output_ as well as fed to the screen, so Describe can report how much
  // came.
  screen_.Feed(std::string_view(bytes, length));
}

// Reads until nothing more is there. Returns true when bytes came.
bool Terminal::ReadAvailable() {
  if (master_ < 0 || masterClosed_) return false;
  bool any = false;
  char chunk[4096];
  for (;;) {
    ssize_t count = read(master_, chunk, sizeof chunk);
    if (count > 0) {
      ++readChunks_;
      any = true;
      Note("read " + std::to_string(count));
      Feed(chunk, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // EIO: every writer of the terminal has closed it, and all it wrote is
    // read.
    if (count == 0 || (count < 0 && errno == EIO)) {
      masterClosed_ = true;
      Note(count == 0 ? "terminal closed (end of data)"
                      : "terminal closed (EIO)");
    } else if (errno != EAGAIN) {
      Note(std::string("read failed: ") + strerror(errno));
    }
    break;
  }
  return any;
}

void Terminal::Note(const std::string& event) {
  constexpr std::size_t kept = 24;
  std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         Clock::now().time_since_epoch())
                         .count();
  // Only the latest 24 events are kept, with the oldest dropped first.
  if (events_.size() == kept) events_.erase(events_.begin());
  events_.push_back(std::to_string(now - startedMs_) + " " + event);
}

bool Terminal::Reap(bool block) {
  // With no child, or once reaped, this returns the remembered state without calling waitpid.
  if (pid_ <= 0 || reaped_) return reaped_;
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == pid_) {
    reaped_ = true;
    Note("program ended");
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    // exitCode_ is set for a normal exit and termSignal_ for death by a signal.
    if (WIFSIGNALED(status)) termSignal_ = WTERMSIG(status);
  }
  return reaped_;
}

void Terminal::Pump(int timeoutMs) {
  // Returns as soon as a read brought bytes. Otherwise it waits the whole timeout, since the
  // condition given never holds.
  if (ReadAvailable() || timeoutMs <= 0) return;
  WaitFor([] { return false; }, timeoutMs);
}

bool Terminal::WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Reads and reaps once before the first check, so a condition that already holds is seen without
  // any wait.
  ReadAvailable();
  Reap(false);
  for (;;) {
    if (condition()) return true;
    // Nothing can change any more once the program is gone and its
    // terminal drained.
    if (reaped_ && (masterClosed_ || master_ < 0)) return condition();
    int left = MillisecondsLeft(deadline);
    // At the deadline the condition is checked once more, so output read in the last poll still
    // counts.
    if (left == 0) return condition();
    pollfd fds[2];
    nfds_t count = 0;
    if (master_ >= 0 && !masterClosed_) fds[count++] = {master_, POLLIN, 0};
    bool watchExit = pidFd_ >= 0 && !reaped_;
    if (watchExit) fds[count++] = {pidFd_, POLLIN, 0};
    // Without a process descriptor the exit is noticed by looking again
    // every few milliseconds.
    int wait = (pidFd_ < 0 && !reaped_) ? std::min(left, 5) : left;
    // Reached only with the terminal closed, no process descriptor, and the child not yet reaped;
    // the blocking Reap then waits for the exit itself.
    if (count == 0) {
      if (reaped_) return condition();
      Reap(true);
      continue;
    }
    // poll's result is not examined: whatever woke it, the loop reads, reaps and checks the
    // condition again.
    poll(fds, count, wait);
    ReadAvailable();
    Reap(false);
  }
}

bool Terminal::WaitForText(std::string_view text, int timeoutMs) {
  return WaitFor(
      [&] {
        for (int row = 0; row < rows_; ++row) {
          // FullRow keeps trailing blanks, so text ending in spaces can still match; a match must
          // lie within one row.
          if (FullRow(row).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeoutMs);
}

bool Terminal::WaitForExit(int timeoutMs) {
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The call returns true once the child is reaped, even if the drain below runs out. The drain is
  // capped at 500 ms and at what is left of timeoutMs.
  if (!WaitFor([&] { return reaped_; }, timeoutMs)) return false;
  // What the program wrote just before it ended is read up to the end of
  // the terminal; a descendant that still holds the terminal open bounds
  // this wait.
  WaitFor([&] { return masterClosed_; },
          std::min(MillisecondsLeft(deadline), 500));
  return true;
}

bool Terminal::Running() {
  ReadAvailable();
  Reap(false);
  return pid_ > 0 && !reaped_;
}

// ---------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------

Cell Terminal::CellAt(int row, int column) const {
  return screen_.CellAt(row, column);
}

std::string Terminal::Row(int row) const {
  std::string text = FullRow(row);
  std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string Terminal::FullRow(int row) const {
  std::string text;
  for (int column = 0; column < columns_;) {
    Cell cell = CellAt(row, column);
    text += cell.text.empty() ? " " : cell.text;
    // A wide character covers `width` columns, so the loop steps past all of them. A width of 0
    // still advances by one.
    column += cell.width > 0 ? cell.width : 1;
  }
  return text;
}

std::vector<std::string> Terminal::Scrollback() const {
  std::vector<std::string> lines;
  for (int line = 0; line < screen_.ScrollbackLines(); ++line) {
    lines.push_back(screen_.ScrollbackText(line));
  }
  return lines;
}

std::string Terminal::Screen() const {
  std::string text;
  for (int row = 0; row < rows_; ++row) {
    text += Row(row);
    text += '\n';
  }
  return text;
}

bool Terminal::EchoOn() const {
  termios mode{};
  // The mode is read through the master, which sees the settings the program makes on the slave;
  // the result is false when there is no master.
  return master_ >= 0 && tcgetattr(master_, &mode) == 0 &&
         (mode.c_lflag & ECHO) != 0;
}

bool Terminal::CanonicalOn() const {
  termios mode{};
  return master_ >= 0 && tcgetattr(master_, &mode) == 0 &&
         (mode.c_lflag & ICANON) != 0;
}

Position Terminal::Cursor() const { return screen_.Cursor(); }

std::string Terminal::Describe() const {
  std::string text = "screen " + std::to_string(rows_) + "x" +
                     std::to_string(columns_) + ":\n";
  for (int row = 0; row < rows_; ++row) {
    text += "  |" + Row(row) + "\n";
  }
  Position cursor = Cursor();
  text += "cursor row " + std::to_string(cursor.row) + " column " +
          std::to_string(cursor.column) + "\n";
  text += std::to_string(screen_.ScrollbackLines()) + " lines in the scrollback\n";
  if (!startError_.empty()) text += "start error: " + startError_ + "\n";
  if (reaped_) {
    // A nonzero termSignal_ means death by a signal; otherwise the exit code is shown.
    text += termSignal_ != 0 ? "killed by signal " + std::to_string(termSignal_)
                             : "exit code " + std::to_string(exitCode_);
    text += "\n";
  } else {
    text += "still running\n";
  }
  text += std::to_string(output_.size()) + " bytes received in " +
          std::to_string(readChunks_) + " reads\n";
  if (!events_.empty()) {
    text += "last events (ms since start):";
    for (const std::string& event : events_) text += "\n  " + event;
    text += "\n";
  }
  return text;
}

bool WaitLooking(Terminal& terminal, const std::function<bool()>& condition,
                 int timeoutMs) {
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Short 5 ms WaitFor calls re-check a condition that no output changes, such as the echo flag;
  // one long poll would look again only when bytes came or the child exited.
  while (!terminal.WaitFor(condition, 5)) {
    if (Clock::now() >= deadline) return false;
  }
  return true;
}

}  // namespace support

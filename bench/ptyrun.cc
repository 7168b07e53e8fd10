// Runs one command in a pseudo-terminal of 80 columns and --rows rows (25
// by default) with libvterm behind it, until the screen shows the prompt
// "> ", and measures the command's own process there:
//
//   ptyrun [--dir DIR] [--rows ROWS] [--expect TEXT] [--idle SECONDS]
//          [--finish TEXT] [--terminate] [--screen FILE] [--timeout SECONDS]
//          [--fixed-layout] -- COMMAND [ARGUMENT...]
//
// With --expect, the screen must show TEXT along with the prompt (the last
// menu line, say), or the run is no measurement of a working program.
//
// Prints key=value lines on the standard output:
//   pid                              the command's process id
//   terminal_bytes, terminal_chunks  what reached the terminal up to the
//                                    prompt (the command and its children)
//   cursor_queries                   ESC [ 6 n among those bytes
//   cpu_to_prompt_us                 the process's own CPU time (all its
//                                    threads, not its children) at the prompt
//   minor_faults_to_prompt           the page faults its own process took
//                                    up to the prompt (served without a read
//                                    from disk; not its children's)
//   wall_to_prompt_us                from just before the process is
//                                    started to the prompt showing
//   idle_cpu_us                      its CPU time during --idle seconds at
//                                    the prompt
//   peak_rss_kb                      its peak resident set
//   whole_run_cpu_us                 with --finish: TEXT is typed at the
//                                    prompt, and this is its user plus
//                                    system time once it has ended
// Without --finish the command is killed after the measurement; with
// --terminate it is sent SIGTERM instead and waited for, so that a tool
// running it (a profiler) can write what it gathered. --screen writes the
// screen at the prompt, a line per row, to FILE. --fixed-layout starts the
// command with its address space laid out without randomisation, so that
// the pages it touches, and so its page faults, are the same from run to
// run.
// The terminal is the screen tests' harness: libvterm answers the queries
// (cursor position, attributes) as a terminal would. Exit status 1 when the
// prompt does not show in time, with the screen on the standard error.
#include <dirent.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/terminal.h"

namespace {

struct Options {
  std::string directory;
  int rows = 25;
  std::string expect;
  double idleSeconds = 0;
  const char* finish = nullptr;
  bool terminate = false;
  bool fixedLayout = false;
  std::string screenFile;
  double timeoutSeconds = 60;
  std::vector<std::string> command;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i + 1 < argc; ++i) {
    std::string option = argv[i];
    if (option == "--") break;
    if (option == "--dir") {
      options.directory = argv[++i];
    } else if (option == "--rows") {
      options.rows = atoi(argv[++i]);
    } else if (option == "--expect") {
      options.expect = argv[++i];
    } else if (option == "--idle") {
      options.idleSeconds = atof(argv[++i]);
    } else if (option == "--finish") {
      options.finish = argv[++i];
    } else if (option == "--terminate") {
      options.terminate = true;
    } else if (option == "--fixed-layout") {
      options.fixedLayout = true;
    } else if (option == "--screen") {
      options.screenFile = argv[++i];
    } else if (option == "--timeout") {
      options.timeoutSeconds = atof(argv[++i]);
    } else {
      break;
    }
  }
  if (i + 1 >= argc || std::strcmp(argv[i], "--") != 0) {
    fprintf(stderr,
            "usage: ptyrun [--dir DIR] [--rows ROWS] [--expect TEXT] "
            "[--idle SECONDS] [--finish TEXT] [--terminate] [--screen FILE] "
            "[--timeout SECONDS] [--fixed-layout] -- COMMAND [ARGUMENT...]\n");
    exit(2);
  }
  options.command.assign(argv + i + 1, argv + argc);
  return options;
}

int Milliseconds(double seconds) { return static_cast<int>(seconds * 1000); }

// The cursor stands behind "> " on an otherwise empty row.
bool PromptShows(const support::Terminal& terminal) {
  support::Position cursor = terminal.Cursor();
  return cursor.column == 2 && terminal.Row(cursor.row) == ">";
}

std::uint64_t Occurrences(const std::string& text, const std::string& part) {
  std::uint64_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// Nanoseconds on a processor, summed over the process's threads.
std::uint64_t CpuNanoseconds(pid_t pid) {
  std::string directory = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(directory.c_str());
  if (tasks == nullptr) return 0;
  std::uint64_t total = 0;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::string path = directory + "/" + task->d_name + "/schedstat";
    FILE* file = fopen(path.c_str(), "r");
    if (file == nullptr) continue;
    unsigned long long onCpu = 0;
    if (fscanf(file, "%llu", &onCpu) == 1) total += onCpu;
    fclose(file);
  }
  closedir(tasks);
  return total;
}

long PeakRssKilobytes(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  char line[256];
  long peak = -1;
  while (fgets(line, sizeof line, file) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) peak = atol(line + 6);
  }
  fclose(file);
  return peak;
}

// The process's own minor faults: the tenth field of /proc/PID/stat, after
// the command name in parentheses (which may itself hold spaces).
long MinorFaults(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* file = fopen(path.c_str(), "r");
  if (file == nullptr) return -1;
  char line[1024];
  bool read = fgets(line, sizeof line, file) != nullptr;
  fclose(file);
  const char* rest = read ? std::strrchr(line, ')') : nullptr;
  long faults = -1;
  if (rest != nullptr &&
      sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %ld", &faults) != 1) {
    faults = -1;
  }
  return faults;
}

[[noreturn]] void Fail(const char* what, const support::Terminal& terminal) {
  fprintf(stderr, "ptyrun: %s\n%s", what, terminal.Describe().c_str());
  exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  // Inherited by the command, and kept across its exec.
  if (options.fixedLayout && personality(ADDR_NO_RANDOMIZE) == -1) {
    perror("ptyrun: personality");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  support::Options terminalOptions;
  terminalOptions.argv = options.command;
  terminalOptions.rows = options.rows;
  terminalOptions.columns = 80;
  terminalOptions.workingDirectory = options.directory;
  Clock::time_point started = Clock::now();
  support::Terminal terminal(terminalOptions);
  if (!terminal.Started()) {
    fprintf(stderr, "ptyrun: %s\n", terminal.StartError().c_str());
    return 2;
  }
  pid_t pid = terminal.Pid();
  int timeoutMs = Milliseconds(options.timeoutSeconds);

  if (!terminal.WaitFor([&] { return PromptShows(terminal); }, timeoutMs)) {
    Fail("no prompt in time", terminal);
  }
  Clock::time_point atPrompt = Clock::now();
  std::uint64_t cpuAtPrompt = CpuNanoseconds(pid);
  long faultsAtPrompt = MinorFaults(pid);
  if (terminal.Screen().find(options.expect) == std::string::npos) {
    Fail("the screen does not show what was expected", terminal);
  }
  printf("pid=%d\n", static_cast<int>(pid));
  printf("terminal_bytes=%llu\nterminal_chunks=%llu\ncursor_queries=%llu\n",
         static_cast<unsigned long long>(terminal.BytesReceived()),
         static_cast<unsigned long long>(terminal.ReadChunks()),
         static_cast<unsigned long long>(Occurrences(terminal.Output(), "\x1b[6n")));
  printf("cpu_to_prompt_us=%.1f\n", static_cast<double>(cpuAtPrompt) / 1e3);
  printf("minor_faults_to_prompt=%ld\n", faultsAtPrompt);
  printf("wall_to_prompt_us=%.1f\n",
         std::chrono::duration<double, std::micro>(atPrompt - started).count());
  if (!options.screenFile.empty()) {
    FILE* file = fopen(options.screenFile.c_str(), "w");
    if (file == nullptr || fputs(terminal.Screen().c_str(), file) < 0 ||
        fclose(file) != 0) {
      fprintf(stderr, "ptyrun: cannot write %s\n", options.screenFile.c_str());
      return 2;
    }
  }

  if (options.idleSeconds > 0) {
    // The terminal is served all along: the command may ask it something.
    terminal.WaitFor([] { return false; }, Milliseconds(options.idleSeconds));
    if (!terminal.Running()) Fail("the command ended at the prompt", terminal);
    std::uint64_t cpuAfterIdle = CpuNanoseconds(pid);
    printf("idle_cpu_us=%.1f\nidle_seconds=%g\n",
           static_cast<double>(cpuAfterIdle - cpuAtPrompt) / 1e3,
           options.idleSeconds);
  }
  printf("peak_rss_kb=%ld\n", PeakRssKilobytes(pid));

  if (options.finish != nullptr) {
    terminal.Type(options.finish);
    if (!terminal.WaitForExit(timeoutMs)) Fail("no end after --finish", terminal);
    // The command is the only child this process has waited for.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    printf("whole_run_cpu_us=%.1f\n",
           static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec));
  }
  if (options.terminate && options.finish == nullptr) {
    kill(pid, SIGTERM);
    if (!terminal.WaitForExit(timeoutMs)) Fail("no end after SIGTERM", terminal);
  }
  fflush(stdout);
  return 0;  // the terminal's end kills what still runs
}

// The POSIX implementation of the Windows process calls, with real child
// processes: what the child is given, where it is found, what its end
// reports.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/scratch.h"

namespace {

using namespace platform;

const std::string driverDir = TEST_DRIVER_DIR;

class PosixProcess : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    if (const char* path = getenv("PATH")) savedPath_ = path;
  }
  void TearDown() override {
    if (savedPath_) {
      setenv("PATH", savedPath_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    ScratchDir::TearDown();
  }

  // Starts `commandLine`; the error code when it cannot start.
  std::optional<std::uint32_t> Start(std::string commandLine,
                                     ProcessInformation* started,
                                     void* environment = nullptr,
                                     const char* directory = nullptr) {
    StartupInfo startup{68, 0, SW_SHOWNORMAL};
    if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, false,
                       NORMAL_PRIORITY_CLASS, environment, directory,
                       &startup, started)) {
      return std::nullopt;
    }
    return GetLastError();
  }

  // Starts `commandLine`, waits for it and closes its handles. Its exit
  // code, or the start's error code with `startError` set.
  std::uint32_t Run(const std::string& commandLine, bool* startError = nullptr,
                    void* environment = nullptr,
                    const char* directory = nullptr) {
    ProcessInformation started{};
    if (auto error = Start(commandLine, &started, environment, directory)) {
      if (startError) *startError = true;
      return *error;
    }
    if (startError) *startError = false;
    EXPECT_EQ(WaitForSingleObject(started.hProcess, INFINITE), WAIT_OBJECT_0);
    std::uint32_t code = 0xDEAD;
    EXPECT_TRUE(GetExitCodeProcess(started.hProcess, &code));
    EXPECT_TRUE(CloseHandle(started.hProcess));
    EXPECT_TRUE(CloseHandle(started.hThread));
    return code;
  }

  // What record_arguments wrote in `dir`.
  std::vector<std::string> Recorded(const std::filesystem::path& dir) {
    std::ifstream in(dir / "arguments.out", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != bytes.npos;
         start = end + 1) {
      arguments.push_back(bytes.substr(start, end - start));
    }
    return arguments;
  }

  void WriteProgram(const std::filesystem::path& path, const std::string& body,
                    mode_t mode = 0755) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), mode);
  }

  std::optional<std::string> savedPath_;
};

TEST_F(PosixProcess, ChildGetsTheArgumentsTheWindowsRulesGive) {
  setenv("PATH", driverDir.c_str(), 1);
  struct Case {
    const char* name;
    std::string tail;
    std::vector<std::string> arguments;
  } cases[] = {
      {"plain words", "-O 1.zvd http://h/1.zvd", {"-O", "1.zvd", "http://h/1.zvd"}},
      {"quoted space and option-like words", "\"http://h/a b -O x\"",
       {"http://h/a b -O x"}},
      {"escaped quote and backslashes", "a\\\"b c\\\\d \"e\\\\\"",
       {"a\"b", "c\\\\d", "e\\"}},
      {"shell characters are plain bytes", "$HOME;ls|x `y` *", {"$HOME;ls|x", "`y`", "*"}},
      {"no arguments", "", {}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "arguments.out");
    EXPECT_EQ(Run("\"record_arguments.exe\"  " + c.tail), 0u) << c.name;
    EXPECT_EQ(Recorded(dir_), c.arguments) << c.name;
  }
}

TEST_F(PosixProcess, ChildRunsInTheGivenDirectoryAndEnvironment) {
  setenv("PATH", driverDir.c_str(), 1);
  std::filesystem::create_directory(dir_ / "elsewhere");
  char block[] = "PROBE=found\0OTHER=1\0";
  EXPECT_EQ(Run("record_arguments x", nullptr, block, "elsewhere"), 0u);
  EXPECT_EQ(Recorded(dir_ / "elsewhere"),
            (std::vector<std::string>{"x", "PROBE=found"}));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "arguments.out"));
}

TEST_F(PosixProcess, ProgramIsSearchedOnPathOnly) {
  // "tool" exists in the current directory, in bin/ and as "both.exe" and
  // "both" in two directories; "plain" only without the extension.
  WriteProgram(dir_ / "tool", "echo cwd > ran");
  WriteProgram(dir_ / "tool.exe", "echo cwd > ran");
  WriteProgram(dir_ / "bin" / "tool", "echo bin > ran");
  WriteProgram(dir_ / "first" / "both", "echo bare > ran");
  WriteProgram(dir_ / "second" / "both.exe", "echo exe > ran");
  WriteProgram(dir_ / "bin" / "locked", "echo locked > ran", 0644);
  std::filesystem::create_directories(dir_ / "bin" / "folder");
  struct Case {
    const char* name;
    std::string path;
    std::string commandLine;
    std::string ran;  // what the program that ran wrote, or the start error
  } cases[] = {
      {"current directory is not searched", "/usr/bin:/bin", "tool.exe", "2"},
      {"nor for an empty PATH entry", ":/usr/bin::/bin:", "tool.exe", "2"},
      {"PATH names it", "/usr/bin:.", "tool.exe", "cwd"},
      {"PATH order", (dir_ / "bin").string() + ":.", "tool", "bin"},
      {".exe falls back to the bare name", (dir_ / "bin").string(), "tool.exe",
       "bin"},
      {"upper-case .EXE too", (dir_ / "bin").string(), "\"tool.EXE\"", "bin"},
      {"the full name first, in any directory",
       (dir_ / "first").string() + ":" + (dir_ / "second").string(),
       "both.exe", "exe"},
      {"a file that may not run", (dir_ / "bin").string(), "locked", "5"},
      {"a directory is no program", (dir_ / "bin").string(), "folder", "5"},
      {"missing everywhere", (dir_ / "bin").string(), "absent.exe", "2"},
      {"a name with a directory is not searched", "/nowhere", "bin\\tool",
       "bin"},
      {"empty program name", "/usr/bin", "\"\" x", "2"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ / "ran");
    setenv("PATH", c.path.c_str(), 1);
    bool startError = false;
    std::uint32_t code = Run(c.commandLine, &startError);
    std::string ran;
    if (startError) {
      ran = std::to_string(code);
    } else {
      EXPECT_EQ(code, 0u) << c.name;
      std::ifstream(dir_ / "ran") >> ran;
    }
    EXPECT_EQ(ran, c.ran) << c.name;
  }
}

TEST_F(PosixProcess, ExitCodesAndSignals) {
  setenv("PATH", "/usr/bin:/bin", 1);
  // As at the start of a run: SIGPIPE ignored here.
  platform::StartPlatform();
  struct Case {
    const char* name;
    const char* commandLine;
    std::uint32_t code;
  } cases[] = {
      {"success", "sh -c \"exit 0\"", 0},
      {"failure", "sh -c \"exit 3\"", 3},
      {"high status", "sh -c \"exit 255\"", 255},
      {"killed: 128 + the signal", "sh -c \"kill -KILL $$\"", 128 + 9},
      // This process ignores SIGPIPE; the child must not inherit that.
      {"SIGPIPE is back to its default", "sh -c \"kill -PIPE $$; exit 7\"",
       128 + 13},
  };
  for (const Case& c : cases) {
    bool startError = true;
    EXPECT_EQ(Run(c.commandLine, &startError), c.code) << c.name;
    EXPECT_FALSE(startError) << c.name;
  }
}

void NoteHangUp(int) {}

// A hang-up that this process handles must not reach the child at its
// default action, so the child starts with it ignored; any other
// disposition is the child's as it is ours. Ours is as it was afterwards.
TEST_F(PosixProcess, ChildsHangUpFollowsOursUnlessWeHandleIt) {
  setenv("PATH", "/usr/bin:/bin", 1);
  struct sigaction saved {};
  sigaction(SIGHUP, nullptr, &saved);
  struct Case {
    const char* name;
    void (*handler)(int);
    std::uint32_t code;  // the child's, after it sends itself a hang-up
  } cases[] = {
      {"default: the child ends", SIG_DFL, 128 + 1},
      {"ignored: the child goes on", SIG_IGN, 7},
      {"handled: the child goes on", NoteHangUp, 7},
  };
  for (const Case& c : cases) {
    struct sigaction ours {};
    ours.sa_handler = c.handler;
    sigemptyset(&ours.sa_mask);
    sigaction(SIGHUP, &ours, nullptr);
    EXPECT_EQ(Run("sh -c \"kill -HUP $$; exit 7\""), c.code) << c.name;
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, c.handler) << c.name;
  }
  sigaction(SIGHUP, &saved, nullptr);
}

TEST_F(PosixProcess, RunningChildIsStillActiveUntilItEnds) {
  setenv("PATH", "/usr/bin:/bin", 1);
  ASSERT_EQ(mkfifo("gate", 0600), 0);
  ProcessInformation started{};
  ASSERT_EQ(Start("cat gate", &started), std::nullopt);
  // The child blocks opening the fifo until this process opens it.
  std::uint32_t code = 0;
  EXPECT_EQ(WaitForSingleObject(started.hProcess, 0), 258u);  // WAIT_TIMEOUT
  ASSERT_TRUE(GetExitCodeProcess(started.hProcess, &code));
  EXPECT_EQ(code, 259u);  // STILL_ACTIVE
  int gate = open("gate", O_WRONLY);
  ASSERT_GE(gate, 0);
  close(gate);
  EXPECT_EQ(WaitForSingleObject(started.hProcess, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(started.hProcess, &code));
  EXPECT_EQ(code, 0u);
  // A second wait on an ended child returns at once with the same code.
  EXPECT_EQ(WaitForSingleObject(started.hProcess, INFINITE), WAIT_OBJECT_0);

  // Closing frees each handle once; a thread handle cannot be waited on.
  EXPECT_EQ(WaitForSingleObject(started.hThread, INFINITE), WAIT_FAILED);
  EXPECT_TRUE(CloseHandle(started.hProcess));
  EXPECT_TRUE(CloseHandle(started.hThread));
  EXPECT_FALSE(CloseHandle(started.hProcess));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GetExitCodeProcess(started.hProcess, &code));
}

// The program search of SearchPathA with a null path is CreateProcessA's:
// the full name of what that would run, or the error it would give.
TEST_F(PosixProcess, ProgramSearchGivesTheFullNameOfWhatWouldRun) {
  WriteProgram(dir_ / "bin" / "tool", "true");
  WriteProgram(dir_ / "bin" / "only.exe", "true");
  WriteProgram(dir_ / "bin" / "locked", "true", 0644);
  const std::string bin = (dir_ / "bin").string();
  struct Case {
    const char* name;
    std::string path;
    const char* fileName;
    const char* extension;
    std::string found;    // the full name, or empty
    std::uint32_t error;  // when not found
  } cases[] = {
      {"on PATH", "/nowhere:" + bin, "tool", nullptr, bin + "/tool", 0},
      {".exe falls back to the bare name", bin, "tool.exe", nullptr, bin + "/tool", 0},
      {"the extension added to a name without one", bin, "only", ".exe",
       bin + "/only.exe", 0},
      {"a relative PATH entry, from the current directory", "bin", "tool", nullptr,
       (std::filesystem::current_path() / "bin" / "tool").string(), 0},
      {"the current directory only where PATH names it", "/nowhere", "tool", nullptr,
       "", ERROR_FILE_NOT_FOUND},
      {"a file that may not run", bin, "locked", nullptr, "", ERROR_ACCESS_DENIED},
      {"a name with a folder is not searched for", bin, "bin/tool", nullptr, "",
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("PATH", c.path.c_str(), 1);
    char buffer[4096];
    char* filePart = nullptr;
    std::uint32_t length =
        SearchPathA(nullptr, c.fileName, c.extension, sizeof buffer, buffer, &filePart);
    if (c.found.empty()) {
      EXPECT_EQ(length, 0u);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_EQ(length, c.found.size());
    EXPECT_EQ(std::string(buffer, length), c.found);
    EXPECT_EQ(std::string(filePart), std::filesystem::path(c.found).filename().string());
    // Too small a buffer: the room the name needs, its zero byte with it.
    EXPECT_EQ(SearchPathA(nullptr, c.fileName, c.extension, length, buffer, nullptr),
              length + 1);
  }
}

TEST_F(PosixProcess, ModuleFileNameIsTheRunningExecutable) {
  char name[4096];
  std::uint32_t length = GetModuleFileNameA(nullptr, name, sizeof name);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::string(name, length),
            std::filesystem::canonical("/proc/self/exe").string());
  // Cut to the buffer, with its zero byte, and said so.
  char small[4];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), std::string(name, 3));
}

// A timed wait sleeps until the child ends or the time is up: it does not
// wake every millisecond to look.
TEST_F(PosixProcess, TimedWaitSleepsUntilTheChildEndsOrTheTimeIsUp) {
  setenv("PATH", "/usr/bin:/bin", 1);
  ASSERT_EQ(mkfifo("gate", 0600), 0);
  ProcessInformation started{};
  ASSERT_EQ(Start("cat gate", &started), std::nullopt);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(WaitForSingleObject(started.hProcess, 300), WAIT_TIMEOUT);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 20) << "context switches in the wait";
  int gate = open("gate", O_WRONLY);
  ASSERT_GE(gate, 0);
  close(gate);
  EXPECT_EQ(WaitForSingleObject(started.hProcess, 60000), WAIT_OBJECT_0);
  std::uint32_t code = 1;
  EXPECT_TRUE(GetExitCodeProcess(started.hProcess, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(CloseHandle(started.hProcess));
  EXPECT_TRUE(CloseHandle(started.hThread));
}

TEST_F(PosixProcess, TerminateProcessEndsTheChildWithTheGivenCode) {
  setenv("PATH", "/usr/bin:/bin", 1);
  ASSERT_EQ(mkfifo("gate", 0600), 0);
  ProcessInformation started{};
  ASSERT_EQ(Start("cat gate", &started), std::nullopt);
  EXPECT_TRUE(TerminateProcess(started.hProcess, 42));
  EXPECT_EQ(WaitForSingleObject(started.hProcess, INFINITE), WAIT_OBJECT_0);
  std::uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeProcess(started.hProcess, &code));
  EXPECT_EQ(code, 42u);
  // An ended process cannot be ended again.
  EXPECT_FALSE(TerminateProcess(started.hProcess, 1));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CloseHandle(started.hProcess));
  EXPECT_TRUE(CloseHandle(started.hThread));
}

// Three children, each held by a gate of its own: the wait for any
// reports the one whose gate opened (WAIT_OBJECT_0 + its index), the wait
// for all times out while one still runs and ends once every one has, and
// a handle that is no process fails the wait.
TEST_F(PosixProcess, WaitForMultipleObjectsReportsTheEndedChildOrAll) {
  setenv("PATH", "/usr/bin:/bin", 1);
  ProcessInformation started[3]{};
  Handle processes[3];
  for (int i = 0; i < 3; ++i) {
    std::string gate = "gate" + std::to_string(i);
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    ASSERT_EQ(Start("cat " + gate, &started[i]), std::nullopt);
    processes[i] = started[i].hProcess;
  }
  auto open = [](int i) {
    int gate = ::open(("gate" + std::to_string(i)).c_str(), O_WRONLY);
    ASSERT_GE(gate, 0);
    close(gate);
  };
  EXPECT_EQ(WaitForMultipleObjects(3, processes, false, 100), WAIT_TIMEOUT);
  ASSERT_NO_FATAL_FAILURE(open(1));
  EXPECT_EQ(WaitForMultipleObjects(3, processes, false, 60000), WAIT_OBJECT_0 + 1);
  // The ended child keeps being reported until it leaves the wait.
  EXPECT_EQ(WaitForMultipleObjects(3, processes, false, 0), WAIT_OBJECT_0 + 1);
  ASSERT_NO_FATAL_FAILURE(open(2));
  EXPECT_EQ(WaitForMultipleObjects(3, processes, true, 100), WAIT_TIMEOUT);
  Handle rest[2] = {processes[0], processes[2]};
  EXPECT_EQ(WaitForMultipleObjects(2, rest, false, 60000), WAIT_OBJECT_0 + 1);
  ASSERT_NO_FATAL_FAILURE(open(0));
  EXPECT_EQ(WaitForMultipleObjects(3, processes, true, 60000), WAIT_OBJECT_0);
  for (int i = 0; i < 3; ++i) {
    std::uint32_t code = 1;
    EXPECT_TRUE(GetExitCodeProcess(processes[i], &code));
    EXPECT_EQ(code, 0u);
  }
  Handle withThread[2] = {processes[0], started[0].hThread};
  EXPECT_EQ(WaitForMultipleObjects(2, withThread, false, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(0, processes, false, 0), WAIT_FAILED);
  for (ProcessInformation& child : started) {
    EXPECT_TRUE(CloseHandle(child.hProcess));
    EXPECT_TRUE(CloseHandle(child.hThread));
  }
}

// A signal that ends the process calls the console control handlers
// registered, last first, with the control type of the signal, until one
// answers true; the process then dies by the signal all the same.
TEST_F(PosixProcess, SignalThatEndsTheProcessCallsTheConsoleControlHandlers) {
  struct Case {
    int signal;
    std::string called;
  } cases[] = {
      {SIGINT, "C0"},  // the last one answers true for CTRL_C_EVENT
      {SIGQUIT, "C1A1"},
      {SIGHUP, "C2A2"},
      {SIGTERM, "C6A6"},
      {SIGUSR1, "C6A6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    const std::string marks = (dir_ / "marks").string();
    const std::string ready = (dir_ / "ready").string();
    std::filesystem::remove(ready);
    const std::string program = driverDir + "/ctrl_handlers";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(marks.c_str()),
                    const_cast<char*>(ready.c_str()), nullptr};
    pid_t driver = -1;
    ASSERT_EQ(posix_spawn(&driver, argv[0], nullptr, nullptr, argv, environ), 0);
    for (int step = 0; step < 1000 && !std::filesystem::exists(ready); ++step) {
      poll(nullptr, 0, 10);
    }
    ASSERT_TRUE(std::filesystem::exists(ready));
    ASSERT_EQ(kill(driver, c.signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(driver, &status, 0), driver);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    std::ifstream in(marks, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), c.called);
  }
}

TEST_F(PosixProcess, HandlesOfEndedChildrenAreReused) {
  // More children than the handle table has slots, each closed after it
  // ended: none may fail for want of a handle.
  setenv("PATH", "/usr/bin:/bin", 1);
  for (int i = 0; i < 600; ++i) {
    bool startError = true;
    ASSERT_EQ(Run("true", &startError), 0u) << i;
    ASSERT_FALSE(startError) << i;
  }
}

}  // namespace

// The main thread's stack: the C library's answer, learnt without reading
// the process's mappings.
void ExpectTheCLibrarysStackLimits() {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
  platform::GetCurrentThreadStackLimits(&low, &high);
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
  void* address = nullptr;
  size_t size = 0;
  ASSERT_EQ(pthread_attr_getstack(&attributes, &address, &size), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(low, reinterpret_cast<std::uintptr_t>(address));
  EXPECT_EQ(high, reinterpret_cast<std::uintptr_t>(address) + size);
}

TEST(PosixStack, MainThreadLimitsAreTheCLibrarys) {
  ExpectTheCLibrarysStackLimits();
  if (getenv("CATALOGO_STACK_CHILD") != nullptr) return;
  // And under a small limit set before the program starts, as a shell's
  // "ulimit -s" sets it: this test again, in a child.
  pid_t pid = fork();
  if (pid == 0) {
    rlimit small{1024 * 1024, 1024 * 1024};
    setrlimit(RLIMIT_STACK, &small);
    setenv("CATALOGO_STACK_CHILD", "1", 1);
    execl("/proc/self/exe", "process_tests",
          "--gtest_filter=PosixStack.MainThreadLimitsAreTheCLibrarys",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The POSIX implementation of the Windows process calls, with real child
// processes: what the child is given and what its end reports. Where it is
// found: posix_program_search_test.cc.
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
#include "tests/process/posix_process_fixture.h"

namespace {

using namespace platform;
using namespace posix_process;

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

// The child gets this process's environment and current folder; a block
// or a folder of its own is refused, and nothing starts.
TEST_F(PosixProcess, ChildGetsOurEnvironmentAndFolderAndNoOther) {
  setenv("PATH", driverDir.c_str(), 1);
  setenv("PROBE", "ours", 1);
  EXPECT_EQ(Run("record_arguments x"), 0u);
  unsetenv("PROBE");
  EXPECT_EQ(Recorded(dir_), (std::vector<std::string>{"x", "PROBE=ours"}));
  std::filesystem::remove(dir_ / "arguments.out");

  std::filesystem::create_directory(dir_ / "elsewhere");
  char block[] = "PROBE=found\0OTHER=1\0";
  struct Case {
    const char* name;
    void* environment;
    const char* directory;
  } cases[] = {
      {"an environment block", block, nullptr},
      {"a current folder", nullptr, "elsewhere"},
      {"both", block, "elsewhere"},
  };
  for (const Case& c : cases) {
    bool startError = false;
    EXPECT_EQ(Run("record_arguments x", &startError, c.environment, c.directory),
              ERROR_INVALID_PARAMETER)
        << c.name;
    EXPECT_TRUE(startError) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "arguments.out"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere" / "arguments.out"));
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

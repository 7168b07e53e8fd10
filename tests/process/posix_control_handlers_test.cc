// The console control handlers on POSIX: what a signal that ends the
// process calls, in a driver process of their own.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace {

const std::string driverDir = TEST_DRIVER_DIR;

class PosixControlHandlers : public ScratchDir {};

// A signal that ends the process calls the console control handlers
// registered, last first, with the control type of the signal, until one
// answers true; the process then dies by the signal all the same.
TEST_F(PosixControlHandlers, SignalThatEndsTheProcessCallsTheConsoleControlHandlers) {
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

}  // namespace

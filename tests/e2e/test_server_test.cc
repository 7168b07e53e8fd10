// The test server goes with the test that started it, however that test
// ends: a test killed at its time limit must not leave a server holding the
// shared port, which would fail every later test that serves on it.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ci.h"
#include "tests/support/port_lock.h"
#include "tests/support/stage.h"

namespace {

// True once nothing listens on 127.0.0.1:`port`: a listening socket can be
// bound there.
bool PortFree(int port) {
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int yes = 1;
  setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              listen(probe, 1) == 0;
  close(probe);
  return free;
}

TEST(TestServer, EndsWhenTheTestThatStartedItIsKilled) {
  SKIP_UNLESS_PRESENT(support::MissingE2eTools());
  int said[2];
  ASSERT_EQ(pipe(said), 0);
  pid_t test = fork();
  ASSERT_GE(test, 0);
  if (test == 0) {
    // A test that starts the server and is then killed, as ctest kills
    // one at its time limit.
    close(said[0]);
    support::Stage stage;
    char ready = stage.Ready() && stage.StartServer() ? 'y' : 'n';
    if (write(said[1], &ready, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  close(said[1]);
  char ready = 0;
  pollfd readable{said[0], POLLIN, 0};
  bool answered = poll(&readable, 1, 60000) == 1 && read(said[0], &ready, 1) == 1;
  close(said[0]);
  kill(test, SIGKILL);
  int status = 0;
  waitpid(test, &status, 0);
  ASSERT_TRUE(answered) << "the killed test never said whether its server started";
  ASSERT_EQ(ready, 'y') << "the killed test's server did not start";

  // With the port's lock, no other test can be serving on it: once the
  // killed test's server has gone, the port is free.
  support::PortLock lock(support::e2ePort);
  ASSERT_TRUE(lock.Held());
  bool free = PortFree(support::e2ePort);
  for (int look = 0; look < 100 && !free; ++look) {
    poll(nullptr, 0, 100);
    free = PortFree(support::e2ePort);
  }
  EXPECT_TRUE(free) << "the server of a killed test still holds port "
                    << support::e2ePort << " after 10 s";
}

}  // namespace

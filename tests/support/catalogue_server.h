// The test catalogue server (catalogue_server.py beside this file) as a
// child of a test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace support {

// Serves `root` on 127.0.0.1:`port` until stopped or destroyed, logging
// each request path to `log`. `faults` are further arguments of the script
// (see the script: --status, --short, --slow, --redirect,
// --content-disposition, --catch-all; --tls-cert and --tls-key for HTTPS).
class CatalogueServer {
 public:
  // `script` is catalogue_server.py, run by `python`.
  CatalogueServer(const std::string& python, const std::string& script,
                  const std::filesystem::path& root,
                  const std::filesystem::path& log, int port,
                  const std::vector<std::string>& faults = {}) {
    std::string portText = std::to_string(port);
    std::vector<std::string> argv = {python, script,
                                     "--root", root.string(),
                                     "--log", log.string(),
                                     "--port", portText,
                                     "--until-stdin-closes"};
    argv.insert(argv.end(), faults.begin(), faults.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    // The server reads the pipe `in` until this process closes its end,
    // at Stop or at its own end however it comes: no server outlives its
    // test. Both ends are closed on exec, so no other child holds it.
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(in, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    stdinEnd_ = in[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (posix_spawn(&pid_, python.c_str(), &actions, nullptr, pointers.data(),
                    environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    // It says "listening PORT" once it accepts connections, or ends.
    std::string said;
    pollfd ready{out[0], POLLIN, 0};
    while (said.find('\n') == std::string::npos &&
           poll(&ready, 1, startTimeoutMs) == 1) {
      char bytes[64];
      ssize_t count = read(out[0], bytes, sizeof bytes);
      if (count <= 0) break;
      said.append(bytes, static_cast<std::size_t>(count));
    }
    close(out[0]);
    listening_ = said == "listening " + portText + "\n";
  }
  ~CatalogueServer() { Stop(); }
  CatalogueServer(const CatalogueServer&) = delete;
  CatalogueServer& operator=(const CatalogueServer&) = delete;

  bool Listening() const { return listening_; }

  void Stop() {
    if (stdinEnd_ >= 0) close(stdinEnd_);
    stdinEnd_ = -1;
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  static constexpr int startTimeoutMs = 10000;
  pid_t pid_ = -1;
  int stdinEnd_ = -1;  // the writing end of the server's standard input
  bool listening_ = false;
};

}  // namespace support

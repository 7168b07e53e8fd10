// The fixture of the POSIX process tests: a scratch directory as the
// current one, PATH restored after each test, and children started, run to
// their end and written as shell scripts.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/scratch.h"

namespace posix_process {

using namespace platform;

inline const std::string driverDir = TEST_DRIVER_DIR;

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

}  // namespace posix_process

// The program search on POSIX, with real programs in scratch folders:
// what CreateProcessA runs for a program named without a folder, and what
// SearchPathA with a null path finds. Never the current folder, unless
// PATH names it: a "wget.exe" or "wget" saved there must never run.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "tests/process/posix_process_fixture.h"

namespace {

using namespace platform;

class PosixProgramSearch : public posix_process::PosixProcess {};

TEST_F(PosixProgramSearch, ProgramIsSearchedOnPathOnly) {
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

// The program search of SearchPathA with a null path is CreateProcessA's:
// the full name of what that would run, or the error it would give.
TEST_F(PosixProgramSearch, ProgramSearchGivesTheFullNameOfWhatWouldRun) {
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

}  // namespace

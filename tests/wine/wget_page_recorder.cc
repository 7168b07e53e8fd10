// "wget.exe" for the Wine tests of how the program starts its downloader:
// notes the console's output code page it was started with (and, when
// asked, its arguments), then runs the downloader it stands in front of
// with its own arguments, waits for it and ends with its exit code. The
// fetch is the downloader's own.
//
//   CATALOGO_PAGE_RECORD       a file (Windows path): one line, the page,
//                              is added to it per run
//   CATALOGO_ARGUMENTS_RECORD  optional, a file (Windows path): one line,
//                              the command line after the program's name,
//                              is added to it per run
//   CATALOGO_NEXT_WGET         the downloader to run (Windows path): GNU
//                              wget for Windows, or the bridge to a
//                              stand-in
#include <windows.h>

#include <cstdio>

#include "windows_program.h"

namespace {

using winprog::cannotStart;

void Complain(const char* what) { winprog::Complain("wget.exe (code page recorder)", what); }

// Adds `line` and CR LF to `recordFile`.
bool AppendLine(const char* recordFile, const char* line) {
  static char text[40000];
  int length = std::snprintf(text, sizeof text, "%s\r\n", line);
  if (length < 0 || static_cast<size_t>(length) >= sizeof text) return false;
  HANDLE file = CreateFileA(recordFile, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool whole = WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) &&
               written == static_cast<DWORD>(length);
  CloseHandle(file);
  return whole;
}

}  // namespace

int main() {
  char recordFile[MAX_PATH];
  char next[MAX_PATH];
  DWORD recordLength = GetEnvironmentVariableA("CATALOGO_PAGE_RECORD", recordFile,
                                               sizeof recordFile);
  DWORD nextLength = GetEnvironmentVariableA("CATALOGO_NEXT_WGET", next, sizeof next);
  if (recordLength == 0 || recordLength >= sizeof recordFile || nextLength == 0 ||
      nextLength >= sizeof next) {
    Complain("CATALOGO_PAGE_RECORD or CATALOGO_NEXT_WGET is not set");
    return cannotStart;
  }
  char page[16];
  std::snprintf(page, sizeof page, "%u", GetConsoleOutputCP());
  if (!AppendLine(recordFile, page)) {
    Complain("cannot add to the record");
    return cannotStart;
  }
  char argumentsFile[MAX_PATH];
  DWORD argumentsLength = GetEnvironmentVariableA("CATALOGO_ARGUMENTS_RECORD", argumentsFile,
                                                  sizeof argumentsFile);
  if (argumentsLength > 0 && argumentsLength < sizeof argumentsFile &&
      !AppendLine(argumentsFile, winprog::AfterFirstArgument(GetCommandLineA()))) {
    Complain("cannot add to the record of arguments");
    return cannotStart;
  }

  static char commandLine[40000];
  int length = std::snprintf(commandLine, sizeof commandLine, "\"%s\" %s", next,
                             winprog::AfterFirstArgument(GetCommandLineA()));
  if (length < 0 || static_cast<size_t>(length) >= sizeof commandLine) {
    Complain("command line too long");
    return cannotStart;
  }
  PROCESS_INFORMATION started;
  if (!winprog::Start(next, commandLine, &started)) {
    Complain("cannot start the downloader");
    return cannotStart;
  }
  DWORD exitCode = cannotStart;
  if (!winprog::WaitForExit(&started, &exitCode)) {
    Complain("cannot wait for the downloader");
    return cannotStart;
  }
  return static_cast<int>(exitCode);
}

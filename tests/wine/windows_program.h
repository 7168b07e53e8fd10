// What the small Windows programs of the Wine tests (the wget.exe bridge,
// the code-page host and recorder, the console-shapes host) share: their
// complaint on the standard error, the reading of their own command line,
// the starting of a child in their console and the wait for it, as a
// shell does. Header-only, for programs built alone with MinGW-w64.
#pragma once

#include <windows.h>

#include <cstdio>

namespace winprog {

// The exit status of a program that could not do its work at all.
constexpr DWORD cannotStart = 127;

// "<program>: <what> (<last error>)" and CR LF on the standard error.
inline void Complain(const char* program, const char* what) {
  DWORD error = GetLastError();
  char line[600];
  int length = std::snprintf(line, sizeof line, "%s: %s (%lu)\r\n", program, what,
                             static_cast<unsigned long>(error));
  if (length <= 0) return;
  if (length >= static_cast<int>(sizeof line)) length = sizeof line - 1;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written,
            nullptr);
}

// The command line after its first argument, by the rule Windows programs
// use for argument 0: up to the closing quote if it starts with one, else
// up to the first blank.
inline const char* AfterFirstArgument(const char* commandLine) {
  const char* p = commandLine;
  if (*p == '"') {
    ++p;
    while (*p != '\0' && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// The command line after its first `count` arguments, each a plain word
// or quoted as argument 0 is.
inline const char* AfterArguments(const char* commandLine, int count) {
  for (int i = 0; i < count; ++i) commandLine = AfterFirstArgument(commandLine);
  return commandLine;
}

// A console control handler that takes every event, so that the default
// one does not end a host while the child it waits for ends by Ctrl+C, as
// a shell goes on. Handlers are not inherited: the child gets the default
// one.
inline BOOL WINAPI TakeControlEvent(DWORD) { return TRUE; }

// Starts `commandLine` (of `program`, or of its first argument when null)
// in this console with this environment; false when it does not start.
inline bool Start(const char* program, char* commandLine, PROCESS_INFORMATION* started) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  *started = {};
  return CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, started) != FALSE;
}

// Starts the rest of this program's own command line, after its first
// `count` arguments (plain words), as it came: a host's child. False, with
// the complaint made as `program`, when it is too long or does not start.
inline bool StartRest(const char* program, int count, PROCESS_INFORMATION* started) {
  static char commandLine[32768];
  if (std::snprintf(commandLine, sizeof commandLine, "%s",
                    AfterArguments(GetCommandLineA(), count)) >=
      static_cast<int>(sizeof commandLine)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    Complain(program, "command line too long");
    return false;
  }
  if (!Start(nullptr, commandLine, started)) {
    Complain(program, "cannot start the program");
    return false;
  }
  return true;
}

// Waits for the child `started` to end, closes its handles and puts its
// exit code into `exitCode`; false when it cannot be waited for.
inline bool WaitForExit(PROCESS_INFORMATION* started, DWORD* exitCode) {
  bool ended = WaitForSingleObject(started->hProcess, INFINITE) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(started->hProcess, exitCode);
  CloseHandle(started->hProcess);
  CloseHandle(started->hThread);
  return ended;
}

}  // namespace winprog

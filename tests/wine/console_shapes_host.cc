// A Windows program of the Wine tests that shapes its console as a user's
// console may be shaped, runs a program in it and records the console the
// run left:
//
//   console_shapes_host.exe RECORD BUFFER_ROWS EARLIER PROGRAM [ARGUMENTS...]
//
// It makes the console's screen buffer BUFFER_ROWS rows tall ("window": as
// tall as the window), writes EARLIER lines "antes 1" to "antes EARLIER"
// through the console's own output (WriteConsoleA, each ended by CR LF, as
// a shell's earlier commands leave them), starts PROGRAM with the rest of
// its command line as it came, in the same console, waits for it, and then
// writes into the file RECORD (a Windows path), UTF-8, CR LF lines:
//
//   exit 1                  the program's exit code
//   size 80 300             the buffer's columns and rows
//   window 0 16 79 40       srWindow: left, top, right, bottom (0-based)
//   cursor 0 41             the cursor's column and row
//   row antes 1             every row of the buffer, top first, as
//   row ...                 ReadConsoleOutputCharacterW reads it, trailing
//                           blanks dropped; a control character or a
//                           backslash as \xNN
//
// While the program runs, a test may ask for the console as it is then: it
// makes the file RECORD.ask, and the host answers with RECORD.now, a record
// of the same form (exit 259, still running), then deletes RECORD.ask. A
// test asks while the program waits for a key, when nothing changes the
// console: the terminal under Wine does not show a buffer taller than its
// window faithfully, and this is the window as the console has it.
//
// Under Wine every "wine x.exe" started from a Linux shell gets a console
// of its own, which ends with it: the console a program leaves can only be
// read by another process of that console, as the shell that started it
// would read it on Windows. Ctrl+C reaches every process of the console;
// this one takes it, as a shell does.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "windows_program.h"

namespace {

using winprog::cannotStart;

void Complain(const char* what) { winprog::Complain("console_shapes_host.exe", what); }

// The console's output, whatever the standard handles are.
HANDLE OpenConsoleOutput() {
  return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

// Makes the buffer `rows` tall, or as tall as the window for "window".
bool ShapeBuffer(HANDLE console, const char* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return false;
  SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  if (std::strcmp(rows, "window") != 0) height = static_cast<SHORT>(std::atoi(rows));
  COORD size{info.dwSize.X, height};
  return SetConsoleScreenBufferSize(console, size) != FALSE;
}

bool WriteEarlierLines(HANDLE console, int count) {
  for (int i = 1; i <= count; ++i) {
    char line[32];
    int length = std::snprintf(line, sizeof line, "antes %d\r\n", i);
    DWORD written = 0;
    if (!WriteConsoleA(console, line, static_cast<DWORD>(length), &written, nullptr) ||
        written != static_cast<DWORD>(length)) {
      return false;
    }
  }
  return true;
}

// Row `row` of the buffer as a record line's text.
bool RowText(HANDLE console, SHORT columns, SHORT row, std::string* text) {
  static wchar_t cells[1024];
  DWORD read = 0;
  if (columns > static_cast<SHORT>(sizeof cells / sizeof cells[0]) ||
      !ReadConsoleOutputCharacterW(console, cells, static_cast<DWORD>(columns),
                                   COORD{0, row}, &read)) {
    return false;
  }
  while (read > 0 && (cells[read - 1] == L' ' || cells[read - 1] == L'\0')) --read;
  text->clear();
  for (DWORD i = 0; i < read; ++i) {
    wchar_t c = cells[i];
    if (c < 0x20 || c == 0x7F || c == L'\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
      *text += escaped;
      continue;
    }
    char bytes[8];
    int length = WideCharToMultiByte(CP_UTF8, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
    if (length <= 0) return false;
    text->append(bytes, static_cast<std::size_t>(length));
  }
  return true;
}

bool WriteRecord(const char* name, HANDLE console, DWORD exitCode) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return false;
  char head[200];
  std::snprintf(head, sizeof head,
                "exit %lu\r\nsize %d %d\r\nwindow %d %d %d %d\r\ncursor %d %d\r\n",
                static_cast<unsigned long>(exitCode), info.dwSize.X, info.dwSize.Y,
                info.srWindow.Left, info.srWindow.Top, info.srWindow.Right,
                info.srWindow.Bottom, info.dwCursorPosition.X, info.dwCursorPosition.Y);
  std::string record = head;
  std::string text;
  for (SHORT row = 0; row < info.dwSize.Y; ++row) {
    if (!RowText(console, info.dwSize.X, row, &text)) return false;
    record += "row " + text + "\r\n";
  }
  HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool whole = WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written,
                         nullptr) &&
               written == record.size();
  return CloseHandle(file) && whole;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    Complain("usage: console_shapes_host.exe RECORD BUFFER_ROWS EARLIER PROGRAM "
             "[ARGUMENTS...]");
    return cannotStart;
  }
  if (!SetConsoleCtrlHandler(winprog::TakeControlEvent, TRUE)) {
    Complain("cannot take console control events");
    return cannotStart;
  }
  HANDLE console = OpenConsoleOutput();
  if (console == INVALID_HANDLE_VALUE) {
    Complain("cannot open the console's output");
    return cannotStart;
  }
  if (!ShapeBuffer(console, argv[2])) {
    Complain("cannot shape the console's screen buffer");
    return cannotStart;
  }
  if (!WriteEarlierLines(console, std::atoi(argv[3]))) {
    Complain("cannot write the earlier lines");
    return cannotStart;
  }

  // RECORD, BUFFER_ROWS and EARLIER are plain words: the program's command
  // line starts after the fourth argument.
  PROCESS_INFORMATION started;
  if (!winprog::StartRest("console_shapes_host.exe", 4, &started)) return cannotStart;
  const std::string asked = std::string(argv[1]) + ".ask";
  const std::string answer = std::string(argv[1]) + ".now";
  const std::string written = answer + ".part";
  while (WaitForSingleObject(started.hProcess, 10) == WAIT_TIMEOUT) {
    if (GetFileAttributesA(asked.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (!WriteRecord(written.c_str(), console, STILL_ACTIVE) ||
        !MoveFileExA(written.c_str(), answer.c_str(), MOVEFILE_REPLACE_EXISTING) ||
        !DeleteFileA(asked.c_str())) {
      Complain("cannot answer a request for the console");
      return cannotStart;
    }
  }
  DWORD exitCode = 0;
  if (!winprog::WaitForExit(&started, &exitCode)) {
    Complain("cannot wait for the program");
    return cannotStart;
  }
  if (!WriteRecord(argv[1], console, exitCode)) {
    Complain("cannot write the record");
    return cannotStart;
  }
  return 0;
}

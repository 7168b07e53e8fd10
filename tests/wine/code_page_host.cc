// A Windows program of the Wine tests that hosts a run in its own console
// and tells the console's output code page and input mode the run left
// behind:
//
//   code_page_host.exe RECORD PAGE PROGRAM [ARGUMENTS...]
//
// It sets the console's output code page to PAGE and turns the console
// input's virtual-terminal input on, as a parent may leave it, starts
// PROGRAM with the rest of its command line as it came, in the same
// console, waits for it, and then writes into the file RECORD (a Windows
// path), one "name value" line each:
//
//   acp 1252          the ANSI code page, GetACP()
//   before 850        the console's output code page the program found
//   exit 0            the program's exit code
//   after 850         the console's output code page once it has ended
//   input-before 519  the console input's mode the program found
//   input-after 519   the console input's mode once it has ended
//
// Under Wine every "wine x.exe" started from a Linux shell gets a console
// of its own, which ends with it: the page a program leaves behind can only
// be seen by another process of that console, as the shell that started it
// sees it on Windows. Ctrl+C typed on the console reaches every process
// attached to it; this one takes the event and goes on, so that only the
// program ends, as a shell does.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "windows_program.h"

namespace {

using winprog::cannotStart;

void Complain(const char* what) { winprog::Complain("code_page_host.exe", what); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    Complain("usage: code_page_host.exe RECORD PAGE PROGRAM [ARGUMENTS...]");
    return cannotStart;
  }
  if (!SetConsoleCtrlHandler(winprog::TakeControlEvent, TRUE)) {
    Complain("cannot take console control events");
    return cannotStart;
  }
  if (!SetConsoleOutputCP(static_cast<UINT>(std::atoi(argv[2])))) {
    Complain("cannot set the console's output code page");
    return cannotStart;
  }
  UINT before = GetConsoleOutputCP();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD inputBefore = 0;
  if (!GetConsoleMode(input, &inputBefore) ||
      !SetConsoleMode(input, inputBefore | ENABLE_VIRTUAL_TERMINAL_INPUT) ||
      !GetConsoleMode(input, &inputBefore)) {
    Complain("cannot set the console's input mode");
    return cannotStart;
  }

  // RECORD and PAGE are plain words: the program's command line starts
  // after the third argument.
  PROCESS_INFORMATION started;
  if (!winprog::StartRest("code_page_host.exe", 3, &started)) return cannotStart;
  DWORD exitCode = 0;
  if (!winprog::WaitForExit(&started, &exitCode)) {
    Complain("cannot wait for the program");
    return cannotStart;
  }
  UINT after = GetConsoleOutputCP();
  DWORD inputAfter = 0;
  if (!GetConsoleMode(input, &inputAfter)) {
    Complain("cannot read the console's input mode");
    return cannotStart;
  }

  char record[200];
  int length = std::snprintf(
      record, sizeof record,
      "acp %u\r\nbefore %u\r\nexit %lu\r\nafter %u\r\n"
      "input-before %lu\r\ninput-after %lu\r\n",
      GetACP(), before, static_cast<unsigned long>(exitCode), after,
      static_cast<unsigned long>(inputBefore),
      static_cast<unsigned long>(inputAfter));
  HANDLE file = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (file == INVALID_HANDLE_VALUE ||
      !WriteFile(file, record, static_cast<DWORD>(length), &written, nullptr) ||
      written != static_cast<DWORD>(length)) {
    Complain("cannot write the record");
    return cannotStart;
  }
  CloseHandle(file);
  return 0;
}

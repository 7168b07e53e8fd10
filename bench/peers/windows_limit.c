/* The Windows limit peer: the work catalogo.exe must do up to its prompt,
 * done as cheaply as C does it on Windows.
 *
 * It makes the one user32 call the program makes (SetActiveWindow(NULL)),
 * so that it loads what the program loads. Then for "1.zvd", "2.zvd" and
 * "3.zvd" in turn it creates a temporary file of its own in the current
 * directory ("<file>.<process id>.tmp", created new, as the program names
 * them), starts wget.exe through CreateProcessA with the program's own
 * command line ("wget.exe"  -O <temporary> <base address><file>), waits
 * for it and checks that it exited with 0. Once all three succeeded it
 * moves the temporary files onto the catalogue files, reads the three
 * files, writes the menu lines (key, " para descargar ", name), an empty
 * line and the prompt "> " with one WriteFile on the standard output
 * handle, and waits for a line on the standard input handle.
 *
 * wget.exe is found as CreateProcessA finds it for the program: on the
 * search path (WINEPATH under Wine). Files are read whole, with one
 * ReadFile each, and the menu is built straight into the output buffer
 * from the file buffers, without copying names. A failed step says so on
 * the standard error and ends with status 1, after deleting the temporary
 * files it made. CATALOGUE_BASE_ADDRESS is set by the build (bench/wine-run).
 *
 * Built with FETCHES_AT_ONCE (bench/latency --build windows), it is the
 * peer of the program's fetches across a network instead: it starts the
 * three wget.exe at once ("wget.exe"  <certificate option> -q -O
 * <temporary> <address>), each in a process group of its own as the
 * program starts them, and waits for all of them with one
 * WaitForMultipleObjects. The certificate option is the program's:
 * --ca-certificate= and the ca-certificates.crt beside the wget.exe that
 * SearchPathA finds, when that file is there; wget.exe reads it only for
 * an https:// address. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "line_rules.h"

static const char lineEnd[] = "\r\n";
static const char promptTail[] = "\r\n> ";

/* "<file>.<process id>.tmp": 5 + 1 + 10 + 4 bytes and the zero byte. */
static char temporaryNames[fileCount][32];
static int temporariesMade;

static void DeleteTemporaries(void) {
  int i;
  for (i = 0; i < temporariesMade; ++i) DeleteFileA(temporaryNames[i]);
}

static void Fail(const char *what, const char *name) {
  char message[512];
  DWORD written;
  int length = snprintf(message, sizeof message,
                        "windows_limit: %s %s (error %lu)\r\n", what, name,
                        (unsigned long)GetLastError());
  if (length > (int)sizeof message - 1) length = (int)sizeof message - 1;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, (DWORD)length, &written,
            NULL);
  DeleteTemporaries();
  ExitProcess(1);
}

/* ------------------------------------------------------------------------
 * Fetching
 * ------------------------------------------------------------------------ */

/* Creates the new empty file temporaryNames[index]. */
static void MakeTemporary(int index) {
  HANDLE made;
  snprintf(temporaryNames[index], sizeof temporaryNames[index], "%s.%lu.tmp",
           fileNames[index], (unsigned long)GetCurrentProcessId());
  made = CreateFileA(temporaryNames[index], GENERIC_WRITE, 0, NULL, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, NULL);
  if (made == INVALID_HANDLE_VALUE) Fail("cannot create", temporaryNames[index]);
  ++temporariesMade;
  CloseHandle(made);
}

#ifdef FETCHES_AT_ONCE
/* The program's certificate option for the wget.exe on the search path,
 * quoted and followed by a space, when ca-certificates.crt lies beside
 * it; else "". */
static const char *CertificateOption(void) {
  static char option[MAX_PATH + 64];
  char found[MAX_PATH];
  char *name = NULL;
  DWORD length = SearchPathA(NULL, "wget.exe", NULL, sizeof found, found, &name);
  DWORD attributes;
  if (length == 0 || length >= sizeof found || name == NULL) return "";
  snprintf(name, sizeof found - (size_t)(name - found), "ca-certificates.crt");
  attributes = GetFileAttributesA(found);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "";
  }
  snprintf(option, sizeof option, "\"--ca-certificate=%s\" ", found);
  return option;
}
#endif

/* The program's flags for the fetches at once. Under Wine a wget.exe
 * started in the parent's process group takes seconds longer to an
 * https:// fetch on a loaded host (3 to 4 s at a load of 12, bench/latency),
 * so a peer without the flag is no limit. */
#ifdef FETCHES_AT_ONCE
static const DWORD creationFlags =
    NORMAL_PRIORITY_CLASS | CREATE_NEW_PROCESS_GROUP;
#else
static const DWORD creationFlags = NORMAL_PRIORITY_CLASS;
#endif

/* Starts wget.exe on catalogue file `index`, into its temporary file;
 * the process's handle into *process. */
static void StartFetch(int index, HANDLE *process) {
  char commandLine[sizeof baseAddress + MAX_PATH + 128];
  STARTUPINFOA startup;
  PROCESS_INFORMATION started;

  MakeTemporary(index);
#ifdef FETCHES_AT_ONCE
  {
    static const char *certificate;
    if (certificate == NULL) certificate = CertificateOption();
    snprintf(commandLine, sizeof commandLine, "\"wget.exe\"  %s-q -O %s %s%s",
             certificate, temporaryNames[index], baseAddress, fileNames[index]);
  }
#else
  snprintf(commandLine, sizeof commandLine, "\"wget.exe\"  -O %s %s%s",
           temporaryNames[index], baseAddress, fileNames[index]);
#endif
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.wShowWindow = SW_SHOWNORMAL;
  if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, creationFlags,
                     NULL, NULL, &startup, &started)) {
    Fail("cannot start", commandLine);
  }
  CloseHandle(started.hThread);
  *process = started.hProcess;
}

/* Ends the run unless the ended wget.exe `process` exited with 0. */
static void CheckFetched(int index, HANDLE process) {
  DWORD exitCode = 1;
  if (!GetExitCodeProcess(process, &exitCode) || exitCode != 0) {
    Fail("wget.exe did not fetch", fileNames[index]);
  }
  CloseHandle(process);
}

/* Has wget.exe fetch the catalogue files into their temporary files, one
 * after another, or all at once with FETCHES_AT_ONCE; ends the run unless
 * each wget.exe exited with 0. */
static void FetchAll(void) {
  HANDLE processes[fileCount];
  int i;
#ifdef FETCHES_AT_ONCE
  for (i = 0; i < fileCount; ++i) StartFetch(i, &processes[i]);
  if (WaitForMultipleObjects(fileCount, processes, TRUE, INFINITE) ==
      WAIT_FAILED) {
    Fail("cannot wait for", "wget.exe");
  }
  for (i = 0; i < fileCount; ++i) CheckFetched(i, processes[i]);
#else
  for (i = 0; i < fileCount; ++i) {
    StartFetch(i, &processes[i]);
    if (WaitForSingleObject(processes[i], INFINITE) != WAIT_OBJECT_0) {
      Fail("cannot wait for", "wget.exe");
    }
    CheckFetched(i, processes[i]);
  }
#endif
}

/* ------------------------------------------------------------------------
 * Reading: each file whole, split by the loader's line rules (line_rules.h)
 * ------------------------------------------------------------------------ */

static struct FileData ReadWhole(const char *name) {
  struct FileData data;
  LARGE_INTEGER size;
  DWORD count = 0;
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
    Fail("cannot read", name);
  }
  /* The catalogue files are fetched whole and nothing writes them now: one
   * read of their size reads them. */
  if (size.QuadPart > 16 * 1024 * 1024) Fail("too large:", name);
  data.bytes = HeapAlloc(GetProcessHeap(), 0, (SIZE_T)size.QuadPart + 1);
  if (data.bytes == NULL) Fail("no memory for", name);
  if (!ReadFile(file, data.bytes, (DWORD)size.QuadPart, &count, NULL)) {
    Fail("cannot read", name);
  }
  CloseHandle(file);
  return DataOf(data.bytes, count);
}

/* ------------------------------------------------------------------------
 * The run
 * ------------------------------------------------------------------------ */

/* The menu lines, an empty line and the prompt, into a new buffer; its
 * length into *length. */
static char *BuildMenu(int entries, int keyCount, int nameCount,
                       size_t *length) {
  char *out = HeapAlloc(GetProcessHeap(), 0,
                        (size_t)entries * (textMax + sizeof lineEnd) +
                            sizeof promptTail);
  char *at;
  if (out == NULL) Fail("no memory for", "the menu");
  at = PutMenuLines(out, entries, keyCount, nameCount, lineEnd,
                    sizeof lineEnd - 1);
  memcpy(at, promptTail, sizeof promptTail - 1);
  at += sizeof promptTail - 1;
  *length = (size_t)(at - out);
  return out;
}

int main(void) {
  struct FileData files[fileCount];
  int i, keyCount, nameCount, entries;
  size_t length;
  char *menu;
  char line[256];
  DWORD count;

  SetActiveWindow(NULL);
  FetchAll();
  for (i = 0; i < fileCount; ++i) {
    if (!MoveFileExA(temporaryNames[i], fileNames[i],
                     MOVEFILE_REPLACE_EXISTING)) {
      Fail("cannot move", temporaryNames[i]);
    }
  }
  temporariesMade = 0;

  for (i = 0; i < fileCount; ++i) files[i] = ReadWhole(fileNames[i]);
  entries = SplitCatalogue(files, &keyCount, &nameCount);

  menu = BuildMenu(entries, keyCount, nameCount, &length);
  if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), menu, (DWORD)length, &count,
                 NULL) ||
      count != length) {
    Fail("cannot write", "the menu");
  }
  return !ReadFile(GetStdHandle(STD_INPUT_HANDLE), line, sizeof line, &count,
                   NULL);
}

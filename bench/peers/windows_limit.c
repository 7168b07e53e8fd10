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
 * files it made. CATALOGUE_BASE_ADDRESS is set by the build (bench/wine-run). */
#include <stdio.h>
#include <string.h>
#include <windows.h>

enum { fileCount = 3, maxEntries = 999, textMax = 255 };

static const char *const fileNames[fileCount] = {"1.zvd", "2.zvd", "3.zvd"};
static const char baseAddress[] = CATALOGUE_BASE_ADDRESS;
static const char menuMiddle[] = " para descargar ";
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

/* Has wget.exe fetch catalogue file `index` into its temporary file and
 * waits for it; ends the run unless wget.exe exited with 0. */
static void Fetch(int index) {
  char commandLine[sizeof baseAddress + 64];
  STARTUPINFOA startup;
  PROCESS_INFORMATION started;
  DWORD exitCode = 1;

  MakeTemporary(index);
  snprintf(commandLine, sizeof commandLine, "\"wget.exe\"  -O %s %s%s",
           temporaryNames[index], baseAddress, fileNames[index]);
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.wShowWindow = SW_SHOWNORMAL;
  if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE,
                      NORMAL_PRIORITY_CLASS, NULL, NULL, &startup, &started)) {
    Fail("cannot start", commandLine);
  }
  if (WaitForSingleObject(started.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(started.hProcess, &exitCode) || exitCode != 0) {
    Fail("wget.exe did not fetch", fileNames[index]);
  }
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
}

/* ------------------------------------------------------------------------
 * Reading: the loader's line rules (an LF, a CR LF or a lone CR ends a
 * line; byte 26 ends the data; at most 999 lines, texts cut at 255 bytes)
 * ------------------------------------------------------------------------ */

struct FileData {
  char *bytes;
  size_t length; /* up to the first byte 26 */
};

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
  {
    char *stop = memchr(data.bytes, 26, count);
    data.length = stop != NULL ? (size_t)(stop - data.bytes) : count;
  }
  return data;
}

/* Where the next LF and the next CR stand, each found with memchr and
 * looked for again only once passed. */
struct LineEnds {
  const struct FileData *data;
  size_t lf, cr;
};

static size_t Next(const struct FileData *data, size_t at, int byte) {
  const char *found = memchr(data->bytes + at, byte, data->length - at);
  return found != NULL ? (size_t)(found - data->bytes) : data->length;
}

static struct LineEnds StartLineEnds(const struct FileData *data) {
  struct LineEnds ends = {data, Next(data, 0, '\n'), Next(data, 0, '\r')};
  return ends;
}

/* The first CR or LF at or after `at`, or the end of the data. */
static size_t LineEndAt(struct LineEnds *ends, size_t at) {
  if (ends->lf < at) ends->lf = Next(ends->data, at, '\n');
  if (ends->cr < at) ends->cr = Next(ends->data, at, '\r');
  return ends->lf < ends->cr ? ends->lf : ends->cr;
}

/* Past the line end at `at` (LF, CR LF or a lone CR), if there is one. */
static size_t SkipLineEnd(const struct FileData *data, size_t at) {
  if (at >= data->length) return at;
  if (data->bytes[at] == '\n') return at + 1;
  if (data->bytes[at] != '\r') return at;
  ++at;
  if (at < data->length && data->bytes[at] == '\n') ++at;
  return at;
}

/* The first byte of each line, and past it the rest of the line with its
 * line end, as the loader reads keys. */
static int SplitKeys(const struct FileData *data, unsigned char *keys) {
  struct LineEnds ends = StartLineEnds(data);
  size_t at = 0;
  int count = 0;
  while (at < data->length && count < maxEntries) {
    keys[count++] = (unsigned char)data->bytes[at++];
    at = SkipLineEnd(data, LineEndAt(&ends, at));
  }
  return count;
}

/* Each line's text, cut at 255 bytes, as a place in the file's bytes. */
static int SplitTexts(const struct FileData *data, const char **texts,
                      unsigned char *lengths) {
  struct LineEnds ends = StartLineEnds(data);
  size_t at = 0;
  int count = 0;
  while (at < data->length && count < maxEntries) {
    size_t end = LineEndAt(&ends, at);
    texts[count] = data->bytes + at;
    lengths[count] = (unsigned char)(end - at > textMax ? textMax : end - at);
    ++count;
    at = SkipLineEnd(data, end);
  }
  return count;
}

/* ------------------------------------------------------------------------
 * The run
 * ------------------------------------------------------------------------ */

static unsigned char keys[maxEntries];
static const char *names[maxEntries], *paths[maxEntries];
static unsigned char nameLengths[maxEntries], pathLengths[maxEntries];

/* A menu line per entry (the key, the middle and the name, the line cut
 * at 255 bytes as the program cuts it), an empty line and the prompt, into
 * a new buffer; its length into *length. */
static char *BuildMenu(int entries, int keyCount, int nameCount,
                       size_t *length) {
  size_t nameRoom = textMax - 1 - (sizeof menuMiddle - 1);
  char *out = HeapAlloc(GetProcessHeap(), 0,
                        (size_t)entries * (textMax + sizeof lineEnd) +
                            sizeof promptTail);
  char *at = out;
  int i;
  if (out == NULL) Fail("no memory for", "the menu");
  for (i = 0; i < entries; ++i) {
    size_t nameLength = i < nameCount ? nameLengths[i] : 0;
    if (nameLength > nameRoom) nameLength = nameRoom;
    *at++ = (char)(i < keyCount ? keys[i] : 0);
    memcpy(at, menuMiddle, sizeof menuMiddle - 1);
    at += sizeof menuMiddle - 1;
    if (nameLength > 0) memcpy(at, names[i], nameLength);
    at += nameLength;
    memcpy(at, lineEnd, sizeof lineEnd - 1);
    at += sizeof lineEnd - 1;
  }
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
  for (i = 0; i < fileCount; ++i) Fetch(i);
  for (i = 0; i < fileCount; ++i) {
    if (!MoveFileExA(temporaryNames[i], fileNames[i],
                     MOVEFILE_REPLACE_EXISTING)) {
      Fail("cannot move", temporaryNames[i]);
    }
  }
  temporariesMade = 0;

  for (i = 0; i < fileCount; ++i) files[i] = ReadWhole(fileNames[i]);
  keyCount = SplitKeys(&files[0], keys);
  nameCount = SplitTexts(&files[1], names, nameLengths);
  entries = SplitTexts(&files[2], paths, pathLengths);

  menu = BuildMenu(entries, keyCount, nameCount, &length);
  if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), menu, (DWORD)length, &count,
                 NULL) ||
      count != length) {
    Fail("cannot write", "the menu");
  }
  return !ReadFile(GetStdHandle(STD_INPUT_HANDLE), line, sizeof line, &count,
                   NULL);
}

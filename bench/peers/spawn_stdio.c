/* The limit peer: the work catalogo must do up to its prompt, done as
 * cheaply as C does it.
 *
 * For "1.zvd", "2.zvd" and "3.zvd" in turn it creates a temporary file of
 * its own in the current directory ("zvdXXXX.tmp", created exclusively),
 * starts wget through posix_spawn with catalogo's argument texts
 * ("wget.exe" -O <temporary> <base address><file>), waits for it and
 * checks that it exited with 0. Once all three succeeded it renames the
 * temporary files onto the catalogue files, reads the three files, writes
 * the clear-screen, the menu and the prompt in one write, and waits for a
 * line.
 *
 * The program is looked up on PATH for every start, as each start of
 * catalogo's does: "wget.exe" first, then "wget", one stat per candidate.
 * Files are read whole, with one read each, and the menu is built straight
 * into the output buffer from the file buffers, without copying names.
 *
 * Its steps are functions of their own (noinline), so that a profile
 * tells them apart. A failed step says so on the standard error and ends
 * with status 1, after removing the temporary files it made.
 * CATALOGUE_BASE_ADDRESS is set by the build. */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

#define NOINLINE __attribute__((noinline))

#include "line_rules.h"

static const char clearScreen[] = "\x1b[H\x1b[2J";
static const char promptTail[] = "\n> ";

/* "zvdXXXX.tmp" and its zero byte. */
static char temporaryNames[fileCount][16];
static int temporariesMade;

static void RemoveTemporaries(void) {
  int i;
  for (i = 0; i < temporariesMade; ++i) unlink(temporaryNames[i]);
}

static void Fail(const char *what, const char *name) {
  fprintf(stderr, "spawn_stdio: %s %s: %s\n", what, name, strerror(errno));
  RemoveTemporaries();
  exit(1);
}

/* ------------------------------------------------------------------------
 * Fetching
 * ------------------------------------------------------------------------ */

/* Creates a new empty file "zvdXXXX.tmp" in the current directory, XXXX
 * a 16-bit number in hexadecimal taken from the clock and counted up past
 * names that are taken, and puts its name in `name`. */
static void MakeTemporary(char *name) {
  static unsigned next;
  unsigned tries;
  if (next == 0) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    next = (unsigned)(now.tv_nsec / 1000) & 0xFFFFu;
  }
  for (tries = 0; tries < 0x10000u; ++tries) {
    int fd;
    if (next == 0) next = 1;
    snprintf(name, 16, "zvd%04X.tmp", next);
    next = (next + 1) & 0xFFFFu;
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return;
    }
    if (errno != EEXIST) Fail("cannot create", name);
  }
  errno = EEXIST;
  Fail("no free temporary name in", ".");
}

/* The first regular, executable file `name` in the directories of PATH,
 * into `found`; empty entries are skipped. 0 when there is none. */
static int SearchPath(const char *name, char *found, size_t room) {
  const char *path = getenv("PATH");
  static char fallback[256];
  size_t nameLength = strlen(name);
  if (path == NULL) {
    size_t size = confstr(_CS_PATH, fallback, sizeof fallback);
    path = size > 0 && size <= sizeof fallback ? fallback : "/bin:/usr/bin";
  }
  while (*path != 0) {
    const char *end = strchr(path, ':');
    size_t length = end != NULL ? (size_t)(end - path) : strlen(path);
    if (length > 0 && length + 1 + nameLength < room) {
      struct stat info;
      memcpy(found, path, length);
      found[length] = '/';
      memcpy(found + length + 1, name, nameLength + 1);
      if (stat(found, &info) == 0 && S_ISREG(info.st_mode) &&
          (info.st_mode & 0111) != 0) {
        return 1;
      }
    }
    if (end == NULL) break;
    path = end + 1;
  }
  return 0;
}

/* Has wget fetch catalogue file `index` into a temporary file of its own
 * and waits for it; ends the run unless wget exited with 0. */
static NOINLINE void Fetch(int index) {
  static char program[4096];
  char address[sizeof baseAddress + 8];
  char *argv[5];
  pid_t pid;
  int status, error;
  const char *file = fileNames[index];

  MakeTemporary(temporaryNames[index]);
  ++temporariesMade;
  if (!SearchPath("wget.exe", program, sizeof program) &&
      !SearchPath("wget", program, sizeof program)) {
    errno = ENOENT;
    Fail("cannot find", "wget.exe");
  }
  snprintf(address, sizeof address, "%s%s", baseAddress, file);
  argv[0] = (char *)"wget.exe";
  argv[1] = (char *)"-O";
  argv[2] = temporaryNames[index];
  argv[3] = address;
  argv[4] = NULL;
  error = posix_spawn(&pid, program, NULL, NULL, argv, environ);
  if (error != 0) {
    errno = error;
    Fail("cannot start", program);
  }
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail("cannot wait for", program);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "spawn_stdio: wget did not fetch %s\n", address);
    RemoveTemporaries();
    exit(1);
  }
}

/* ------------------------------------------------------------------------
 * Reading: each file whole, split by the loader's line rules (line_rules.h)
 * ------------------------------------------------------------------------ */

static NOINLINE struct FileData ReadWhole(const char *name) {
  struct FileData data;
  struct stat info;
  size_t room, length = 0;
  ssize_t count;
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fstat(fd, &info) != 0) Fail("cannot read", name);
  /* One byte more than the size: a short read is then the end. */
  room = (size_t)info.st_size + 1;
  data.bytes = malloc(room);
  if (data.bytes == NULL) Fail("no memory for", name);
  for (;;) {
    count = read(fd, data.bytes + length, room - length);
    if (count < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", name);
    }
    length += (size_t)count;
    if (count == 0 || length < room) break;
    room *= 2;
    data.bytes = realloc(data.bytes, room);
    if (data.bytes == NULL) Fail("no memory for", name);
  }
  close(fd);
  return DataOf(data.bytes, length);
}

/* ------------------------------------------------------------------------
 * The run
 * ------------------------------------------------------------------------ */

/* The clear-screen, the menu lines and the prompt, into a new buffer; its
 * length into *length. */
static NOINLINE char *BuildMenu(int entries, int keyCount, int nameCount,
                                size_t *length) {
  char *out = malloc(sizeof clearScreen + (size_t)entries * (textMax + 1) +
                     sizeof promptTail);
  char *at;
  if (out == NULL) Fail("no memory for", "the menu");
  memcpy(out, clearScreen, sizeof clearScreen - 1);
  at = PutMenuLines(out + sizeof clearScreen - 1, entries, keyCount, nameCount,
                    "\n", 1);
  memcpy(at, promptTail, sizeof promptTail - 1);
  at += sizeof promptTail - 1;
  *length = (size_t)(at - out);
  return out;
}

/* The whole menu and prompt in one write. */
static NOINLINE void WriteMenu(const char *menu, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t count = write(STDOUT_FILENO, menu + done, length - done);
    if (count < 0 && errno != EINTR) Fail("cannot write", "the menu");
    if (count > 0) done += (size_t)count;
  }
}

/* 0 once a line came, 1 when the input failed. */
static NOINLINE int WaitForLine(void) {
  char line[256];
  return read(STDIN_FILENO, line, sizeof line) < 0;
}

int main(void) {
  struct FileData files[fileCount];
  int i, keyCount, nameCount, entries;
  size_t length;
  char *menu;

  for (i = 0; i < fileCount; ++i) Fetch(i);
  for (i = 0; i < fileCount; ++i) {
    if (rename(temporaryNames[i], fileNames[i]) != 0) {
      Fail("cannot rename", temporaryNames[i]);
    }
  }
  temporariesMade = 0;

  for (i = 0; i < fileCount; ++i) files[i] = ReadWhole(fileNames[i]);
  entries = SplitCatalogue(files, &keyCount, &nameCount);

  menu = BuildMenu(entries, keyCount, nameCount, &length);
  WriteMenu(menu, length);
  return WaitForLine();
}

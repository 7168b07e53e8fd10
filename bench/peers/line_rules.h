/* The catalogue loader's line rules as the limit peers apply them, as
 * cheaply as C can (an LF, a CR LF or a lone CR ends a line; byte 26 ends
 * the data; at most maxEntries lines, texts cut at textMax bytes), with the
 * catalogue's file names, its address (CATALOGUE_BASE_ADDRESS, set by the
 * build) and the menu's lines. The including file may define NOINLINE for
 * the steps a profile tells apart. */
#include <stddef.h>
#include <string.h>

enum { fileCount = 3, maxEntries = 999, textMax = 255 };

static const char *const fileNames[fileCount] = {"1.zvd", "2.zvd", "3.zvd"};
static const char baseAddress[] = CATALOGUE_BASE_ADDRESS;
static const char menuMiddle[] = " para descargar ";

#ifndef NOINLINE
#define NOINLINE
#endif

struct FileData {
  char *bytes;
  size_t length; /* up to the first byte 26 */
};

/* The data of `length` bytes read into `bytes`: up to the first byte 26. */
static struct FileData DataOf(char *bytes, size_t length) {
  struct FileData data;
  char *stop = memchr(bytes, 26, length);
  data.bytes = bytes;
  data.length = stop != NULL ? (size_t)(stop - bytes) : length;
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
static NOINLINE int SplitKeys(const struct FileData *data, unsigned char *keys) {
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
static NOINLINE int SplitTexts(const struct FileData *data, const char **texts,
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

/* The entries as the loader leaves them: the keys, and the names and paths
 * as places in the files' bytes. */
static unsigned char keys[maxEntries];
static const char *names[maxEntries], *paths[maxEntries];
static unsigned char nameLengths[maxEntries], pathLengths[maxEntries];

/* Splits the three files; the number of entries (the paths' lines). */
static int SplitCatalogue(const struct FileData files[fileCount], int *keyCount,
                          int *nameCount) {
  *keyCount = SplitKeys(&files[0], keys);
  *nameCount = SplitTexts(&files[1], names, nameLengths);
  return SplitTexts(&files[2], paths, pathLengths);
}

/* A menu line per entry from `at` (the key, the middle and the name, the
 * line cut at 255 bytes as the program cuts it), each ended by the
 * `endLength` bytes of `end`; past the last. `at` has room for `entries`
 * times textMax + endLength bytes. */
static char *PutMenuLines(char *at, int entries, int keyCount, int nameCount,
                          const char *end, size_t endLength) {
  size_t nameRoom = textMax - 1 - (sizeof menuMiddle - 1);
  int i;
  for (i = 0; i < entries; ++i) {
    size_t nameLength = i < nameCount ? nameLengths[i] : 0;
    if (nameLength > nameRoom) nameLength = nameRoom;
    *at++ = (char)(i < keyCount ? keys[i] : 0);
    memcpy(at, menuMiddle, sizeof menuMiddle - 1);
    at += sizeof menuMiddle - 1;
    if (nameLength > 0) memcpy(at, names[i], nameLength);
    at += nameLength;
    memcpy(at, end, endLength);
    at += endLength;
  }
  return at;
}

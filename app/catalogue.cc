#include "app/catalogue.h"

#include <algorithm>
#include <cstring>

#include "platform/large_table.h"
#include "platform/platform.h"
#include "runtime/run.h"
#include "textio/text_stream.h"

LARGE_TABLE Catalogue catalogue;

namespace {

TextStream catalogueFile;
// A name or path as read, before it goes into its column.
ShortText line;

enum class Field { key, name, path };

struct CatalogueFile {
  const char* name;
  Field field;
};

constexpr CatalogueFile catalogueFiles[] = {
    {catalogueFileNames[0], Field::key},
    {catalogueFileNames[1], Field::name},
    {catalogueFileNames[2], Field::path},
};

// Memory for a column's texts is brought in this many bytes at a time,
// ahead of the texts written into it, rather than a page fault at a time (a
// hint to the system; nothing else changes). The first bytes, all that a
// small catalogue needs, come in by their fault alone.
constexpr std::uint32_t prefetchStep = 16 * 1024;
constexpr std::uint32_t unprefetchedStart = 4 * 1024;

// Empties `column` for a new file: every slot reads empty until filled.
void ClearColumn(TextColumn& column) {
  std::memset(column.length, 0, sizeof column.length);
  column.used = 0;
}

// Fills `slot`, the next slot of `column`, with `text`.
void StoreText(TextColumn& column, int slot, const ShortText& text) {
  std::uint32_t ready = std::max(column.prefetchedEnd, unprefetchedStart);
  if (column.used + text.length > ready) {
    std::uint32_t end = std::min<std::uint32_t>(ready + prefetchStep,
                                                sizeof column.bytes);
    platform::MemoryRangeEntry range{column.bytes + ready, end - ready};
    platform::PrefetchVirtualMemory(platform::GetCurrentProcess(), 1, &range,
                                    0);
    column.prefetchedEnd = end;
  }
  column.start[slot] = column.used;
  column.length[slot] = text.length;
  std::memcpy(column.bytes + column.used, text.bytes, text.length);
  column.used += text.length;
}

}  // namespace

// Reads each file a line per entry from slot 1 on. The checks sit in this
// routine itself, so a failed read or open is reported at its place here.
// The tables hold 999 entries: reading stops before a file's 1000th line.
__attribute__((noinline)) void LoadCatalogue() {
  for (const CatalogueFile& file : catalogueFiles) {
    catalogue.nextIndex = 1;
    if (file.field == Field::name) ClearColumn(catalogue.names);
    if (file.field == Field::path) ClearColumn(catalogue.paths);
    BindStream(catalogueFile, MakeText(file.name));
    OpenForReading(catalogueFile);
    CheckIo();
    for (;;) {
      bool atEnd = AtEnd(catalogueFile);
      CheckIo();
      if (atEnd || catalogue.nextIndex >= catalogueSlots) break;
      std::int16_t slot = catalogue.nextIndex;
      switch (file.field) {
        case Field::key:
          catalogue.keys[slot] = ReadChar(catalogueFile);
          break;
        case Field::name:
          line = ReadString(catalogueFile, 255);
          StoreText(catalogue.names, slot, line);
          break;
        case Field::path:
          line = ReadString(catalogueFile, 255);
          StoreText(catalogue.paths, slot, line);
          break;
      }
      CheckIo();
      SkipLine(catalogueFile);
      CheckIo();
      ++catalogue.nextIndex;
    }
    CloseStream(catalogueFile);
    CheckIo();
  }
}

#include "app/catalogue.h"

#include "platform/platform.h"
#include "runtime/run.h"
#include "textio/text_stream.h"

Catalogue catalogue;

namespace {

TextStream catalogueFile;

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

// The names and paths of `entries` entries are about to be written: their
// slots come into memory in one go rather than a page fault at a time (a
// hint to the system; nothing else changes). The keys file tells how many
// entries the other two files normally hold.
void PrefetchTextSlots(std::int16_t entries) {
  if (entries <= 0) return;
  const auto bytes = static_cast<std::size_t>(entries) * sizeof(ShortText);
  platform::MemoryRangeEntry ranges[] = {{&catalogue.names[1], bytes},
                                         {&catalogue.paths[1], bytes}};
  platform::PrefetchVirtualMemory(platform::GetCurrentProcess(), 2, ranges, 0);
}

}  // namespace

// Reads each file a line per entry from slot 1 on. The checks sit in this
// routine itself, so a failed read or open is reported at its place here.
// The tables hold 999 entries: reading stops before a file's 1000th line.
__attribute__((noinline)) void LoadCatalogue() {
  for (const CatalogueFile& file : catalogueFiles) {
    catalogue.nextIndex = 1;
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
          ReadStringInto(catalogueFile, 255, catalogue.names[slot]);
          break;
        case Field::path:
          ReadStringInto(catalogueFile, 255, catalogue.paths[slot]);
          break;
      }
      CheckIo();
      SkipLine(catalogueFile);
      CheckIo();
      ++catalogue.nextIndex;
    }
    CloseStream(catalogueFile);
    CheckIo();
    if (file.field == Field::key) PrefetchTextSlots(catalogue.nextIndex - 1);
  }
}

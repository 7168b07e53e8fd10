/*
 * Loads the three catalogue files into the global catalogue, one file per column: keys get one
 * byte per line, and names and paths get a bounded text per line. Each file is read a line per
 * slot from slot 1 on, until it ends or the slots run out, and a failed I/O step ends the run
 * through CheckIo.
 */
#include "app/catalogue.h"

#include "runtime/run.h"
#include "textio/text_stream.h"

Catalogue catalogue;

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

}  // namespace

// Reads each file a line per entry from slot 1 on, at most
// catalogueEntryLimit lines.
OWN_FRAME void LoadCatalogue() {
  for (const CatalogueFile& file : catalogueFiles) {
    // This is reset for each file, so after loading nextIndex counts the lines of the paths file
    // alone.
    catalogue.nextIndex = 1;
    if (file.field == Field::name) ClearTexts(catalogue.names);
    if (file.field == Field::path) ClearTexts(catalogue.paths);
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
          line = ReadString(catalogueFile, catalogueTextLimit);
          StoreText(catalogue.names, slot, line);
          break;
        case Field::path:
          line = ReadString(catalogueFile, catalogueTextLimit);
          StoreText(catalogue.paths, slot, line);
          break;
      }
      CheckIo();
      // Drops whatever the read left on the line, such as bytes after the key or past
      // catalogueTextLimit.
      SkipLine(catalogueFile);
      CheckIo();
      ++catalogue.nextIndex;
    }
    CloseStream(catalogueFile);
    CheckIo();
  }
}

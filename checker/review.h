// The checker's judgement of a catalogue: what the program makes of the
// three files, set against what the files seem to say to the person who
// wrote them. A pure core: it is handed the files' bytes, what the program's
// own loader made of them, and what the checker found out about each
// entry's item, and does no I/O.
//
// The files seem to say what a text editor shows; the loader reads them by
// its own rules (loader_account.h). Every way these two views part is a
// finding, said as what the program's user will see.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace checker {

// The catalogue files, as indexes into catalogueFileNames (app/rules.h).
enum CatalogueFile { keysFile = 0, namesFile = 1, pathsFile = 2 };

// One entry as the program loaded it.
struct LoadedEntry {
  std::uint8_t key;
  std::string name;
  std::string path;
};

// What stands at an entry's item under the catalogue's directory.
enum class ItemState : std::uint8_t { file, missing, directory };

// What the checker is given about one entry besides the loaded one.
struct EntryChecks {
  // Why the program refuses to download it, or empty when it does not:
  // wherever the downloads land, or only where they land beside the
  // program or wget.
  std::string refusal;
  std::string refusalBesidePrograms;
  ItemState item = ItemState::file;
};

struct ReviewInput {
  std::array<std::string, 3> files;  // the bytes of 1.zvd, 2.zvd, 3.zvd
  std::vector<LoadedEntry> entries;  // entries 1 to n, as loaded
  std::vector<EntryChecks> checks;   // one per entry
  std::string directory = ".";  // as the user named it, for messages
};

struct Finding {
  int file;  // CatalogueFile
  int line;  // 1-based
  std::string message;
  // The loader made of the files what the checker's account of its rules
  // does not give: the loaded value is reported as it is.
  bool unexplained = false;
};

// The findings, ordered by file and line.
std::vector<Finding> Review(const ReviewInput& input);

// "2.zvd:7: message"
std::string FormatFinding(const Finding& finding);

// The last line of the report: how many entries, how many findings.
std::string Summary(std::size_t findings, std::size_t entries);

}  // namespace checker

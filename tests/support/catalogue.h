// Catalogues for the end-to-end tests: entries, the three files (keys,
// names, paths) that a server holds for them, and what the terminal shows
// of their Windows-1252 text.
#pragma once

#include <array>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "tests/support/files.h"

namespace support {

struct Entry {
  std::string key;
  std::string name;  // Windows-1252 bytes
  std::string path;
};

using CatalogueFiles = std::array<std::string, 3>;  // 1.zvd, 2.zvd, 3.zvd

// The three files as a Windows server holds them (CR LF).
inline CatalogueFiles FilesOf(const std::vector<Entry>& entries) {
  CatalogueFiles files;
  for (const Entry& e : entries) {
    files[0] += e.key + "\r\n";
    files[1] += e.name + "\r\n";
    files[2] += e.path + "\r\n";
  }
  return files;
}

inline void WriteCatalogue(const std::filesystem::path& directory,
                           const CatalogueFiles& files) {
  WriteBytes(directory / "1.zvd", files[0]);
  WriteBytes(directory / "2.zvd", files[1]);
  WriteBytes(directory / "3.zvd", files[2]);
}

inline void WriteCatalogue(const std::filesystem::path& directory,
                           const std::vector<Entry>& entries) {
  WriteCatalogue(directory, FilesOf(entries));
}

// What the terminal shows for Windows-1252 text whose letters are all in
// the Latin-1 range (the accented letters of Spanish): their UTF-8.
inline std::string Shown(const std::string& windows1252) {
  std::string utf8;
  for (unsigned char c : windows1252) platform::AppendUtf8(utf8, c);
  return utf8;
}

// A name the program must never let a download be saved under, judged on
// its own (not by the program's rule) as Windows reads it: letter case
// folded, what follows ":" a stream of the file before it, trailing dots
// and spaces dropped. One that begins with "."; wget.exe or wget.ini; a
// device (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM or LPT and a digit or a
// superscript 1, 2, 3), alone or before "."; and `besidePrograms`, a
// library or an activation file (".dll", ".local", ".manifest").
inline bool DangerousFileName(const std::string& name, bool besidePrograms = false) {
  if (!name.empty() && name[0] == '.') return true;
  std::string windows;
  for (char c : name.substr(0, name.find(':'))) {
    windows += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  windows.erase(windows.find_last_not_of(". ") + 1);
  static const std::regex forbidden(
      "wget\\.(exe|ini)|"
      "(con|prn|aux|nul|conin\\$|conout\\$|(com|lpt)([0-9]|\xb9|\xb2|\xb3|\xc2\xb9|\xc2\xb2|\xc2\xb3)) *(\\..*)?");
  static const std::regex loaded(".*\\.(dll|local|manifest)");
  return std::regex_match(windows, forbidden) ||
         (besidePrograms && std::regex_match(windows, loaded));
}

// "Mapa de España" -> "2 para descargar Mapa de España", as shown.
inline std::string MenuLine(const Entry& e) {
  return e.key + " para descargar " + Shown(e.name);
}

}  // namespace support

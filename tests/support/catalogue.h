// Catalogues for the end-to-end tests: entries, the three files (keys,
// names, paths) that a server holds for them, and what the terminal shows
// of their Windows-1252 text.
#pragma once

#include <array>
#include <filesystem>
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
// its own (not by the program's rule): one that begins with ".", or one
// Windows takes as wget.exe, which folds letter case, drops trailing dots
// and spaces, and takes what follows ":" as a stream of the file before it.
inline bool DangerousFileName(const std::string& name) {
  if (!name.empty() && name[0] == '.') return true;
  std::string lower;
  for (char c : name) {
    lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  const std::string downloader = "wget.exe";
  if (lower.compare(0, downloader.size(), downloader) != 0) return false;
  std::string rest = lower.substr(downloader.size());
  if (!rest.empty() && rest[0] == ':') return true;
  return rest.find_first_not_of(". ") == std::string::npos;
}

// "Mapa de España" -> "2 para descargar Mapa de España", as shown.
inline std::string MenuLine(const Entry& e) {
  return e.key + " para descargar " + Shown(e.name);
}

}  // namespace support

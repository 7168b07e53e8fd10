// The name a download is saved under, and which names are refused.
#include <gtest/gtest.h>

#include <string>

#include "app/saved_name.h"

namespace {

std::string NameOf(const std::string& address) {
  return std::string(SavedFileName(address).View());
}

TEST(SavedFileName, IsTheLastSegmentDecodedWithItsQuery) {
  struct Case {
    const char* address;
    std::string name;
  };
  const Case cases[] = {
      {"http://h/catalogo/archivos/mapa.txt", "mapa.txt"},
      {"http://h/catalogo/x/%2Ebash_profile", ".bash_profile"},
      {"http://h/catalogo/x/%2e%2E%2Fprofile", "../profile"},
      {"http://h/catalogo/mi%20archivo.txt", "mi archivo.txt"},
      {"http://h/catalogo/%C3%A9t%C3%A9", "\xc3\xa9t\xc3\xa9"},
      // A "%" without two hexadecimal digits stays.
      {"http://h/catalogo/a%2", "a%2"},
      {"http://h/catalogo/a%zz", "a%zz"},
      {"http://h/catalogo/a%", "a%"},
      // The query, decoded, after "?"; the fragment plays no part.
      {"http://h/catalogo/q?y=1", "q?y=1"},
      {"http://h/catalogo/q?a%2Fb", "q?a/b"},
      {"http://h/catalogo/f#.bashrc", "f"},
      {"http://h/catalogo/a%23b", "a#b"},
      // No last segment: the downloader's default name.
      {"http://h/catalogo/x/", "index.html"},
      {"http://h/catalogo/x/?.x", "index.html?.x"},
      {"http://h:8080/", "index.html"},
      {"http://h", "index.html"},
      // The host part, with a user and a port, is no segment.
      {"http://user@h:1/dir/file", "file"},
      {"http://user@h:1", "index.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameOf(c.address), c.name) << c.address;
  }
}

TEST(IsSafeFileName, RefusesDotNamesAndTheDownloadersOwnName) {
  struct Case {
    std::string name;
    bool safe;
  };
  const Case cases[] = {
      {"mapa.txt", true},
      {"index.html", true},
      {"index.html?.x", true},
      {"archivo.", true},
      {"a.b.c", true},
      {"wget", true},
      {"wget.exe.txt", true},
      {"mywget.exe", true},
      {"wget.ex", true},
      {"", true},
      // Configuration files of the downloader and the shell.
      {".wgetrc", false},
      {".bash_profile", false},
      {".", false},
      {"..", false},
      // Windows drops trailing dots and spaces, folds letter case, and
      // takes what follows ":" as a stream of the file before it.
      {"wget.exe", false},
      {"WGET.EXE", false},
      {"WGet.Exe", false},
      {"wget.exe.", false},
      {"wget.exe . .", false},
      {"wget.exe ", false},
      {"wget.exe::$DATA", false},
      {"wget.exe:stream", false},
      {"wget.exe. :x", false},
      // Every part between separators, should one be taken as such.
      {"../profile", false},
      {"a/.bashrc", false},
      {"a\\.bashrc", false},
      {"a/wget.exe", false},
      {"a/b", true},
      {"a\\b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeFileName(c.name), c.safe) << '"' << c.name << '"';
  }
}

}  // namespace

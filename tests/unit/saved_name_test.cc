// The name a download is saved under, and which names and addresses are
// refused.
#include <gtest/gtest.h>

#include <string>

#include "app/download_folder.h"
#include "app/saved_name.h"

namespace {

std::string NameOf(const std::string& address, FileNameRules rules) {
  return std::string(SavedFileName(address, rules).View());
}

TEST(SavedFileName, IsTheLastSegmentAndQueryAsEachSystemWritesThem) {
  struct Case {
    std::string address;
    std::string posix;
    std::string windows;
  };
  const Case cases[] = {
      {"http://h/catalogo/archivos/mapa.txt", "mapa.txt", "mapa.txt"},
      {"http://h/catalogo/x/%2Ebash_profile", ".bash_profile", ".bash_profile"},
      {"http://h/catalogo/mi%20archivo.txt", "mi archivo.txt", "mi archivo.txt"},
      {"http://h/catalogo/%C3%A9t%C3%A9", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      // A decoded "/" is written escaped again.
      {"http://h/catalogo/x/%2e%2E%2Fprofile", "..%2Fprofile", "..%2Fprofile"},
      // A "%" without two hexadecimal digits stays, and so does "%00".
      {"http://h/catalogo/a%2", "a%2", "a%2"},
      {"http://h/catalogo/a%zz", "a%zz", "a%zz"},
      {"http://h/catalogo/a%", "a%", "a%"},
      {"http://h/catalogo/a%00b", "a%00b", "a%00b"},
      // Control bytes, decoded, are escaped again by both.
      {"http://h/catalogo/a%0Ab%1f%7F", "a%0Ab%1F%7F", "a%0Ab%1F%7F"},
      // The bytes a Windows name may not hold.
      {"http://h/catalogo/a%5Cb%7Cc%3Ad%22e*f%3Cg%3E",
       "a\\b|c:d\"e*f<g>", "a%5Cb%7Cc%3Ad%22e%2Af%3Cg%3E"},
      // The query, decoded, after "?" or "@"; a "?" in it is escaped under
      // the Windows rules; the fragment plays no part.
      {"http://h/catalogo/q?y=1", "q?y=1", "q@y=1"},
      {"http://h/catalogo/q?", "q?", "q@"},
      {"http://h/catalogo/q?a%2Fb?c", "q?a%2Fb?c", "q@a%2Fb%3Fc"},
      {"http://h/catalogo/f#.bashrc", "f", "f"},
      {"http://h/catalogo/a%23b", "a#b", "a#b"},
      // No last segment: the downloader's default name.
      {"http://h/catalogo/x/", "index.html", "index.html"},
      {"http://h/catalogo/x/?.x", "index.html?.x", "index.html@.x"},
      {"http://h/catalogo/x/.", "index.html", "index.html"},
      {"http://h/catalogo/x/..", "index.html", "index.html"},
      {"http://h:8080/", "index.html", "index.html"},
      {"http://h", "index.html", "index.html"},
      // ".." written with escapes is written escaped.
      {"http://h/catalogo/x/%2E%2E", "%2E%2E", "%2E%2E"},
      // The host part, with a user and a port, is no segment.
      {"http://user@h:1/dir/file", "file", "file"},
      {"http://user@h:1", "index.html", "index.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameOf(c.address, FileNameRules::posix), c.posix) << c.address;
    EXPECT_EQ(NameOf(c.address, FileNameRules::windows), c.windows) << c.address;
  }
}

TEST(RefusalOfName, RefusesNamesThatConfigureOrReplaceWhatRunsNext) {
  struct Case {
    std::string name;
    bool safe;                // in a folder of no program
    bool safeBesidePrograms;  // in the program's or the downloader's folder
  };
  const Case cases[] = {
      {"mapa.txt", true, true},
      {"index.html", true, true},
      {"index.html?.x", true, true},
      {"archivo.", true, true},
      {"a.b.c", true, true},
      {"", true, true},
      // Configuration files of the downloader and the shell.
      {".wgetrc", false, false},
      {".bash_profile", false, false},
      {".", false, false},
      {"..", false, false},
      // Windows drops trailing dots and spaces, folds letter case, and
      // takes what follows ":" as a stream of the file before it.
      {"wget.exe", false, false},
      {"WGet.Exe", false, false},
      {"wget.exe . .", false, false},
      {"wget.exe::$DATA", false, false},
      {"wget.exe. :x", false, false},
      {"wget.ini", false, false},
      {"WGET.INI.", false, false},
      {"Wget.Ini :stream", false, false},
      {"wget", true, true},
      {"wget.exe.txt", true, true},
      {"mywget.exe", true, true},
      {"wget.ini.txt", true, true},
      {"wget.in", true, true},
      // Devices, alone or before a dot, in any case, trailing dots and
      // spaces dropped.
      {"CON", false, false},
      {"con.txt", false, false},
      {"nul.txt", false, false},
      {"NUL.tar.gz", false, false},
      {"nul .txt", false, false},
      {"Aux.html", false, false},
      {"prn. ", false, false},
      {"aux:x", false, false},
      {"com1.zip", false, false},
      {"COM0", false, false},
      {"lpt9", false, false},
      {"conin$", false, false},
      {"CONOUT$.log", false, false},
      {"COM\xb9", false, false},
      {"lpt\xb2.txt", false, false},
      {"com\xc2\xb3", false, false},
      {"console.txt", true, true},
      {"nullable.txt", true, true},
      {"com10.txt", true, true},
      {"lpt", true, true},
      {"com\xb4", true, true},
      {"xcon", true, true},
      {"conin", true, true},
      // Libraries and activation files only beside the programs.
      {"libwinpthread-1.dll", true, false},
      {"EVIL.DLL. ", true, false},
      {"x.dll:stream", true, false},
      {"wget.exe.local", true, false},
      {"catalogo.exe.manifest", true, false},
      {"a.Manifest", true, false},
      {"dll", true, true},
      {"a.dll.txt", true, true},
      {"a.locale", true, true},
      // The downloader's certificate file only beside the programs.
      {"ca-certificates.crt", true, false},
      {"CA-Certificates.CRT. ", true, false},
      {"ca-certificates.crt:x", true, false},
      {"ca-certificates.crt.txt", true, true},
      {"my-ca-certificates.crt", true, true},
      // Every part between separators, should one be taken as such.
      {"../profile", false, false},
      {"a/.bashrc", false, false},
      {"a\\.bashrc", false, false},
      {"a/wget.exe", false, false},
      {"a\\wget.ini", false, false},
      {"a/nul", false, false},
      {"a/x.dll", true, false},
      {"a/b", true, true},
      {"a\\b", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefusalOfName(c.name, false) == NameRefusal::none, c.safe)
        << '"' << c.name << '"';
    EXPECT_EQ(RefusalOfName(c.name, true) == NameRefusal::none, c.safeBesidePrograms)
        << '"' << c.name << "\" beside the programs";
  }
}

TEST(IsSafeDownload, JudgesTheAddressAndBothNames) {
  const std::string base = "http://h/catalogo/";
  struct Case {
    const char* name;
    std::string path;
    bool safe;
  };
  const Case cases[] = {
      {"an ordinary file", "archivos/mapa.txt", true},
      {"a query", "q?y=1", true},
      // A control byte, which the command line or the downloader's reading
      // of the address would cut or change, is refused whatever follows.
      {"a NUL before a safe name", std::string("archivos/.wgetrc\0/ok.txt", 24), false},
      {"a line feed", "a\nb.txt", false},
      {"a tab", "a\tb.txt", false},
      {"an escape", "a\x1b[2Jb.txt", false},
      {"a delete", "a\x7f.txt", false},
      // Escaped control bytes reach no command line: judged by the name.
      {"an escaped NUL", "a%00.txt", true},
      {"an escaped line feed", "a%0A.txt", true},
      // Dangerous under the POSIX rules only: a stream of wget.exe.
      {"a colon the Windows rules escape", "x/wget.exe%3Astream", false},
      // Too long under the Windows rules only: each ":" takes three bytes.
      {"a name long once escaped", "x/" + std::string(100, 'a') + std::string(50, ':'),
       false},
      {"the same name short enough", "x/" + std::string(100, 'a') + std::string(45, ':'),
       true},
      // A name the downloader would cut, here into "wget.ini" and spaces.
      {"a name of 237 bytes", "x/wget.ini" + std::string(228, ' ') + "x", false},
      {"a name of 236 bytes", "x/a" + std::string(235, 'b'), true},
      {"a device", "x/nul.txt", false},
      {"the downloader's configuration", "x/wget.ini", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeDownload(base + c.path, false), c.safe) << c.name;
  }
  // Beside the programs a library is refused, elsewhere it is saved.
  EXPECT_TRUE(IsSafeDownload(base + "x/biblioteca.dll", false));
  EXPECT_FALSE(IsSafeDownload(base + "x/biblioteca.dll", true));
}

TEST(FolderOf, IsTheNameUpToItsLastSeparator) {
  struct Case {
    std::string file;
    std::string folder;
  };
  const Case cases[] = {
      {"/usr/bin/wget", "/usr/bin"},
      {"/wget", "/"},
      {"C:\\Programas\\catalogo.exe", "C:\\Programas"},
      {"C:\\catalogo.exe", "C:\\"},
      {"Z:\\tmp/x\\wget.exe", "Z:\\tmp/x"},
      {"bin/wget", "bin"},
      {"wget", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.file), c.folder) << c.file;
  }
}

}  // namespace

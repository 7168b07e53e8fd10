// The program search's rule, over a table of files that a probe reads in
// place of a disk: which folders it looks in and in what order, and what
// it reports. The current folder ("" or ".") is in no list unless PATH
// names it. The systems' probes, on real files: tests/process/
// posix_program_search_test.cc, and the Windows build under Wine.
#include "platform/program_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

using platform::ProgramSearchSystem;
using Folders = std::vector<std::string>;

// The files the probe sees: "folder|name" and what it says of each.
struct File {
  const char* at;
  std::uint32_t code;  // 0: a program; else why not
};
std::vector<File> files;
std::vector<std::string> probed;

std::uint32_t TableProbe(const std::string& folder, const std::string& name,
                         std::string* found) {
  std::string at = folder + "|" + name;
  probed.push_back(at);
  for (const File& file : files) {
    if (at != file.at) continue;
    if (file.code == 0) *found = at;
    return file.code;
  }
  return platform::ERROR_FILE_NOT_FOUND;
}

TEST(ProgramSearchFolders, OwnFoldersThenPathsEntriesButNoEmptyOne) {
  struct Case {
    const char* name;
    Folders own;
    std::string path;
    char separator;
    Folders folders;
  } cases[] = {
      {"POSIX PATH in order", {}, "/usr/bin:/bin", ':', {"/usr/bin", "/bin"}},
      {"empty entries name no folder", {}, ":/usr/bin::/bin:", ':', {"/usr/bin", "/bin"}},
      {"an empty PATH names none", {}, "", ':', {}},
      {"\".\" is named, so searched", {}, "/bin:.", ':', {"/bin", "."}},
      {"Windows: own folders first, then PATH",
       {"C:\\app", "C:\\windows\\system32", "C:\\windows"},
       "C:\\tools;;D:\\bin;",
       ';',
       {"C:\\app", "C:\\windows\\system32", "C:\\windows", "C:\\tools", "D:\\bin"}},
      {"the other system's separator splits nothing", {}, "C:\\a:b", ';', {"C:\\a:b"}},
  };
  for (const Case& c : cases) {
    ProgramSearchSystem system{c.own, c.path, c.separator, TableProbe};
    EXPECT_EQ(platform::ProgramSearchFolders(system), c.folders) << c.name;
  }
}

TEST(FindProgramSkippingCurrentFolder, FirstProgramFoundElseWhyNot) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    std::vector<File> files;
    std::uint32_t error;
    std::string found;
    std::vector<std::string> probed;
  } cases[] = {
      {"the first folder that has it", {"wget"}, {{"b|wget", 0}, {"c|wget", 0}},
       0, "b|wget", {"a|wget", "b|wget"}},
      {"each name in every folder before the next name", {"wget.exe", "wget"},
       {{"a|wget", 0}, {"c|wget.exe", 0}}, 0, "c|wget.exe",
       {"a|wget.exe", "b|wget.exe", "c|wget.exe"}},
      {"a file that may not run says more than none", {"wget"},
       {{"a|wget", platform::ERROR_ACCESS_DENIED}}, platform::ERROR_ACCESS_DENIED, "",
       {"a|wget", "b|wget", "c|wget"}},
      {"but a program further on wins", {"wget"},
       {{"a|wget", platform::ERROR_ACCESS_DENIED}, {"c|wget", 0}}, 0, "c|wget",
       {"a|wget", "b|wget", "c|wget"}},
      {"any other failure reads as not found", {"wget"},
       {{"a|wget", platform::ERROR_PATH_NOT_FOUND}}, platform::ERROR_FILE_NOT_FOUND, "",
       {"a|wget", "b|wget", "c|wget"}},
      {"an empty name names nothing", {""}, {}, platform::ERROR_FILE_NOT_FOUND, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files = c.files;
    probed.clear();
    ProgramSearchSystem system{{"a"}, "b:c", ':', TableProbe};
    std::string found;
    EXPECT_EQ(platform::FindProgramSkippingCurrentFolder(c.names, system, &found), c.error);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(probed, c.probed);
  }
}

}  // namespace

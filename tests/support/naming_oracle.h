// What the naming oracles share (tests/e2e/wget_naming_test.cc with
// Debian's wget, tests/wine/windows_naming_test.cc with wget.exe under
// Wine): the downloader's options as the program gives them, the table of
// entry paths, and the judgement of what wget saved against what the
// program makes of the same address.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/saved_name.h"
#include "tests/support/catalogue.h"
#include "tests/support/process.h"

namespace support {

// The words of downloadOptions, as the program's command line splits them.
inline std::vector<std::string> DownloadOptionWords() {
  std::vector<std::string> words;
  std::string word;
  for (char c : downloadOptions) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Entry paths: ordinary ones, and ones a hostile server would offer to
// have a file saved under a name that begins with ".", that Windows takes
// as the downloader, its configuration or a device, or that wget would
// cut.
inline std::vector<std::string> NamingOraclePaths() {
  return {
      "archivos/normal.txt", "mi%20archivo.txt", "%C3%A9t%C3%A9.txt",
      "redirige", "adjunto", "q?y=1", "x/?.x", "x/", "x/f#.frag",
      "x/a%23b", "x/a;b=c", "x/%zz", "x/a%2",
      ".wgetrc", "x/%2Ebash_profile", "x/%2e%2E%2Fprofile", "x/../.hidden",
      "x/.%2E/.h2", "x/%2E%2E/zz", "x/.", "x/..", "x/%2E", "x/%2E%2E",
      "x/a%2F.b", "x/a%5C.b", "x/q?a%2F.b", "x/q?a?b", "x/%20.lead",
      "WGET.EXE", "x/wget.exe.", "x/WGET.EXE%20", "x/wget.exe%20.%20",
      "x/Wget.Exe", "x/wget.exe%3Astream",
      "x/wget.ini", "x/WGET.INI.", "x/wget.ini.txt",
      "x/nul.txt", "x/CON", "x/com1.zip", "x/Aux.html", "x/lpt9",
      "x/console.txt", "x/nullable.txt", "x/com10.txt",
      // Bytes each system writes escaped.
      "x/%01ctl", "x/a%00b", "x/a%0Ab", "x/a%1F%7F", "x/a%3Ab%7Cc%22d",
      "x/a*b%3Cc%3E",
      // Names wget would cut at its length limit: the first into
      // "wget.ini" and spaces, which Windows drops.
      "x/wget.ini" + std::string(233, ' ') + "xyz",
      "x/a" + std::string(235, 'b'),
      "x/" + std::string(100, 'a') + std::string(50, ':'),
  };
}

// The files below `work`, as paths relative to it: what a run of wget in
// that directory saved.
inline std::vector<std::string> SavedFiles(const std::filesystem::path& work) {
  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(work)) {
    if (entry.is_regular_file()) {
      saved.push_back(std::filesystem::relative(entry.path(), work).string());
    }
  }
  return saved;
}

// The judgement of one row: wget, given `address` as the program gives it,
// ended as `run` and saved `saved` (SavedFiles); `ours` is the name the
// program says the download is saved under, as the system stores it.
// Fails where wget saved more than one file; where it saved a dangerous
// name (DangerousFileName) and the program lets the address through; and
// where the program lets the address through but wget failed, saved
// nothing, or saved under another name than `ours`.
inline ::testing::AssertionResult JudgeSavedName(const std::string& address,
                                                 const std::string& ours,
                                                 const ProcessResult& run,
                                                 const std::vector<std::string>& saved) {
  if (saved.size() > 1) {
    auto failure = ::testing::AssertionFailure() << "wget saved " << saved.size() << " files:";
    for (const std::string& name : saved) failure << " \"" << name << "\"";
    return failure;
  }
  const bool allowed = IsSafeDownload(address, false);
  if (!allowed) return ::testing::AssertionSuccess() << "the program refuses it";
  if (!saved.empty() && DangerousFileName(saved[0])) {
    return ::testing::AssertionFailure()
           << "the program lets through what wget saved as \"" << saved[0] << "\"";
  }
  if (run.exitCode != 0) {
    return ::testing::AssertionFailure()
           << "the program lets it through, but wget exited with " << run.exitCode
           << (run.signal != 0 ? " (signal " + std::to_string(run.signal) + ")" : "") << ": "
           << run.errorOutput;
  }
  if (saved.empty()) {
    return ::testing::AssertionFailure() << "the program lets it through, but wget saved nothing";
  }
  if (saved[0] != ours) {
    return ::testing::AssertionFailure()
           << "wget saved \"" << saved[0] << "\", the program says \"" << ours << "\"";
  }
  return ::testing::AssertionSuccess() << "wget saved \"" << ours << "\"";
}

}  // namespace support

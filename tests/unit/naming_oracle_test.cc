// The naming oracles' judgement of one row (tests/support/naming_oracle.h),
// on made-up runs of wget: it must fail on each way wget and the program
// can disagree, since the oracles against the real wget only ever show it
// holding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/naming_oracle.h"
#include "tests/support/process.h"

namespace {

TEST(NamingOracle, JudgesWhatWgetSavedAgainstTheProgram) {
  const std::string base = "http://h/catalogo/";
  struct Case {
    const char* name;
    std::string path;  // the entry's; "normal.txt" is let through, ".wgetrc" refused
    int exitCode;
    std::vector<std::string> saved;
    bool holds;
  };
  const Case cases[] = {
      {"saved under the program's name", "archivos/normal.txt", 0, {"normal.txt"}, true},
      {"saved under another name", "archivos/normal.txt", 0, {"otro.txt"}, false},
      {"nothing saved", "archivos/normal.txt", 0, {}, false},
      {"wget failed", "archivos/normal.txt", 8, {"normal.txt"}, false},
      {"a dangerous name let through", "archivos/normal.txt", 0, {".profile"}, false},
      {"a dangerous name refused", ".wgetrc", 0, {".wgetrc"}, true},
      {"a refused entry not fetched", ".wgetrc", 8, {}, true},
      {"two files saved", ".wgetrc", 0, {".wgetrc", "normal.txt"}, false},
  };
  for (const Case& c : cases) {
    support::ProcessResult run;
    run.finished = true;
    run.exitCode = c.exitCode;
    const std::string address = base + c.path;
    const std::string ours(SavedFileName(address, FileNameRules::posix).View());
    const ::testing::AssertionResult verdict = support::JudgeSavedName(address, ours, run, c.saved);
    EXPECT_EQ(static_cast<bool>(verdict), c.holds) << c.name << ": " << verdict.message();
  }
}

}  // namespace

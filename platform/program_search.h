// The program search: where a program named without a folder is looked
// for, by CreateProcessA (a command line with no application name) and by
// SearchPathA with a null path, on both systems, so that the two never
// disagree. Internal to platform/.
//
// The current folder is never searched for a bare name: the program saves
// files that a server chose there, and a "wget.exe" or "wget" saved there
// must never run. Windows' own search would look there first, and a POSIX
// shell takes an empty PATH entry for it; here neither does. It is searched
// only where PATH names it ("." say), as any other folder PATH names.
//
// The rule is here once; each system brings only what is its own: the
// folders it searches before PATH, PATH's separator, and how a file in a
// folder is tested as a program (windows/ and posix/ program_search.cc).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Tests `name` in `folder` as a program to run: 0 with its full name in
// `*found`; ERROR_ACCESS_DENIED for a file that is there but may not run;
// any other code for none there.
using ProgramProbe = std::uint32_t (*)(const std::string& folder,
                                       const std::string& name,
                                       std::string* found);

// What a system brings to the search.
struct ProgramSearchSystem {
  // Searched first, in order (Windows: the program's own folder, the
  // system folder, the Windows folder; POSIX: none).
  std::vector<std::string> ownFolders;
  // The value of PATH: its entries are searched next, in order, and an
  // empty entry names no folder.
  std::string path;
  char pathSeparator;
  ProgramProbe probe;
};

// The folders the search looks in, in order: `system`'s own, then those
// PATH names. Never the current folder unless one of them names it.
std::vector<std::string> ProgramSearchFolders(const ProgramSearchSystem& system);

// Looks for a program named `names` (no folder in any; the first name in
// every folder, then the next name in every folder, and so on) in the
// folders of ProgramSearchFolders, skipping the current folder. 0 with the
// full name of the first one the probe accepts in `*found`; else
// ERROR_ACCESS_DENIED when a file that may not run was met, which says
// more than its absence; else ERROR_FILE_NOT_FOUND (also for an empty
// name, which names nothing).
std::uint32_t FindProgramSkippingCurrentFolder(const std::vector<std::string>& names,
                                               const ProgramSearchSystem& system,
                                               std::string* found);

}  // namespace platform

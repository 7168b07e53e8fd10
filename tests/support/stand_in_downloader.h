// A downloader for the tests of a run's start and end: a directory whose
// only program is "wget", the script drivers/wget_from_directory.sh, which
// copies what it is asked for from a source directory (see there). Put
// files in Source(), then give the program Environment().
#pragma once


#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace support {

class StandInDownloader {
 public:
  StandInDownloader() : scratch_("catalogo-stand-in"), root_(scratch_.Path()) {
    if (!scratch_.Made()) return;
    std::filesystem::create_directories(root_ / "bin");
    std::filesystem::create_directories(Source());
    std::filesystem::create_symlink(
        std::string(TEST_DRIVER_SOURCE_DIR) + "/wget_from_directory.sh",
        root_ / "bin" / "wget");
  }
  StandInDownloader(const StandInDownloader&) = delete;
  StandInDownloader& operator=(const StandInDownloader&) = delete;

  // What the downloader serves, by last name.
  std::filesystem::path Source() const { return root_ / "source"; }

  // Serves `name` with `bytes`.
  void Serve(const std::string& name, const std::string& bytes) const {
    std::ofstream(Source() / name, std::ios::binary) << bytes;
  }

  // Serves "1.zvd" as a symbolic link to a file that does not exist: the
  // fetch succeeds, and the open of the fetched "1.zvd" finds no file.
  void ServeDanglingKeysFile() const {
    std::filesystem::create_symlink("no-such-file", Source() / "1.zvd");
  }

  // Serves "1.zvd" as a directory: the fetch succeeds, and the open of the
  // fetched "1.zvd" is refused (code 5), on Windows too.
  void ServeKeysFileAsDirectory() const {
    std::filesystem::create_directories(Source() / "1.zvd");
  }

  // PATH (this downloader, then `pathAfter` if given) and WGET_SOURCE.
  // Under Wine the bridge's script finds the downloader on PATH, and Wine
  // its own programs after it ("/usr/bin:/bin").
  std::vector<std::string> Environment(const std::string& pathAfter = "") const {
    return {"PATH=" + (root_ / "bin").string() +
                (pathAfter.empty() ? "" : ":" + pathAfter),
            "WGET_SOURCE=" + Source().string()};
  }

 private:
  ScratchDirectory scratch_;
  std::filesystem::path root_;
};

}  // namespace support

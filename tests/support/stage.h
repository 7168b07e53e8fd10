// The end-to-end stage: what a test of the whole program needs around it.
//
//   <scratch>/root/catalogo/...   what the test server serves: the base
//                                 address's path of the test copies
//   <scratch>/<work>/             where runs of the program start, one
//                                 directory per name given
//   <scratch>/wgetrc              wget's whole configuration in the runs
//   <scratch>/requests.log        the paths the server was asked for
//   <scratch>/requests.log.headers  with --record-header NAME, that
//                                 header's value per request
//
// The test copies of the program (catalogo_e2e, catalogo_e2e.exe) are built
// for http://127.0.0.1:<e2ePort>/catalogo/ (tests/e2e_address.cmake). The
// stage locks that port machine-wide for as long as it lives, so that the
// tests that serve on it, or that count on nothing serving on it, run one
// at a time whichever build tree they belong to; it starts the test server
// (catalogue_server.py) on it when asked.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/catalogue.h"
#include "tests/support/scratch.h"

namespace support {

class CatalogueServer;
class PortLock;

// Set by the build.
constexpr int e2ePort = CATALOGO_E2E_PORT;
inline const std::string pathOnServer = CATALOGO_E2E_PATH_ON_SERVER;  // "/catalogo/"
inline const std::string e2eAddress =
    "http://127.0.0.1:" + std::to_string(e2ePort) + pathOnServer;

// What keeps the end-to-end tests from running here (wget or python3
// missing), or "".
std::string MissingE2eTools();

// The directory of Debian's wget, for a PATH that finds it and little else.
std::string WgetDirectory();

class Stage {
 public:
  // `wgetrc`: the lines of wget's configuration; `works`: the names of the
  // working directories.
  explicit Stage(const std::string& wgetrc = "use_proxy = off\n",
                 const std::vector<std::string>& works = {"work"});
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // False when the scratch directory or the lock could not be had.
  bool Ready() const;
  const std::filesystem::path& Directory() const { return directory_; }
  // The served file of `path`, relative to the base address ("../x" is
  // outside it, on the server's root).
  std::filesystem::path Served(const std::string& path) const;
  std::filesystem::path Work(const std::string& name = "work") const;
  void SetWgetrc(const std::string& lines) const;

  // Serves `entries` as the three catalogue files (CR LF lines), with a
  // file at each entry's path (ServeFiles).
  void ServeCatalogue(const std::vector<Entry>& entries,
                      const std::string& extra = "") const;
  // Serves a file at each entry's path: "contenido de <path>" CR LF, then
  // `extra`.
  void ServeFiles(const std::vector<Entry>& entries,
                  const std::string& extra = "") const;

  // Starts the server; `faults` are further arguments of the script.
  bool StartServer(const std::vector<std::string>& faults = {});
  void StopServer();
  // The request paths the server was asked for, in order, as sent; the
  // catalogue's three, which are asked for at once, first, in the order of
  // their files.
  std::vector<std::string> Requests() const;
  // With the server's --record-header NAME: NAME's value in each request,
  // in order, "-" where it had none.
  std::vector<std::string> RecordedHeaders() const;
  void ForgetRequests() const;

  // What every run of the program gets in its environment: HOME and wget's
  // configuration in the stage, no proxy, a UTF-8 locale.
  std::vector<std::string> Environment() const;

 private:
  ScratchDirectory scratch_;
  std::filesystem::path directory_;
  std::vector<std::string> works_;
  std::unique_ptr<PortLock> lock_;
  std::unique_ptr<CatalogueServer> server_;
};

}  // namespace support

/*
 * Sets up and runs the end-to-end stage. The constructor takes the machine-wide port lock, then
 * lays out the served tree, the working directories and both wget configuration files in a scratch
 * directory. ServeCatalogue and ServeFiles write what the server will hand out. StartServer
 * launches the Python server over that tree with a request log, which Requests and RecordedHeaders
 * read back. Environment points each run at the stage's HOME and wget configuration.
 */
#include "tests/support/stage.h"

#include <algorithm>

#include "tests/support/catalogue_server.h"
#include "tests/support/files.h"
#include "tests/support/path_search.h"
#include "tests/support/port_lock.h"

namespace support {

namespace fs = std::filesystem;

std::string MissingE2eTools() {
  // Only the first missing tool is named; an empty string means both were found.
  if (FindOnPath("wget").empty()) return "wget is not installed (scripts/install-deps)";
  if (FindOnPath("python3").empty()) return "python3 is not installed (scripts/install-deps)";
  return "";
}

std::string WgetDirectory() { return fs::path(FindOnPath("wget")).parent_path().string(); }

Stage::Stage(const std::string& wgetrc, const std::vector<std::string>& works)
    : scratch_("catalogo-e2e"), directory_(scratch_.Path()), works_(works) {
  // The lock is taken before the scratch check returns, so Ready can always dereference lock_.
  lock_ = std::make_unique<PortLock>(e2ePort);
  if (!scratch_.Made()) return;
  fs::create_directories(Served(""));
  for (const std::string& work : works_) fs::create_directories(Work(work));
  SetWgetrc(wgetrc);
  // SYSTEM_WGETRC in Environment names this empty file, so the stage's own wgetrc is the only
  // configuration wget reads.
  WriteBytes(directory_ / "system-wgetrc", "");
}

// The members go in reverse order: the server, the lock, the directory.
Stage::~Stage() = default;

bool Stage::Ready() const { return !directory_.empty() && lock_->Held(); }

fs::path Stage::Served(const std::string& path) const {
  // relative_path drops the leading slash of pathOnServer so that appending does not replace
  // directory_/"root"; e.g. with "/catalogo/", Served("1.zvd") is <scratch>/root/catalogo/1.zvd.
  return directory_ / "root" / fs::path(pathOnServer).relative_path() / path;
}

fs::path Stage::Work(const std::string& name) const { return directory_ / name; }

void Stage::SetWgetrc(const std::string& lines) const {
  WriteBytes(directory_ / "wgetrc", lines);
}

void Stage::ServeCatalogue(const std::vector<Entry>& entries,
                           const std::string& extra) const {
  WriteCatalogue(Served(""), entries);
  ServeFiles(entries, extra);
}

void Stage::ServeFiles(const std::vector<Entry>& entries,
                       const std::string& extra) const {
  for (const Entry& e : entries) {
    WriteBytes(Served(e.path), "contenido de " + e.path + "\r\n" + extra);
  }
}

bool Stage::StartServer(const std::vector<std::string>& faults) {
  std::string python = FindOnPath("python3");
  // Without the lock, the scratch directory or python3, no server is made and server_ is left as
  // it was.
  if (!Ready() || python.empty()) return false;
  server_ = std::make_unique<CatalogueServer>(python, CATALOGUE_SERVER_SCRIPT,
                                              directory_ / "root",
                                              directory_ / "requests.log",
                                              e2ePort, faults);
  return server_->Listening();
}

void Stage::StopServer() {
  if (server_) server_->Stop();
}

std::vector<std::string> Stage::Requests() const {
  std::vector<std::string> requests = LinesOf(ReadBytes(directory_ / "requests.log"));
  // The catalogue's fetches run at once: their requests come first, in
  // any order, and are given in the order of their files.
  auto catalogueFile = [](const std::string& path) {
    for (const char* name : {"1.zvd", "2.zvd", "3.zvd"}) {
      if (path == pathOnServer + name) return true;
    }
    return false;
  };
  // Only the leading run of catalogue requests is sorted: "3.zvd", "1.zvd", "2.zvd", "x" becomes
  // "1.zvd", "2.zvd", "3.zvd", "x". Later requests keep their order even when they name a
  // catalogue file.
  auto end = std::find_if_not(requests.begin(), requests.end(), catalogueFile);
  std::sort(requests.begin(), end);
  return requests;
}

std::vector<std::string> Stage::RecordedHeaders() const {
  return LinesOf(ReadBytes(directory_ / "requests.log.headers"));
}

void Stage::ForgetRequests() const {
  std::error_code ignored;
  fs::remove(directory_ / "requests.log", ignored);
  fs::remove(directory_ / "requests.log.headers", ignored);
}

std::vector<std::string> Stage::Environment() const {
  return {
      "HOME=" + directory_.string(),
      "WGETRC=" + (directory_ / "wgetrc").string(),
      "SYSTEM_WGETRC=" + (directory_ / "system-wgetrc").string(),
      "http_proxy=", "HTTP_PROXY=", "https_proxy=", "HTTPS_PROXY=",
      "no_proxy=", "NO_PROXY=",
      // Wine's console writes to the terminal in the locale's character
      // set: in plain C it shows accented letters as their bare ones.
      "LC_ALL=C.UTF-8",
  };
}

}  // namespace support

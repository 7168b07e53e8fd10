// LoadCatalogue over three arbitrary files, and the catalogue checker's
// account of what it loaded.
//
// The input is split into "1.zvd", "2.zvd" and "3.zvd" (catalogue_input.h),
// written into a directory of this process's own, and loaded. Properties:
// no fault and no stop; nextIndex - 1 is the number of lines of "3.zvd", at
// most 999; every stored key, name and path is what the line rules give
// (names and paths cut at 255 bytes); slot 0 and the slots beyond the lines
// stay zero; and the checker's review of the files finds nothing it cannot
// explain in what the loader made of them.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "checker/review.h"
#include "fuzz/catalogue_input.h"
#include "fuzz/reference_reader.h"
#include "textio/text_stream.h"

namespace {

char workDirectory[] = "/tmp/catalogue_fuzz.XXXXXX";

void RemoveWorkDirectory() {
  for (const char* name : catalogueFileNames) unlink(name);
  if (chdir("/") == 0) rmdir(workDirectory);
}

void WriteWholeFile(const char* name, const std::vector<std::uint8_t>& bytes) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    perror(name);
    abort();
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
    if (count <= 0) {
      perror(name);
      abort();
    }
    done += static_cast<std::size_t>(count);
  }
  close(fd);
}

[[noreturn]] void Fail(const char* what, int slot) {
  fprintf(stderr, "catalogue_fuzz: %s (slot %d)\n", what, slot);
  abort();
}

// The keys as ReadChar and SkipLine take them: the first byte of what is
// left, then everything through the next line end.
std::vector<std::uint8_t> ExpectedKeys(const std::vector<std::uint8_t>& bytes) {
  ReferenceReader reader{bytes};
  std::vector<std::uint8_t> keys;
  while (!reader.AtEnd() && keys.size() < catalogueSlots - 1) {
    keys.push_back(reader.ReadChar());
    reader.SkipLine();
  }
  return keys;
}

std::vector<std::string> ExpectedTexts(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines = SplitLines(bytes);
  if (lines.size() > catalogueSlots - 1) lines.resize(catalogueSlots - 1);
  for (std::string& line : lines) {
    if (line.size() > ShortText::capacity) line.resize(ShortText::capacity);
  }
  return lines;
}

void CheckTexts(const TextColumn<catalogueSlots>& stored,
                const std::vector<std::string>& expected, const char* what) {
  for (int slot = 0; slot < catalogueSlots; ++slot) {
    std::string want;
    if (slot >= 1 && static_cast<std::size_t>(slot) <= expected.size()) {
      want = expected[slot - 1];
    }
    if (stored[slot] != want) Fail(what, slot);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (mkdtemp(workDirectory) == nullptr || chdir(workDirectory) != 0) {
    perror("catalogue_fuzz: work directory");
    abort();
  }
  atexit(RemoveWorkDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::string, 3> texts = SplitCatalogueInput(data, size);
  std::vector<std::uint8_t> files[3];
  for (int i = 0; i < 3; ++i) {
    files[i].assign(texts[i].begin(), texts[i].end());
    WriteWholeFile(catalogueFileNames[i], files[i]);
  }

  std::memset(&catalogue, 0, sizeof catalogue);
  LoadCatalogue();  // a stop ends the process: a finding

  if (pendingIoCode != 0) Fail("a code is left pending", 0);
  std::vector<std::string> paths = ExpectedTexts(files[2]);
  if (catalogue.nextIndex - 1 != static_cast<int>(paths.size())) {
    Fail("nextIndex is not one more than the lines of 3.zvd", catalogue.nextIndex);
  }
  if (catalogue.nextIndex - 1 > catalogueEntryLimit) {
    Fail("more entries than the limit", catalogue.nextIndex);
  }

  std::vector<std::uint8_t> keys = ExpectedKeys(files[0]);
  for (int slot = 0; slot < catalogueSlots; ++slot) {
    std::uint8_t want = 0;
    if (slot >= 1 && static_cast<std::size_t>(slot) <= keys.size()) want = keys[slot - 1];
    if (catalogue.keys[slot] != want) Fail("key differs", slot);
    if (catalogue.keys[slot] == endOfDataByte) Fail("key is byte 26", slot);
  }
  CheckTexts(catalogue.names, ExpectedTexts(files[1]), "name differs");
  CheckTexts(catalogue.paths, paths, "path differs");

  checker::ReviewInput review;
  review.files = texts;
  for (int i = 1; i < catalogue.nextIndex; ++i) {
    review.entries.push_back({catalogue.keys[i], std::string(catalogue.names[i]),
                              std::string(catalogue.paths[i])});
  }
  review.checks.resize(review.entries.size());
  for (const checker::Finding& finding : checker::Review(review)) {
    if (finding.unexplained) {
      fprintf(stderr, "catalogue_fuzz: %s\n", checker::FormatFinding(finding).c_str());
      Fail("the checker cannot explain what the loader made", finding.line);
    }
  }
  return 0;
}

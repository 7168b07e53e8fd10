// Fresh temporary directories that tests work in, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace support {

// A new directory /tmp/<prefix>-XXXXXX, removed with all it holds when the
// object goes. A test may have taken its owner's rights away from a
// directory in it (to run a program where it cannot write): they are given
// back first.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& prefix = "catalogo-test") {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    if (path_.empty()) return;
    std::error_code ignored;
    namespace fs = std::filesystem;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto entry = fs::recursive_directory_iterator(path_, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
      if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
        fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add,
                        ignored);
      }
    }
    fs::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  bool Made() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace support

// A test that works in a scratch directory, the current directory while it
// runs.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<support::ScratchDirectory>();
    ASSERT_TRUE(scratch_->Made());
    dir_ = scratch_->Path();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    scratch_.reset();
  }

  // Writes `bytes` to `name` inside the directory, exactly as given.
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out << bytes;
  }

  std::filesystem::path dir_;
  std::filesystem::path previous_;

 private:
  std::unique_ptr<support::ScratchDirectory> scratch_;
};

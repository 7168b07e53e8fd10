// The POSIX implementation of the Windows file calls: the error codes a
// Windows user would get for the same failures, and the file types.
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/handles.h"
#include "tests/support/scratch.h"

namespace {

using namespace platform;

// Scratch-directory fixture whose OpenError turns one open attempt into a single number: 0 when
// the file opens, else the Windows error code.
class PosixFiles : public ScratchDir {
 protected:
  std::uint32_t OpenError(const std::string& name) {
    SecurityAttributes security{12, nullptr, true};
    Handle handle = CreateFileA(name.c_str(), GENERIC_READ, 0, &security,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A handle that opened is closed at once, so a 0 in a case table means only "this name can be
    // opened", and no handle outlives the test.
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      return 0;
    }
    // The code is read right after the failed call, before any other platform call could replace
    // it.
    return GetLastError();
  }
};

// Names use backslashes as separators; a regular file used as a folder on the path gives the same
// ERROR_PATH_NOT_FOUND as a folder that does not exist.
TEST_F(PosixFiles, OpenFailuresGiveWindowsCodes) {
  WriteFile("secret", "x");
  std::filesystem::create_directory(dir_ / "folder");
  WriteFile("folder/inside", "x");
  struct Case {
    std::string name;
    std::uint32_t code;
  } cases[] = {
      {"missing", ERROR_FILE_NOT_FOUND},
      {"nodir\\missing", ERROR_PATH_NOT_FOUND},
      {"secret\\below", ERROR_PATH_NOT_FOUND},  // a file on the way
      {"folder", ERROR_ACCESS_DENIED},
      {std::string(300, 'n'), ERROR_FILENAME_EXCED_RANGE},
      {"secret", 0},
      {"folder\\inside", 0},  // the backslash is the separator
  };
  for (const Case& c : cases) {
    // Only the first 20 bytes of the name go into the message, so the 300-byte case does not flood
    // the output.
    EXPECT_EQ(OpenError(c.name), c.code) << c.name.substr(0, 20);
  }
}

// A directory opens only with FILE_FLAG_BACKUP_SEMANTICS, and then tells
// its identity: the same through every name of it, another for another.
TEST_F(PosixFiles, DirectoryIdentityIsTheSameThroughEveryName) {
  std::filesystem::create_directories(dir_ / "here");
  std::filesystem::create_directories(dir_ / "there");
  std::filesystem::create_directory_symlink(dir_ / "here", dir_ / "alias");
  const std::uint32_t shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory is refused with ERROR_ACCESS_DENIED, the same
  // code as the "folder" case in OpenFailuresGiveWindowsCodes.
  Handle plain = CreateFileA("here", FILE_READ_ATTRIBUTES, shareAll, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(plain, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // Identity is the volume serial plus both halves of the file index, packed in one vector so each
  // EXPECT compares all three at once; the handle is closed before the values are returned.
  auto identity = [&](const std::string& name) {
    Handle folder = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(folder, INVALID_HANDLE_VALUE) << name;
    ByHandleFileInformation information{};
    EXPECT_TRUE(GetFileInformationByHandle(folder, &information)) << name;
    EXPECT_TRUE(CloseHandle(folder));
    EXPECT_EQ(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY,
              FILE_ATTRIBUTE_DIRECTORY) << name;
    return std::vector<std::uint32_t>{information.dwVolumeSerialNumber,
                                      information.nFileIndexHigh,
                                      information.nFileIndexLow};
  };
  const auto here = identity("here");
  EXPECT_EQ(identity("alias"), here);
  // Backslashes, ".." and "." are resolved, so this path reaches the same directory as "here".
  EXPECT_EQ(identity("there\\..\\here\\."), here);
  EXPECT_EQ(identity((dir_ / "here").string()), here);
  EXPECT_NE(identity("there"), here);
  // "." is the scratch directory that holds "here", not "here" itself, so its identity must
  // differ.
  EXPECT_NE(identity("."), here);
}

// The size of a file by its name, as it stands.
TEST_F(PosixFiles, FileAttributesTellTheSize) {
  WriteFile("five", "12345");
  std::filesystem::create_directory(dir_ / "folder");
  struct Case {
    std::string name;
    std::uint32_t error;  // 0: found
    std::uint32_t attributes;
    std::uint32_t size;
  } cases[] = {
      {"five", 0, FILE_ATTRIBUTE_NORMAL, 5},
      {"folder", 0, FILE_ATTRIBUTE_DIRECTORY, 0},
      {"missing", ERROR_FILE_NOT_FOUND, 0, 0},
      {"nodir\\missing", ERROR_PATH_NOT_FOUND, 0, 0},
  };
  for (const Case& c : cases) {
    Win32FileAttributeData data{};
    bool found = GetFileAttributesExA(c.name.c_str(), GetFileExInfoStandard, &data);
    EXPECT_EQ(found, c.error == 0) << c.name;
    if (!found) {
      EXPECT_EQ(GetLastError(), c.error) << c.name;
      continue;
    }
    EXPECT_EQ(data.dwFileAttributes, c.attributes) << c.name;
    EXPECT_EQ(data.nFileSizeHigh, 0u) << c.name;
    // A directory's size is not compared; only its attributes and a zero high word are checked.
    if (c.attributes != FILE_ATTRIBUTE_DIRECTORY) {
      EXPECT_EQ(data.nFileSizeLow, c.size) << c.name;
    }
  }
  // Rewriting the file and asking again by name shows that the size is read anew on each call and
  // not kept from the earlier one.
  WriteFile("five", "123456789");
  Win32FileAttributeData grown{};
  ASSERT_TRUE(GetFileAttributesExA("five", GetFileExInfoStandard, &grown));
  EXPECT_EQ(grown.nFileSizeLow, 9u);
}

TEST_F(PosixFiles, TooManyOpenFilesGives4) {
  for (int i = 0; i < 16; ++i) WriteFile("f" + std::to_string(i), "x");
  // The descriptor limit is lowered in a forked child so the test process keeps its own limit.
  pid_t pid = fork();
  if (pid == 0) {
    rlimit limit{8, 8};
    setrlimit(RLIMIT_NOFILE, &limit);
    // Each open keeps a descriptor; the 9th cannot exist.
    for (int i = 0; i < 16; ++i) {
      SecurityAttributes security{12, nullptr, true};
      std::string name = "f" + std::to_string(i);
      Handle h = CreateFileA(name.c_str(), GENERIC_READ, 0, &security,
                             OPEN_EXISTING, 0, nullptr);
      // Exit status 0 means an open failed with code 4, 1 means it failed with another code, and 2
      // means all 16 opened, which this test counts as a failure.
      if (h == INVALID_HANDLE_VALUE) _exit(GetLastError() == 4 ? 0 : 1);
    }
    _exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Writes through descriptor 2 of a child whose descriptor 2 is `target`.
std::uint32_t WriteErrorInChild(int target) {
  int result[2];
  // The child's code comes back as four raw bytes through this pipe; 0xFFFFFFFF is returned if the
  // pipe cannot be made or nothing arrives.
  if (pipe(result) != 0) return 0xFFFFFFFF;
  pid_t pid = fork();
  if (pid == 0) {
    // The child is a process at the start of its run.
    platform::StartPlatform();
    dup2(target, 2);
    std::uint32_t written = 0;
    bool ok = platform::WriteFile(GetStdHandle(STD_ERROR_HANDLE), "data", 4,
                                  &written);
    std::uint32_t code = ok ? 0 : GetLastError();
    (void)!write(result[1], &code, sizeof code);
    _exit(0);
  }
  // The parent closes its write end so that the read sees end of file if the child dies before
  // writing, leaving 0xFFFFFFFF.
  close(result[1]);
  std::uint32_t code = 0xFFFFFFFF;
  (void)!read(result[0], &code, sizeof code);
  close(result[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "the write must not kill the process";
  return code;
}

TEST(PosixWrite, DiskFullAndBrokenPipe) {
  // Every write to /dev/full fails with ENOSPC, which must come back as ERROR_DISK_FULL.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(WriteErrorInChild(full), ERROR_DISK_FULL);
  close(full);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The read end is closed first, so the write gets EPIPE and must report ERROR_BROKEN_PIPE.
  close(fds[0]);
  EXPECT_EQ(WriteErrorInChild(fds[1]), ERROR_BROKEN_PIPE);
  close(fds[1]);
}

TEST(PosixErrno, UnknownErrnoHasAFixedNonZeroCode) {
  // An errno with no mapping of its own gives unknownErrnoCode, and a nonzero value keeps a failed
  // call from reading as success.
  EXPECT_EQ(posix::WindowsErrorFromErrno(EPROTO), posix::unknownErrnoCode);
  EXPECT_NE(posix::unknownErrnoCode, 0u);
}

TEST_F(PosixFiles, FileTypes) {
  WriteFile("plain", "x");
  SecurityAttributes security{12, nullptr, true};
  Handle plain = CreateFileA("plain", GENERIC_READ, 0, &security,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(plain, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(plain), FILE_TYPE_DISK);
  CloseHandle(plain);

  Handle created = CreateFileA("created", GENERIC_WRITE, 0, &security,
                               CREATE_NEW, 0, nullptr);
  ASSERT_NE(created, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(created), FILE_TYPE_DISK);
  CloseHandle(created);

  Handle null = CreateFileA("/dev/null", GENERIC_READ, 0, &security,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(null, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(null), FILE_TYPE_CHAR);
  CloseHandle(null);

  // A pipe and a socket, seen through the standard error handle of a child.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  // Both a pipe and a socket report FILE_TYPE_PIPE. Each is checked in a forked child, whose exit
  // status carries the result, so this process keeps its own descriptor 2.
  for (int target : {fds[1], sockets[0]}) {
    pid_t pid = fork();
    if (pid == 0) {
      dup2(target, 2);
      _exit(GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_PIPE ? 0
                                                                          : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int fd : {fds[0], fds[1], sockets[0], sockets[1]}) close(fd);
}

TEST(PosixHandles, StandardHandlesAreNeitherNullNorInvalid) {
  for (std::uint32_t which :
       {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    Handle h = GetStdHandle(which);
    EXPECT_NE(h, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
  }
  // Input and output get distinct handles even though both are valid.
  EXPECT_NE(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
}

}  // namespace

// Text streams over real files and handles: the disk-file device's own
// refills and open failures, a file another process holds, and writes
// through a handle that fail (a full device, a pipe whose reader is gone).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/scratch.h"
#include "tests/support/stream_lines.h"
#include "textio/text_stream.h"

namespace {

using support::ReadLines;

// ---------------------------------------------------------------------------
// Disk files
// ---------------------------------------------------------------------------

class DiskFileTest : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    pendingIoCode = 0;
    stream = TextStream{};
  }
  void TearDown() override {
    if (stream.state == StreamState::reading ||
        stream.state == StreamState::writing) {
      pendingIoCode = 0;
      CloseStream(stream);
    }
    pendingIoCode = 0;
    ScratchDir::TearDown();
  }

  void Open(const std::string& name) {
    BindStream(stream, MakeText(name));
    OpenForReading(stream);
  }

  TextStream stream;
};

// The disk device's own refills, 256 bytes each, cut a CR LF pair.
TEST_F(DiskFileTest, ReadsLinesAcrossItsRefills) {
  std::string first(255, 'x');
  WriteFile("f.txt", first + "\r\nnext\n");
  Open("f.txt");
  ASSERT_EQ(pendingIoCode, 0);
  EXPECT_EQ(ReadLines(stream), (std::vector<std::string>{first, "next"}));
  EXPECT_EQ(pendingIoCode, 0);
}

TEST_F(DiskFileTest, NameWithSlashIsOpenedWithBackslashes) {
  std::filesystem::create_directory(dir_ / "sub");
  WriteFile("sub/f.txt", "x\n");
  Open("sub/f.txt");
  EXPECT_EQ(pendingIoCode, 0);
  EXPECT_EQ(ToString(stream.name), "sub\\f.txt");
  EXPECT_EQ(ReadChar(stream), 'x');
}

TEST_F(DiskFileTest, OpenFailuresLeaveTheirCodeAndAClosedStream) {
  struct Case {
    const char* name;
    std::uint16_t code;
  } cases[] = {
      {"missing.txt", 2},
      {"nodir/missing.txt", 3},
      {"nodir\\missing.txt", 3},
      {".", 5},  // a directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pendingIoCode = 0;
    Open(c.name);
    EXPECT_EQ(pendingIoCode, c.code);
    EXPECT_EQ(stream.state, StreamState::closed);
  }
}

TEST_F(DiskFileTest, FileHeldOpenByAnotherProcessGives5) {
  WriteFile("held.txt", "x\n");
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t pid = fork();
  if (pid == 0) {
    TextStream holder{};
    BindStream(holder, MakeText("held.txt"));
    OpenForReading(holder);
    char byte = pendingIoCode == 0 ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(release[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  Open("held.txt");
  EXPECT_EQ(pendingIoCode, 5);
  EXPECT_EQ(stream.state, StreamState::closed);
  (void)!write(release[1], &byte, 1);
  waitpid(pid, nullptr, 0);

  // Once the other process has let go, the open succeeds.
  pendingIoCode = 0;
  Open("held.txt");
  EXPECT_EQ(pendingIoCode, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

// ---------------------------------------------------------------------------
// Writes through a handle
// ---------------------------------------------------------------------------

// A stream writing to `handle` as BindStandardStreams binds one that is no
// character device.
TextStream WriterOn(platform::Handle handle) {
  TextStream out{};
  BindStream(out, ShortText{});
  out.device = &standardHandleDevice;
  out.state = StreamState::writing;
  out.handle = handle;
  return out;
}

TEST(TextStreamWrite, ShortWriteGives101AndEmptiesTheBuffer) {
  pendingIoCode = 0;
  platform::Handle full = platform::CreateFileA(
      "/dev/full", platform::GENERIC_WRITE, 0, nullptr,
      platform::OPEN_EXISTING, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(full, platform::INVALID_HANDLE_VALUE);
  TextStream out = WriterOn(full);
  WriteText(out, MakeText("hello"), 0);
  FlushStream(out);
  EXPECT_EQ(pendingIoCode, 101);
  EXPECT_EQ(out.bufIndex, 0u);
  platform::CloseHandle(full);
  pendingIoCode = 0;
}

// Runs `body` in a child whose descriptor 2 is `target`, started as a run
// starts (SIGPIPE ignored), and returns the pendingIoCode it ends with as
// its exit status.
int CodeInChild(int target, void (*body)()) {
  pid_t pid = fork();
  if (pid == 0) {
    platform::StartPlatform();
    dup2(target, 2);
    pendingIoCode = 0;
    body();
    _exit(pendingIoCode & 0xFF);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TextStreamWrite, ClosedPipeGives101AndDoesNotKillTheProcess) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_EQ(CodeInChild(fds[1], [] {
              TextStream out = WriterOn(
                  platform::GetStdHandle(platform::STD_ERROR_HANDLE));
              WriteLine(out);
              FlushStream(out);
            }),
            101);
  close(fds[1]);
}

}  // namespace

// Text streams over bytes in memory: every line-end style, refills cut
// anywhere, the end-of-data byte, writing, every code of our own, and the
// mapping of Windows codes. The disk-file and standard-handle devices over
// real files: tests/process/text_stream_files_test.cc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/stream_lines.h"
#include "textio/memory_stream.h"
#include "textio/text_stream.h"

namespace {

const std::string kSub(1, '\x1a');

// A stream open for reading over `bytes` in memory, each refill taking the
// next of `refillSizes` bytes (a whole buffer when none are given).
class MemoryReader {
 public:
  explicit MemoryReader(const std::string& bytes,
                        std::vector<std::uint32_t> refillSizes = {})
      : bytes_(bytes.begin(), bytes.end()), sizes_(std::move(refillSizes)) {
    file.input = bytes_;
    file.refillSizes = sizes_;
    BindMemoryStream(stream, file, StreamState::reading);
  }
  MemoryReader(const MemoryReader&) = delete;
  MemoryReader& operator=(const MemoryReader&) = delete;

  MemoryFile file{};
  TextStream stream{};

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint32_t> sizes_;
};

// A stream open for writing into `room` bytes of memory.
class MemoryWriter {
 public:
  explicit MemoryWriter(std::size_t room = 4096) : output_(room) {
    file.output = output_;
    BindMemoryStream(stream, file, StreamState::writing);
  }
  MemoryWriter(const MemoryWriter&) = delete;
  MemoryWriter& operator=(const MemoryWriter&) = delete;

  std::string Written() const {
    std::span<const std::uint8_t> bytes = file.Written();
    return std::string(bytes.begin(), bytes.end());
  }

  MemoryFile file{};
  TextStream stream{};

 private:
  std::vector<std::uint8_t> output_;
};

using support::ReadLines;

class TextStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { pendingIoCode = 0; }
  void TearDown() override { pendingIoCode = 0; }
};

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const LinesCase& c, std::ostream* out) { *out << c.name; }

std::vector<LinesCase> LineCases() {
  return {
      {"Empty", "", {}},
      {"LF", "ab\ncd\n", {"ab", "cd"}},
      {"CRLF", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"LoneCR", "ab\rcd\r", {"ab", "cd"}},
      {"Mixed", "a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"LastLineWithoutEnd", "ab\ncd", {"ab", "cd"}},
      {"LFThenCRIsTwoEnds", "a\n\rb", {"a", "", "b"}},
      {"CRCRLFGivesEmptyLine", "a\r\r\nb", {"a", "", "b"}},
      {"TwoEndsAtEnd", "a\n\n", {"a", ""}},
      {"SubAtStart", kSub + "ab\n", {}},
      {"SubBeginsLine", "ab\n" + kSub + "cd\n", {"ab"}},
      {"SubInsideLine", "ab" + kSub + "cd\nef\n", {"ab"}},
      {"SubAfterCR", "ab\r" + kSub + "cd", {"ab"}},
      {"ControlAndHighBytesAreContent",
       std::string("\t \x01\xff\x00z\n", 7),
       {std::string("\t \x01\xff\x00z", 6)}},
      // Bytes just below and above the line-end bytes are content.
      {"BytesBesideLineEndsAreContent",
       "abcdefg\nabcdefgh\r\n\x1b\x1c\x19\x1b\x0b\x0c\x0e\xffz\x80\x7f\n"
       "0123456789abcdef" + kSub + "tail",
       {"abcdefg", "abcdefgh", "\x1b\x1c\x19\x1b\x0b\x0c\x0e\xffz\x80\x7f",
        "0123456789abcdef"}},
  };
}

class StreamLines : public TextStreamTest,
                    public ::testing::WithParamInterface<LinesCase> {};

// Refills of every small size cut each case at every place: a line end, a
// CR LF pair or a byte 26 split from what comes before it.
TEST_P(StreamLines, ReadsLinesAsWrittenWhereverRefillsCut) {
  const std::vector<std::vector<std::uint32_t>> cuts = {
      {}, {1}, {2}, {3}, {1, 2, 5}};
  for (const std::vector<std::uint32_t>& sizes : cuts) {
    SCOPED_TRACE(testing::PrintToString(sizes));
    MemoryReader reader(GetParam().bytes, sizes);
    EXPECT_EQ(ReadLines(reader.stream), GetParam().lines);
    EXPECT_EQ(pendingIoCode, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, StreamLines, ::testing::ValuesIn(LineCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(TextStreamTest, CRLFSplitByRefillIsOneLineEnd) {
  // 255 bytes, then CR as byte 256 and LF as byte 257.
  std::string first(255, 'x');
  MemoryReader reader(first + "\r\nnext\n");
  EXPECT_EQ(ReadLines(reader.stream),
            (std::vector<std::string>{first, "next"}));
}

TEST_F(TextStreamTest, LongLineKeepsFirst255AndLeavesRestForSkipLine) {
  std::string line;
  for (int i = 0; i < 300; ++i) line += static_cast<char>('a' + i % 26);
  MemoryReader reader(line + "\r\nnext\r\n");
  TextStream& stream = reader.stream;
  EXPECT_EQ(ToString(ReadString(stream, 255)), line.substr(0, 255));
  EXPECT_EQ(ReadChar(stream), static_cast<std::uint8_t>(line[255]));
  SkipLine(stream);
  EXPECT_EQ(ToString(ReadString(stream, 255)), "next");
}

TEST_F(TextStreamTest, ReadCharHandsOutLineEndsAndStopsAtEndOfData) {
  MemoryReader reader(std::string("\r\n") + kSub);
  TextStream& stream = reader.stream;
  EXPECT_EQ(ReadChar(stream), 13);
  EXPECT_EQ(ReadChar(stream), 10);
  EXPECT_TRUE(AtEnd(stream));
  EXPECT_EQ(ReadChar(stream), 26);  // the byte 26 itself
  EXPECT_EQ(ReadChar(stream), 26);  // end of data, nothing consumed
  EXPECT_EQ(ReadChar(stream), 26);
  EXPECT_EQ(pendingIoCode, 0);
}

TEST_F(TextStreamTest, SkipLineStopsInFrontOfEndOfDataByte) {
  MemoryReader reader("ab" + kSub + "\ncd");
  TextStream& stream = reader.stream;
  SkipLine(stream);
  EXPECT_TRUE(AtEnd(stream));
  EXPECT_EQ(ReadChar(stream), 26);
  EXPECT_FALSE(AtEnd(stream));  // beyond the 26, the data goes on
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

TEST_F(TextStreamTest, TextAndNumbersWithWidthAndOverflow) {
  MemoryWriter writer;
  TextStream& out = writer.stream;
  WriteText(out, MakeText("ab"), 5);
  WriteNumber(out, 0, 0);
  WriteNumber(out, 4294967295u, 12);
  WriteLine(out);  // a disk-file-like device: no push
  EXPECT_EQ(out.bufIndex, 20u);
  EXPECT_EQ(writer.Written(), "");
  std::string big(300, 'z');
  WriteText(out, MakeText(big), 0);  // 255 bytes: overflows once
  EXPECT_EQ(out.bufIndex, 20u + 255 - 256);
  FlushStream(out);
  EXPECT_EQ(pendingIoCode, 0);
  EXPECT_EQ(writer.Written(), "   ab0  4294967295\r\n" + std::string(255, 'z'));
}

// The buffer may stay exactly full: it is written out when one more byte
// comes, not before.
TEST_F(TextStreamTest, AFullBufferIsWrittenOutOnlyWhenMoreBytesCome) {
  MemoryWriter writer;
  TextStream& out = writer.stream;
  WriteText(out, MakeText(std::string(255, 'a')), 0);
  WriteText(out, MakeText("b"), 0);
  EXPECT_EQ(out.bufIndex, streamBufferSize);
  EXPECT_EQ(writer.Written(), "");
  WriteText(out, MakeText("c"), 0);
  EXPECT_EQ(out.bufIndex, 1u);
  EXPECT_EQ(writer.Written(), std::string(255, 'a') + "b");
}

TEST_F(TextStreamTest, CloseWritesOutThenClosesTheDevice) {
  MemoryWriter writer;
  WriteText(writer.stream, MakeText("tail"), 0);
  CloseStream(writer.stream);
  EXPECT_EQ(pendingIoCode, 0);
  EXPECT_EQ(writer.Written(), "tail");
  EXPECT_TRUE(writer.file.closed);
  EXPECT_EQ(writer.stream.state, StreamState::closed);
}

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------

TEST_F(TextStreamTest, NeverBoundStreamGives102AndItsPushDoesNothing) {
  TextStream stream{};
  PushStream(stream);
  EXPECT_EQ(pendingIoCode, 0);
  OpenForReading(stream);
  EXPECT_EQ(pendingIoCode, 102);
}

// Each operation on a stream that cannot take it leaves its code: 103 on a
// closed stream (never bound, or bound and not opened), 104 when it reads
// a stream open for writing, 105 when it writes one open for reading.
TEST_F(TextStreamTest, AnOperationOnTheWrongStreamLeavesItsCode) {
  enum class Kind { reads, writes, closes };
  struct Row {
    const char* name;
    void (*op)(TextStream&);
    Kind kind;
  };
  const Row rows[] = {
      {"AtEnd", [](TextStream& s) { AtEnd(s); }, Kind::reads},
      {"ReadChar", [](TextStream& s) { ReadChar(s); }, Kind::reads},
      {"ReadString", [](TextStream& s) { ReadString(s, 255); }, Kind::reads},
      {"SkipLine", [](TextStream& s) { SkipLine(s); }, Kind::reads},
      {"WriteText", [](TextStream& s) { WriteText(s, MakeText("x"), 0); },
       Kind::writes},
      {"WriteNumber", [](TextStream& s) { WriteNumber(s, 7, 0); }, Kind::writes},
      {"WriteLine", [](TextStream& s) { WriteLine(s); }, Kind::writes},
      {"FlushStream", [](TextStream& s) { FlushStream(s); }, Kind::writes},
      {"CloseStream", [](TextStream& s) { CloseStream(s); }, Kind::closes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (bool bound : {false, true}) {
      TextStream stream{};
      if (bound) BindStream(stream, MakeText("f.txt"));
      pendingIoCode = 0;
      row.op(stream);
      EXPECT_EQ(pendingIoCode, 103) << (bound ? "bound" : "never bound");
    }
    pendingIoCode = 0;
    if (row.kind == Kind::reads) {
      MemoryWriter writer;
      row.op(writer.stream);
      EXPECT_EQ(pendingIoCode, 104);
    } else if (row.kind == Kind::writes) {
      MemoryReader reader("x\n");
      row.op(reader.stream);
      EXPECT_EQ(pendingIoCode, 105);
    }
  }
}

TEST_F(TextStreamTest, PendingCodeMakesOperationsDoNothing) {
  MemoryReader reader("abc\n");
  TextStream& stream = reader.stream;
  pendingIoCode = 77;
  EXPECT_TRUE(AtEnd(stream));
  EXPECT_EQ(ReadChar(stream), 0);
  EXPECT_TRUE(ReadString(stream, 255).Empty());
  SkipLine(stream);
  CloseStream(stream);
  EXPECT_EQ(stream.state, StreamState::reading);
  EXPECT_EQ(pendingIoCode, 77);
  pendingIoCode = 0;
  EXPECT_EQ(ReadChar(stream), 'a');
}

// ---------------------------------------------------------------------------
// Mapping of Windows codes
// ---------------------------------------------------------------------------

TEST(MapWindowsError, MapsAsDocumented) {
  struct Case {
    std::uint32_t windows;
    std::uint16_t code;
  } cases[] = {
      {2, 2},     {3, 3},     {5, 5},     {18, 18},   {19, 150},
      {31, 162},  {32, 5},    {33, 33},   {145, 5},   {183, 5},
      {112, 112}, {0x12345, 0x2345},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapWindowsError(c.windows), c.code) << c.windows;
  }
}

}  // namespace

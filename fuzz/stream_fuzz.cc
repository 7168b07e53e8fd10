// The reads of a TextStream over arbitrary bytes arriving in arbitrary
// pieces, held against ReferenceReader.
//
// The stream reads from memory, each refill receiving exactly the next
// piece, so a finding replays the same way. The input gives the piece
// sizes (a short pattern, repeated), the bytes, and a sequence of AtEnd,
// ReadChar, ReadString and SkipLine whose results and positions must agree
// with the reference; the rest is drained byte by byte and must agree as
// well.
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/reference_reader.h"
#include "textio/memory_stream.h"
#include "textio/text_stream.h"

namespace {

enum Operation : std::uint8_t { atEnd, readChar, readString, skipLine };

[[noreturn]] void Fail(const char* what, std::size_t step) {
  fprintf(stderr, "stream_fuzz: %s (step %zu)\n", what, step);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  std::vector<std::uint32_t> pieces(provider.ConsumeIntegralInRange<std::size_t>(1, 8));
  for (std::uint32_t& piece : pieces) {
    piece = provider.ConsumeIntegralInRange<std::uint32_t>(1, streamBufferSize);
  }
  std::size_t length = provider.ConsumeIntegralInRange<std::size_t>(0, 4096);
  ReferenceReader reference{provider.ConsumeBytes<std::uint8_t>(length)};

  MemoryFile file{};
  file.input = reference.data;
  file.refillSizes = pieces;
  TextStream stream;
  BindMemoryStream(stream, file, StreamState::reading);

  std::size_t step = 0;
  for (; provider.remaining_bytes() > 0; ++step) {
    switch (provider.ConsumeIntegralInRange<std::uint8_t>(atEnd, skipLine)) {
      case atEnd:
        if (AtEnd(stream) != reference.AtEnd()) Fail("AtEnd differs", step);
        break;
      case readChar:
        if (ReadChar(stream) != reference.ReadChar()) Fail("ReadChar differs", step);
        break;
      case readString: {
        std::uint32_t max = provider.ConsumeIntegralInRange<std::uint32_t>(0, 300);
        if (ReadString(stream, max).View() != reference.ReadString(max)) {
          Fail("ReadString differs", step);
        }
        break;
      }
      case skipLine:
        SkipLine(stream);
        reference.SkipLine();
        break;
    }
    if (pendingIoCode != 0) Fail("a code is pending", step);
  }
  // Whatever is left must come out byte for byte, and then the end.
  while (reference.AtData()) {
    if (ReadChar(stream) != reference.ReadChar()) Fail("drained byte differs", step);
    ++step;
  }
  if (!AtEnd(stream) || ReadChar(stream) != ReferenceReader::endOfData) {
    Fail("data after the end", step);
  }
  if (pendingIoCode != 0) Fail("a code is pending", step);
  CloseStream(stream);
  return 0;
}

// A stream device over bytes in memory, for tests and fuzz targets: the
// stream operations over chosen bytes, cut into chosen refills, with no
// file, process, socket or thread behind them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "textio/text_stream.h"

// What a memory stream reads from and writes to. The stream's handle
// points at it; it must outlive the stream's use.
struct MemoryFile {
  // Reading: the bytes that refills hand out, in order. Each refill takes
  // the next of `refillSizes` (over again from the first when they run
  // out; none, or a size of 0 or above the buffer's, is a whole buffer),
  // so a test picks where refills cut the data.
  std::span<const std::uint8_t> input;
  std::span<const std::uint32_t> refillSizes;
  // A refill after the last input byte fails with this Windows error code,
  // as ReadFile would; 0 brings nothing, the end of the data.
  std::uint32_t readError;

  // Writing: written-out bytes land in `output`. A write-out that does not
  // fit whole writes what fits and fails as a short write (101).
  std::span<std::uint8_t> output;

  // Progress, zero at first.
  std::size_t inputTaken;
  std::size_t refills;
  std::size_t outputLength;
  bool closed;

  std::span<const std::uint8_t> Written() const {
    return output.first(outputLength);
  }
};

extern const StreamDevice memoryDevice;

// Binds `stream` to `file`, open for reading or for writing, as the
// standard streams are bound: no name, no open to fail.
void BindMemoryStream(TextStream& stream, MemoryFile& file,
                      StreamState state);

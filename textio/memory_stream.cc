/*
 * Backs a text stream with the MemoryFile its handle points at. Refills copy the next slice of its
 * input into the stream buffer, write-outs append the buffered bytes to its output, and close only
 * marks it closed. Failures go to pendingIoCode, as with the handle devices.
 */
#include "textio/memory_stream.h"

#include <cstring>

namespace {

MemoryFile& FileOf(TextStream& stream) {
  return *static_cast<MemoryFile*>(stream.handle);
}

void RefillFromMemory(TextStream& stream) {
  MemoryFile& file = FileOf(stream);
  stream.bufIndex = 0;
  stream.bufCount = 0;
  std::size_t left = file.input.size() - file.inputTaken;
  if (left == 0) {
    if (file.readError != 0) pendingIoCode = MapWindowsError(file.readError);
    return;
  }
  std::size_t size = streamBufferSize;
  if (!file.refillSizes.empty()) {
    // With refillSizes {3, 0}, refills take 3 bytes, then a whole buffer, then 3 again, as refills
    // counts on.
    std::uint32_t chosen =
        file.refillSizes[file.refills % file.refillSizes.size()];
    if (chosen != 0 && chosen < size) size = chosen;
  }
  if (size > left) size = left;
  std::memcpy(stream.buffer, file.input.data() + file.inputTaken, size);
  file.inputTaken += size;
  ++file.refills;
  stream.bufCount = static_cast<std::uint32_t>(size);
}

void WriteOutToMemory(TextStream& stream) {
  MemoryFile& file = FileOf(stream);
  std::size_t room = file.output.size() - file.outputLength;
  // Bytes past the output's room are dropped, not kept for a later write-out.
  std::size_t count = stream.bufIndex < room ? stream.bufIndex : room;
  std::memcpy(file.output.data() + file.outputLength, stream.buffer, count);
  file.outputLength += count;
  if (count != stream.bufIndex) pendingIoCode = shortWriteCode;
  stream.bufIndex = 0;
}

void CloseMemory(TextStream& stream) {
  FileOf(stream).closed = true;
  stream.handle = platform::INVALID_HANDLE_VALUE;
}

}  // namespace

const StreamDevice memoryDevice{RefillFromMemory, WriteOutToMemory,
                                PushNothing, CloseMemory};

void BindMemoryStream(TextStream& stream, MemoryFile& file,
                      StreamState state) {
  BindDeviceStream(stream, memoryDevice, &file, state);
}

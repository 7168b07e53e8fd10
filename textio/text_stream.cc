/*
 * Reads and writes text through TextStream buffers, each bound to a StreamDevice whose refill,
 * writeOut, push and close do the transfer; the handle devices use ReadFile and WriteFile, and
 * disk files are opened by name. A stream is bound first, then opened or bound already open; reads
 * refill once the buffer is used up, and writes fill it and write out when it is full. Failures
 * are kept in the shared pendingIoCode, and the public operations do nothing while it is nonzero.
 * BindStandardStreams binds the five standard streams to the process's standard handles at
 * start-up.
 */
#include "textio/text_stream.h"

#include <charconv>
#include <cstring>

using platform::Handle;

// Zero until a failure; from then on every public read, write, open, flush and close returns at
// once until it is set back to zero.
std::uint16_t pendingIoCode;

TextStream ConsoleInput;
TextStream ConsoleOutput;
TextStream DiagnosticOutput;
TextStream StandardOutput;
TextStream StandardError;

// Set by BindStandardStreams; CloseStream compares against them to leave standard handles open,
// and an empty name opens standard input.
Handle standardInputHandle;
Handle standardOutputHandle;
Handle standardErrorHandle;

namespace {

constexpr std::uint16_t codeNeverBound = 102;
constexpr std::uint16_t codeNotOpen = 103;
constexpr std::uint16_t codeNotOpenForReading = 104;
constexpr std::uint16_t codeNotOpenForWriting = 105;

bool IsStandardHandle(Handle handle) {
  return handle == standardInputHandle || handle == standardOutputHandle ||
         handle == standardErrorHandle;
}

void SetPendingFromLastError() {
  pendingIoCode = MapWindowsError(platform::GetLastError());
}

// ---------------------------------------------------------------------------
// Devices over handles
// ---------------------------------------------------------------------------

// One ReadFile of up to a buffer's worth. A broken pipe is the end of the
// data, not a failure.
void RefillFromHandle(TextStream& stream) {
  std::uint32_t received = 0;
  if (!platform::ReadFile(stream.handle, stream.buffer, streamBufferSize,
                          &received)) {
    // The failed read leaves received at 0, so the buffer reads empty and callers see the end of
    // the data.
    std::uint32_t error = platform::GetLastError();
    if (error != platform::ERROR_BROKEN_PIPE) {
      pendingIoCode = MapWindowsError(error);
    }
    received = 0;
  }
  stream.bufIndex = 0;
  stream.bufCount = received;
}

void WriteOutToHandle(TextStream& stream) {
  // An empty buffer makes no WriteFile call.
  if (stream.bufIndex == 0) return;
  std::uint32_t written = 0;
  bool ok = platform::WriteFile(stream.handle, stream.buffer, stream.bufIndex,
                                &written);
  if (!ok) SetPendingFromLastError();
  // A failed or partial write ends as shortWriteCode, and the buffered bytes are dropped either
  // way, since bufIndex goes back to 0.
  if (!ok || written != stream.bufIndex) pendingIoCode = shortWriteCode;
  stream.bufIndex = 0;
}

// A name that opened a character device (a console, a terminal) leaves
// it open.
void CloseFile(TextStream& stream) {
  if (platform::GetFileType(stream.handle) != platform::FILE_TYPE_CHAR) {
    platform::CloseHandle(stream.handle);
  }
  stream.handle = platform::INVALID_HANDLE_VALUE;
}

// ---------------------------------------------------------------------------
// Shared preparations
// ---------------------------------------------------------------------------

// The start of ReadChar, ReadString and SkipLine. False when the operation
// ends here.
bool PrepareRead(TextStream& stream) {
  if (pendingIoCode != 0) return false;
  if (stream.state == StreamState::writing) {
    pendingIoCode = codeNotOpenForReading;
    return false;
  }
  if (stream.state != StreamState::reading) {
    pendingIoCode = codeNotOpen;
    return false;
  }
  // A refill that brings nothing leaves bufIndex equal to bufCount, which the callers take as the
  // end of the data.
  if (stream.bufIndex >= stream.bufCount) stream.device->refill(stream);
  return true;
}

bool PrepareWrite(TextStream& stream) {
  if (pendingIoCode != 0) return false;
  if (stream.state == StreamState::reading) {
    pendingIoCode = codeNotOpenForWriting;
    return false;
  }
  if (stream.state != StreamState::writing) {
    pendingIoCode = codeNotOpen;
    return false;
  }
  return true;
}

// Puts bytes into a write stream, writing out each time the buffer fills.
void PutBytes(TextStream& stream, const std::uint8_t* bytes,
              std::uint32_t count) {
  // Each pass fills the buffer and writes it out, expecting writeOut to leave bufIndex at 0. With
  // room for 4 and 10 bytes to put, 4 go out with the full buffer and, in a buffer larger than 6,
  // the other 6 start the next.
  while (count > streamBufferSize - stream.bufIndex) {
    std::uint32_t room = streamBufferSize - stream.bufIndex;
    std::memcpy(stream.buffer + stream.bufIndex, bytes, room);
    stream.bufIndex = streamBufferSize;
    bytes += room;
    count -= room;
    stream.device->writeOut(stream);
  }
  std::memcpy(stream.buffer + stream.bufIndex, bytes, count);
  stream.bufIndex += count;
}

void PutSpaces(TextStream& stream, std::int32_t count) {
  static const std::uint8_t spaces[32] = {
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // Zero or a negative count puts nothing; 70 goes as 32, 32 and 6.
  while (count > 0) {
    std::uint32_t piece = count < 32 ? static_cast<std::uint32_t>(count) : 32;
    PutBytes(stream, spaces, piece);
    count -= static_cast<std::int32_t>(piece);
  }
}

void PutText(TextStream& stream, std::string_view text, std::int32_t width) {
  // Right-aligns: width 5 and "42" give three spaces then 42. A width at or below the length adds
  // nothing; the text is never cut.
  if (width > static_cast<std::int32_t>(text.size())) {
    PutSpaces(stream, width - static_cast<std::int32_t>(text.size()));
  }
  PutBytes(stream, reinterpret_cast<const std::uint8_t*>(text.data()),
           static_cast<std::uint32_t>(text.size()));
}

}  // namespace

const StreamDevice diskFileDevice{RefillFromHandle, WriteOutToHandle,
                                  PushNothing, CloseFile};
// Never closed: their handles are standard handles, which CloseStream
// leaves open.
const StreamDevice standardHandleDevice{RefillFromHandle, WriteOutToHandle,
                                        PushNothing, CloseNothing};
// Its push is a write-out, so WriteLine sends each line to a console or terminal at once; the
// other devices keep bytes until the buffer fills, a flush or a close.
const StreamDevice characterHandleDevice{RefillFromHandle, WriteOutToHandle,
                                         WriteOutToHandle, CloseNothing};

void RefillNothing(TextStream& stream) {
  stream.bufIndex = 0;
  stream.bufCount = 0;
}

void WriteOutNothing(TextStream& stream) { stream.bufIndex = 0; }
void PushNothing(TextStream&) {}
void CloseNothing(TextStream&) {}

// ---------------------------------------------------------------------------
// Binding and opening
// ---------------------------------------------------------------------------

void BindStream(TextStream& stream, const ShortText& fileName) {
  // Zeroing leaves the buffer empty; a closed stream must be opened before it is read.
  std::memset(&stream, 0, sizeof stream);
  stream.state = StreamState::closed;
  stream.handle = platform::INVALID_HANDLE_VALUE;
  stream.device = &diskFileDevice;
  stream.newline[0] = '\r';
  stream.newline[1] = '\n';
  stream.name = fileName;
}

void BindDeviceStream(TextStream& stream, const StreamDevice& device,
                      platform::Handle handle, StreamState state) {
  // Starts from an unnamed disk-file binding, then sets device, handle and state, so the stream is
  // open with no open call to fail.
  BindStream(stream, ShortText{});
  stream.device = &device;
  stream.handle = handle;
  stream.state = state;
}

void OpenForReading(TextStream& stream) {
  if (pendingIoCode != 0) return;
  // An open stream is closed first, writing out what it holds, so reopening a named file starts
  // again at its first byte.
  if (stream.state == StreamState::reading ||
      stream.state == StreamState::writing) {
    CloseStream(stream);
  } else if (stream.state == StreamState::unbound) {
    pendingIoCode = codeNeverBound;
    return;
  }
  stream.state = StreamState::reading;
  stream.bufIndex = 0;
  stream.bufCount = 0;

  // The stored name itself changes, so the backslashes stay for later opens.
  for (std::uint32_t i = 0; i < stream.name.length; ++i) {
    if (stream.name.bytes[i] == '/') stream.name.bytes[i] = '\\';
  }

  if (stream.name.Empty()) {
    stream.handle = standardInputHandle;
    return;
  }
  // CreateFileA takes a NUL-terminated name, hence one byte past the longest ShortText.
  char path[ShortText::capacity + 1];
  std::memcpy(path, stream.name.bytes, stream.name.length);
  path[stream.name.length] = 0;
  platform::SecurityAttributes security{12, nullptr, true};
  // Share mode 0 shares the file with no other open while the stream holds it; OPEN_EXISTING makes
  // a missing file fail instead of being created.
  stream.handle = platform::CreateFileA(
      path, platform::GENERIC_READ, 0, &security, platform::OPEN_EXISTING,
      platform::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (stream.handle == platform::INVALID_HANDLE_VALUE) {
    SetPendingFromLastError();
    stream.state = StreamState::closed;
  }
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

bool AtEnd(TextStream& stream) {
  // Reports the end without taking a byte: the end-of-data byte, when next, stays in the buffer.
  if (pendingIoCode != 0) return true;
  if (stream.state == StreamState::writing) {
    pendingIoCode = codeNotOpenForReading;
    return true;
  }
  if (stream.state != StreamState::reading) {
    pendingIoCode = codeNotOpen;
    return true;
  }
  if (stream.bufIndex >= stream.bufCount) stream.device->refill(stream);
  if (stream.bufIndex >= stream.bufCount) return true;
  return stream.buffer[stream.bufIndex] == endOfDataByte;
}

std::uint8_t ReadChar(TextStream& stream) {
  // Returns 0 when the read cannot run, endOfDataByte once a refill brings nothing; only
  // pendingIoCode tells a failure from a 0 byte.
  if (!PrepareRead(stream)) return 0;
  if (stream.bufIndex < stream.bufCount) {
    return stream.buffer[stream.bufIndex++];
  }
  return endOfDataByte;
}

namespace {

// The index of the first byte of bytes[0, limit) that ends a string (LF,
// CR or the end-of-data byte), or limit: the C library's memchr looks for
// each in turn, each time only before the first end found so far.
std::uint32_t StringEnd(const std::uint8_t* bytes, std::uint32_t limit) {
  std::uint32_t end = limit;
  // For a, b, CR, c, LF with limit 5: LF at 4 makes end 4, CR at 2 makes it 2, and no end-of-data
  // byte before 2 leaves 2.
  for (std::uint8_t stop : {std::uint8_t{10}, std::uint8_t{13}, endOfDataByte}) {
    const void* found = std::memchr(bytes, stop, end);
    if (found != nullptr) {
      end = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(found) - bytes);
    }
  }
  return end;
}

}  // namespace

ShortText ReadString(TextStream& stream, std::uint32_t max) {
  ShortText result;  // only its first `length` bytes are ever read
  result.length = 0;
  if (!PrepareRead(stream)) return result;
  // The ending byte is never taken, so it stays for SkipLine or the next read.
  if (max > ShortText::capacity) max = ShortText::capacity;
  std::uint32_t count = 0;
  while (count < max) {
    if (stream.bufIndex >= stream.bufCount) {
      stream.device->refill(stream);
      if (stream.bufIndex >= stream.bufCount) break;
    }
    std::uint32_t start = stream.bufIndex;
    // With max 3 over hello CR LF, 3 bytes scan without a stop and the loop ends, leaving lo CR
    // LF; a longer line is read in pieces.
    std::uint32_t limit = stream.bufCount - start;
    if (limit > max - count) limit = max - count;
    std::uint32_t scanned = StringEnd(stream.buffer + start, limit);
    bool stopped = scanned < limit;
    std::memcpy(result.bytes + count, stream.buffer + start, scanned);
    count += scanned;
    stream.bufIndex += scanned;
    if (stopped) break;
  }
  result.length = static_cast<std::uint8_t>(count);
  return result;
}

void SkipLine(TextStream& stream) {
  if (!PrepareRead(stream)) return;
  // At the end of the data or before an end-of-data byte nothing is skipped, so AtEnd still sees
  // it.
  if (stream.bufIndex >= stream.bufCount) return;
  if (stream.buffer[stream.bufIndex] == endOfDataByte) return;
  for (;;) {
    std::uint8_t b = stream.buffer[stream.bufIndex++];
    if (b == '\n') return;
    // Refilling before looking past a CR makes a CR LF split across two refills count as one line
    // end.
    if (stream.bufIndex >= stream.bufCount) {
      stream.device->refill(stream);
      if (stream.bufIndex >= stream.bufCount) return;
    }
    if (stream.buffer[stream.bufIndex] == endOfDataByte) return;
    // A lone CR ends the line and leaves the next byte in place.
    if (b == '\r') {
      if (stream.buffer[stream.bufIndex] == '\n') ++stream.bufIndex;
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

void WriteText(TextStream& stream, const ShortText& text, std::int32_t width) {
  if (!PrepareWrite(stream)) return;
  PutText(stream, text.View(), width);
}

void WriteNumber(TextStream& stream, std::uint32_t value, std::int32_t width) {
  if (pendingIoCode != 0) return;
  char digits[10];
  // Ten chars hold the longest 32-bit value, 4294967295.
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  if (!PrepareWrite(stream)) return;
  PutText(stream, std::string_view(digits, static_cast<std::size_t>(end - digits)),
          width);
}

void WriteLine(TextStream& stream) {
  if (!PrepareWrite(stream)) return;
  // The stream's newline, CR LF from BindStream, then a push, which on a character device writes
  // the line out.
  PutBytes(stream, stream.newline, 2);
  PushStream(stream);
}

// A stream never bound has no device yet; its push does nothing, as a disk
// file's.
void PushStream(TextStream& stream) {
  if (stream.device != nullptr) stream.device->push(stream);
}

void FlushStream(TextStream& stream) {
  if (pendingIoCode != 0) return;
  switch (stream.state) {
    case StreamState::writing:
      stream.device->writeOut(stream);
      break;
    case StreamState::reading:
      pendingIoCode = codeNotOpenForWriting;
      break;
    case StreamState::closed:
    case StreamState::unbound:
      pendingIoCode = codeNotOpen;
      break;
  }
}

void CloseStream(TextStream& stream) {
  if (pendingIoCode != 0) return;
  if (stream.state != StreamState::reading &&
      stream.state != StreamState::writing) {
    pendingIoCode = codeNotOpen;
    return;
  }
  // Buffered bytes go out before the close; a standard handle skips the device's close and stays
  // open for the other streams bound to it.
  if (stream.state == StreamState::writing) stream.device->writeOut(stream);
  if (!IsStandardHandle(stream.handle)) stream.device->close(stream);
  stream.state = StreamState::closed;
  stream.bufIndex = 0;
  stream.bufCount = 0;
}

// ---------------------------------------------------------------------------
// Codes
// ---------------------------------------------------------------------------

// The device errors, ERROR_WRITE_PROTECT (19) to ERROR_GEN_FAILURE (31),
// become 150 to 162; the refusals of a file in use or in the way become
// access denied; every other code passes as its low 16 bits.
std::uint16_t MapWindowsError(std::uint32_t windowsCode) {
  using namespace platform;
  if (windowsCode >= ERROR_WRITE_PROTECT && windowsCode <= ERROR_GEN_FAILURE) {
    // 21, two past ERROR_WRITE_PROTECT, gives 152.
    return static_cast<std::uint16_t>(windowsCode - ERROR_WRITE_PROTECT + 150);
  }
  if (windowsCode == ERROR_SHARING_VIOLATION ||
      windowsCode == ERROR_DIR_NOT_EMPTY || windowsCode == ERROR_ALREADY_EXISTS) {
    return ERROR_ACCESS_DENIED;
  }
  // Only the low bits pass: 0x10005 gives 5.
  return static_cast<std::uint16_t>(windowsCode & 0xFFFF);
}

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

namespace {

void BindStandard(TextStream& stream, Handle handle, StreamState state) {
  BindDeviceStream(stream, standardHandleDevice, handle, state);
  // Only written standard streams on a character device get the pushing device; pipes and files
  // keep buffering.
  if (state == StreamState::writing &&
      platform::GetFileType(handle) == platform::FILE_TYPE_CHAR) {
    stream.device = &characterHandleDevice;
  }
}

}  // namespace

void BindStandardStreams() {
  // The handles come first, since BindStandard reads their file types.
  standardInputHandle = platform::GetStdHandle(platform::STD_INPUT_HANDLE);
  standardOutputHandle = platform::GetStdHandle(platform::STD_OUTPUT_HANDLE);
  standardErrorHandle = platform::GetStdHandle(platform::STD_ERROR_HANDLE);

  BindStandard(ConsoleInput, standardInputHandle, StreamState::reading);
  BindStandard(ConsoleOutput, standardOutputHandle, StreamState::writing);
  BindStandard(DiagnosticOutput, standardErrorHandle, StreamState::writing);
  // StandardOutput and ConsoleOutput share a handle with separate buffers, so their bytes reach it
  // in the order each is written out.
  BindStandard(StandardOutput, standardOutputHandle, StreamState::writing);
  BindStandard(StandardError, standardErrorHandle, StreamState::writing);
}

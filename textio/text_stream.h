// Buffered text streams over devices: disk files, standard handles, the
// console window writer (textio/window_writer.h), the line editor
// (textio/line_editor.h) and bytes in memory (textio/memory_stream.h).
//
// A failed operation leaves a code in pendingIoCode; while a code is pending
// every operation but BindStream and PushStream does nothing. This layer
// only records the code: callers run CheckIo (runtime/run.h) right after
// each operation, which ends the run when a code is pending. Codes: a
// mapped Windows error code, or one of our own:
//   101 a write-out wrote fewer bytes than the stream held
//   102 OpenForReading on a stream that was never bound
//   103 an operation on a closed or never bound stream
//   104 a read on a stream open for writing
//   105 a write on a stream open for reading
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "textio/bounded_text.h"

enum class StreamState : std::uint8_t {
  unbound = 0,  // never bound: all fields zero
  closed,
  reading,
  writing,
};

constexpr std::uint32_t streamBufferSize = 256;
constexpr std::uint8_t endOfDataByte = 26;  // Ctrl-Z
constexpr std::uint16_t shortWriteCode = 101;

struct TextStream;

// What a device does for the stream operations, chosen when a stream is
// bound. Each routine works on the stream it is given:
//   refill    the read buffer is empty: new data into `buffer`, bufIndex 0,
//             bufCount the bytes received (0: the end of the data)
//   writeOut  the held bytes, buffer[0, bufIndex), to the device; bufIndex 0
//             afterwards, also when it fails
//   push      the step PushStream and WriteLine run
//   close     CloseStream's, for a stream whose handle is not a standard one
// A failure sets pendingIoCode. Every routine is there, even where the
// device has nothing to do, so the streams call them without a test.
struct StreamDevice {
  void (*refill)(TextStream& stream);
  void (*writeOut)(TextStream& stream);
  void (*push)(TextStream& stream);
  void (*close)(TextStream& stream);
};

struct TextStream {
  StreamState state;
  ShortText name;
  // Null only while never bound.
  const StreamDevice* device;
  // The open file or standard handle; for a memory stream its MemoryFile.
  platform::Handle handle;
  std::uint8_t buffer[streamBufferSize];
  std::uint32_t bufIndex;  // reading: next byte; writing: bytes held
  std::uint32_t bufCount;  // reading: valid bytes in buffer
  std::uint8_t newline[2];
};

// The devices over handles. A standard-handle stream is pushed only when
// its handle was a character device when it was bound: that is a device
// of its own.
extern const StreamDevice diskFileDevice;
extern const StreamDevice standardHandleDevice;
extern const StreamDevice characterHandleDevice;

// For the devices' routines that have nothing to do.
void RefillNothing(TextStream& stream);
void WriteOutNothing(TextStream& stream);
void PushNothing(TextStream& stream);
void CloseNothing(TextStream& stream);

extern std::uint16_t pendingIoCode;

// The five process-wide streams.
extern TextStream ConsoleInput;
extern TextStream ConsoleOutput;
extern TextStream DiagnosticOutput;
extern TextStream StandardOutput;
extern TextStream StandardError;

// The standard handles as BindStandardStreams found them.
extern platform::Handle standardInputHandle;
extern platform::Handle standardOutputHandle;
extern platform::Handle standardErrorHandle;

// ---------------------------------------------------------------------------
// Stream operations
// ---------------------------------------------------------------------------

void BindStream(TextStream& stream, const ShortText& fileName);
// A stream with no name over `device` and `handle`, already open in `state`
// (the console's, the standard handles', a memory file's).
void BindDeviceStream(TextStream& stream, const StreamDevice& device,
                      platform::Handle handle, StreamState state);
void OpenForReading(TextStream& stream);
bool AtEnd(TextStream& stream);
std::uint8_t ReadChar(TextStream& stream);
ShortText ReadString(TextStream& stream, std::uint32_t max);
void SkipLine(TextStream& stream);
void WriteText(TextStream& stream, const ShortText& text, std::int32_t width);
void WriteNumber(TextStream& stream, std::uint32_t value, std::int32_t width);
void WriteLine(TextStream& stream);
void PushStream(TextStream& stream);
void FlushStream(TextStream& stream);
void CloseStream(TextStream& stream);

// The pendingIoCode for a Windows error code from GetLastError.
std::uint16_t MapWindowsError(std::uint32_t windowsCode);

// Start-up: remembers the standard handles and binds the five streams.
void BindStandardStreams();

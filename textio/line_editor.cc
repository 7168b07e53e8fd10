#include "textio/line_editor.h"

#include "textio/key_reader.h"
#include "textio/window_writer.h"

EditInputMode editInputMode;

const StreamDevice consoleInputDevice{EditLine, WriteOutNothing, PushNothing,
                                      CloseNothing};

namespace {

// A line holds at most this many typed bytes; with its CR LF it fills the
// stream's buffer.
constexpr std::uint32_t maxLineBytes = streamBufferSize - 2;

// Extended codes the editor acts on: the keys' scan codes, with no
// modifier that moves them (see ExtendedKeyCode).
constexpr std::uint8_t extendedKeypadEnter = platform::scanEnter;
constexpr std::uint8_t extendedKeypadDivide = platform::scanKeypadDivide;
constexpr std::uint8_t extendedHome = platform::scanHome;
constexpr std::uint8_t extendedLeft = platform::scanLeft;
constexpr std::uint8_t extendedRight = platform::scanRight;
constexpr std::uint8_t extendedEnd = platform::scanEnd;

// Control bytes the editor acts on that have no character literal of their
// own; Esc is escapeByte, Ctrl-Z endOfDataByte.
constexpr std::uint8_t ctrlS = '\x13';
constexpr std::uint8_t ctrlY = '\x19';

// ---------------------------------------------------------------------------
// Editing keys
// ---------------------------------------------------------------------------

// Takes back the last byte of the line, only when the edit position is at
// its end.
void Erase(TextStream& stream) {
  if (stream.bufIndex > 0 && stream.bufIndex == stream.bufCount) {
    PutByte('\b');
    PutByte(' ');
    PutByte('\b');
    --stream.bufIndex;
    --stream.bufCount;
  }
}

void EchoToEnd(TextStream& stream) {
  while (stream.bufIndex < stream.bufCount) {
    PutByte(stream.buffer[stream.bufIndex]);
    ++stream.bufIndex;
  }
}

// Writes over the byte at the edit position; nothing is ever inserted.
void Type(TextStream& stream, std::uint8_t byte) {
  if (stream.bufIndex >= maxLineBytes) return;
  stream.buffer[stream.bufIndex] = byte;
  ++stream.bufIndex;
  PutByte(byte);
}

void EndLine(TextStream& stream) {
  PutByte('\r');
  PutByte('\n');
  stream.buffer[stream.bufCount] = '\r';
  stream.buffer[stream.bufCount + 1] = '\n';
  stream.bufCount += 2;
}

// Acts on one key. True when it completed the line.
bool ActOnKey(TextStream& stream, std::uint8_t key, bool extended) {
  if (extended) {
    switch (key) {
      case extendedKeypadEnter:
        EndLine(stream);
        return true;
      case extendedKeypadDivide:
        Type(stream, '/');
        break;
      case extendedHome:
        while (stream.bufIndex > 0) {
          --stream.bufIndex;
          PutByte('\b');
        }
        break;
      case extendedLeft:
        if (stream.bufIndex > 0) {
          --stream.bufIndex;
          PutByte('\b');
        }
        break;
      case extendedRight:
        if (stream.bufIndex < stream.bufCount) {
          PutByte(stream.buffer[stream.bufIndex]);
          ++stream.bufIndex;
        }
        break;
      case extendedEnd:
        EchoToEnd(stream);
        break;
      default:
        break;
    }
    return false;
  }
  switch (key) {
    case '\r':
      EndLine(stream);
      return true;
    case '\b':  // Backspace
    case ctrlS:
      Erase(stream);
      break;
    case escapeByte:
    case ctrlY:
      EchoToEnd(stream);
      while (stream.bufCount > 0) Erase(stream);
      break;
    case endOfDataByte:
      break;
    default:
      Type(stream, key);
      break;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Standard input that is no console
// ---------------------------------------------------------------------------

// The next line of the handle's bytes, without echo, in the form a typed
// line takes: at most maxLineBytes bytes, then CR LF. LF or CR LF ends a
// line; the bytes of a longer line beyond the limit are dropped with it;
// the last line may lack its end. Bytes are read one at a time, so nothing
// past the line's end is taken from the handle: the rest stays for the next
// line, or for a child process that shares the input. At the end of the
// input, or when a read fails, the refill brings nothing.
void ReadLineFromBytes(TextStream& stream) {
  std::uint32_t count = 0;
  bool readAny = false;
  bool lastKeptIsCr = false;  // the byte just read was a CR and was kept
  for (;;) {
    std::uint8_t byte = 0;
    std::uint32_t received = 0;
    if (!platform::ReadFile(stream.handle, &byte, 1, &received) ||
        received == 0) {
      break;
    }
    readAny = true;
    if (byte == '\n') {
      if (lastKeptIsCr) --count;
      break;
    }
    lastKeptIsCr = false;
    if (count < maxLineBytes) {
      stream.buffer[count++] = byte;
      lastKeptIsCr = byte == '\r';
    }
  }
  stream.bufIndex = 0;
  stream.bufCount = 0;
  if (!readAny) return;
  stream.buffer[count] = '\r';
  stream.buffer[count + 1] = '\n';
  stream.bufCount = count + 2;
}

}  // namespace
// ---------------------------------------------------------------------------
// The console input's mode
// ---------------------------------------------------------------------------

namespace {

// A console control event (Ctrl+C, the console closed) that ends the
// process during an edit: the mode goes back first. Passed on, so that
// the process still ends.
bool RestoreInputModeAtEnd(std::uint32_t) {
  const EditInputMode& mode = editInputMode;
  if (mode.changed) platform::SetConsoleMode(mode.console, mode.found);
  return false;
}

// The mode the editor needs, from the one found:
// - no virtual-terminal input, which a parent may have left on: with it an
//   arrow key comes as Esc, "[", "D", and Esc empties the line;
// - processed input, whatever was found: the editor has no use for Ctrl+C
//   as a key (it would type byte 3 into the line), and with processed
//   input it is the console control event that ends the run, the way out
//   of a prompt that a user expects. Nothing else in the mode changes what
//   ReadConsoleInputW delivers, so the rest stays as found.
std::uint32_t EditingMode(std::uint32_t found) {
  return (found & ~platform::ENABLE_VIRTUAL_TERMINAL_INPUT) |
         platform::ENABLE_PROCESSED_INPUT;
}

void EnterEditingMode(platform::Handle console) {
  EditInputMode& mode = editInputMode;
  std::uint32_t found = 0;
  if (mode.changed || !platform::GetConsoleMode(console, &found) ||
      EditingMode(found) == found) {
    return;
  }
  mode.console = console;
  mode.found = found;
  mode.changed = true;
  platform::SetConsoleCtrlHandler(RestoreInputModeAtEnd, true);
  if (!platform::SetConsoleMode(console, EditingMode(found))) {
    RestoreConsoleInputMode();
  }
}

}  // namespace

void RestoreConsoleInputMode() {
  EditInputMode& mode = editInputMode;
  if (!mode.changed) return;
  platform::SetConsoleMode(mode.console, mode.found);
  mode.changed = false;
  platform::SetConsoleCtrlHandler(RestoreInputModeAtEnd, false);
}

// ---------------------------------------------------------------------------
// Line editor
// ---------------------------------------------------------------------------

// Whatever was written shows before the edit waits for its first key, and
// the echo of each key before it waits for the next, the console cursor at
// the edit position. The console input has the editor's mode from the
// first wait to the end of the line, and the mode found again after.
void EditLine(TextStream& stream) {
  ShowConsoleOutput();
  std::uint32_t events = 0;
  if (!platform::GetNumberOfConsoleInputEvents(stream.handle, &events)) {
    ReadLineFromBytes(stream);
    return;
  }
  keyReader.consoleInputLost = false;
  EnterEditingMode(stream.handle);

  stream.bufIndex = 0;
  stream.bufCount = 0;
  for (;;) {
    if (stream.bufIndex > stream.bufCount) stream.bufCount = stream.bufIndex;
    ShowConsoleOutput();
    std::uint8_t key = NextKey();
    bool extended = key == 0;
    if (extended) key = NextKey();
    if (keyReader.consoleInputLost) {
      stream.bufCount = 0;
      break;
    }
    if (ActOnKey(stream, key, extended)) break;
  }
  RestoreConsoleInputMode();
  stream.bufIndex = 0;
  ShowConsoleOutput();
}


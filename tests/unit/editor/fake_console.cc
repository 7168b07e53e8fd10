/*
 * Backs the platform's console, file and text calls with one fake::Console held in memory, and
 * queues the key events a test types. Output calls accept only the standard output handle and
 * input calls only the input handle; any other handle fails and leaves ERROR_INVALID_HANDLE in
 * lastError, which GetLastError reports. Calls that put characters on screen run the
 * beforeCharacters hook and then forward to the model. Input loss is driven by countsBeforeLoss:
 * each successful event count lowers it when positive, and at zero, counts, reads and waits act as
 * if the terminal had gone away.
 */
#include "tests/unit/editor/fake_console.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace fake {

// The one console every fake call reads and changes; Reset replaces it whole between tests.
Console console;

namespace {

// Distinct made-up values that are only ever compared, never used as pointers.
platform::Handle const inputHandle = reinterpret_cast<platform::Handle>(0x10);
platform::Handle const outputHandle = reinterpret_cast<platform::Handle>(0x14);
platform::Handle const errorHandle = reinterpret_cast<platform::Handle>(0x18);

}  // namespace

// A US keyboard's layout: the scan codes of these character keys are
// numbers, a row's keys one after the other.
std::uint16_t ScanOf(char c) {
  // Trace: 'e' is at index 2 of the second row, whose keys start at scan 16, so its scan is 18;
  // 'A' is lowered to 'a', giving 30.
  static const char* const rows[] = {"1234567890", "qwertyuiop", "asdfghjkl",
                                     "zxcvbnm"};
  static const int firstScan[] = {2, 16, 30, 44};
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int r = 0; r < 4; ++r) {
    const char* at = std::strchr(rows[r], lower);
    // strchr also finds a string's terminating null, so without this test a '\0' would match at
    // the end of the first row and get scan 12.
    if (lower != 0 && at != nullptr) {
      return static_cast<std::uint16_t>(firstScan[r] + (at - rows[r]));
    }
  }
  if (c == ' ') return 57;
  if (c == ',') return 51;
  if (c == '.') return 52;
  // Any other character has no scan code here and gets 0.
  return 0;
}

// This also clears laterEvents, the wait records, the handlers and both hooks, since they live in
// Console and not in the model.
void Reset(int columns, int rows) { console = Console(columns, rows); }

void Reset(const support::ConsoleModel& start) {
  // Copies the model's buffer, window, cursor and page; the call counts and dropped rows are then
  // cleared so a test sees only what its own code does.
  console = Console(start);
  console.calls.clear();
  console.scrolledOff.clear();
}

std::string Row(int row) { return console.RowText(row); }

// Goes straight onto the queue that reads take from, not onto laterEvents, which waits deliver.
void QueueRaw(const platform::InputRecord& record) {
  console.events.push_back(record);
}

void Press(std::uint16_t virtualKey, std::uint16_t scan,
           char16_t character, std::uint32_t state) {
  // Both records carry the same key, scan, character and state; only the down flag differs.
  QueueRaw(support::KeyInputRecord(true, virtualKey, scan, character, state));
  QueueRaw(support::KeyInputRecord(false, virtualKey, scan, character, state));
}

void Type(const std::string& text) {
  for (char c : text) {
    // A letter's, a digit's and the space's virtual key is the (capital)
    // character.
    auto virtualKey = static_cast<std::uint16_t>(
        c == ',' ? platform::VK_OEM_COMMA
        : c == '.' ? platform::VK_OEM_PERIOD
                   : std::toupper(static_cast<unsigned char>(c)));
    // Shift is reported only for capital letters, so 'a' and 'A' share virtual key 'A'.
    std::uint32_t state =
        std::isupper(static_cast<unsigned char>(c)) ? platform::SHIFT_PRESSED : 0;
    // A character ScanOf does not know still goes through, with scan code 0.
    Press(virtualKey, ScanOf(c), static_cast<char16_t>(c), state);
  }
}

// The state defaults to 0, so Enter carries no modifier.
void Enter() { Press(platform::VK_RETURN, platform::scanEnter, '\r'); }

void AltCode(const std::string& keypadDigits) {
  // Every record up to the Alt release carries LEFT_ALT_PRESSED.
  constexpr std::uint32_t alt = platform::LEFT_ALT_PRESSED;
  QueueRaw(support::KeyInputRecord(true, platform::VK_MENU, platform::scanAlt,
                                   0, alt));
  for (char digit : keypadDigits) {
    // keypadDigits must hold only '0' to '9': d indexes scanKeypadDigit and is added to
    // VK_NUMPAD0.
    int d = digit - '0';
    // Num Lock on; Windows gives no character with Alt.
    Press(static_cast<std::uint16_t>(platform::VK_NUMPAD0 + d),
          platform::scanKeypadDigit[d], 0, alt);
  }
  // The release carries state 0, as Alt is no longer held.
  QueueRaw(support::KeyInputRecord(false, platform::VK_MENU,
                                   platform::scanAlt, 0, 0));
}

}  // namespace fake

// ---------------------------------------------------------------------------
// The platform calls, over the fake console
// ---------------------------------------------------------------------------

namespace platform {

using fake::console;

namespace {

// The console calls take the standard output handle only.
bool IsOutput(Handle handle) {
  // The caller then returns false, and GetLastError reports ERROR_INVALID_HANDLE.
  if (handle == fake::outputHandle) return true;
  console.lastError = ERROR_INVALID_HANDLE;
  return false;
}

void BeforeCharacters() {
  // The hook is optional; a test sets it to act just before output lands.
  if (console.beforeCharacters != nullptr) console.beforeCharacters();
}

}  // namespace

Handle GetStdHandle(std::uint32_t which) {
  if (which == STD_INPUT_HANDLE) return fake::inputHandle;
  if (which == STD_OUTPUT_HANDLE) return fake::outputHandle;
  // Any other request, the standard error handle among them, gets a handle that IsOutput rejects.
  return fake::errorHandle;
}

Handle CreateFileA(const char*, std::uint32_t, std::uint32_t,
                   SecurityAttributes*, std::uint32_t, std::uint32_t, Handle) {
  // Every open fails, so the runtime never reaches a file.
  console.lastError = ERROR_FILE_NOT_FOUND;
  return INVALID_HANDLE_VALUE;
}

// The standard input of these tests is the console: its bytes are never
// read as a file's, unless it has gone away, and then reads fail.
bool ReadFile(Handle, void*, std::uint32_t, std::uint32_t* bytesRead) {
  *bytesRead = 0;
  // A nonzero count means the input is still there, and reading it as a file is then a test
  // failure; either way the read fails with nothing read.
  if (console.countsBeforeLoss != 0) {
    ADD_FAILURE() << "the console input was read as a file";
  }
  console.lastError = ERROR_INVALID_HANDLE;
  return false;
}

bool WriteFile(Handle, const void*, std::uint32_t bytesToWrite,
               std::uint32_t* bytesWritten) {
  *bytesWritten = bytesToWrite;
  // The bytes are dropped but reported as all written.
  return true;
}

bool CloseHandle(Handle) { return true; }
std::uint32_t GetFileType(Handle) { return FILE_TYPE_CHAR; }
std::uint32_t GetLastError() { return console.lastError; }

bool GetConsoleScreenBufferInfo(Handle handle, ConsoleScreenBufferInfo* info) {
  // && stops at a rejected handle, so the model is never called for one.
  return IsOutput(handle) && console.GetConsoleScreenBufferInfo(info);
}

bool SetConsoleCursorPosition(Handle handle, Coord position) {
  return IsOutput(handle) && console.SetConsoleCursorPosition(position);
}

bool WriteConsoleOutputW(Handle handle, const WideCharInfo* buffer,
                         Coord bufferSize, Coord bufferCoord,
                         SmallRect* writeRegion) {
  if (!IsOutput(handle)) return false;
  // The hook runs after the handle check and before the model writes, so it sees the console as it
  // was.
  BeforeCharacters();
  return console.WriteConsoleOutputW(buffer, bufferSize, bufferCoord, writeRegion);
}

bool WriteConsoleW(Handle handle, const char16_t* buffer, std::uint32_t length,
                   std::uint32_t* written) {
  // A null count pointer is replaced by a local so the model always has somewhere to store it; the
  // count reads 0 if the handle is rejected.
  std::uint32_t scratch = 0;
  if (written == nullptr) written = &scratch;
  *written = 0;
  if (!IsOutput(handle)) return false;
  BeforeCharacters();
  return console.WriteConsoleW(buffer, length, written);
}

bool SetConsoleWindowInfo(Handle handle, bool absolute, const SmallRect* window) {
  return IsOutput(handle) && console.SetConsoleWindowInfo(absolute, window);
}

std::uint32_t GetConsoleOutputCP() { return console.GetConsoleOutputCP(); }
bool SetConsoleOutputCP(std::uint32_t codePage) {
  return console.SetConsoleOutputCP(codePage);
}
WindowHandle SetActiveWindow(WindowHandle) { return nullptr; }

bool SetConsoleCtrlHandler(HandlerRoutine handler, bool add) {
  // Counts every call, additions and removals alike, failing or not.
  ++console.calls["SetConsoleCtrlHandler"];
  std::vector<HandlerRoutine>& handlers = console.controlHandlers;
  if (add) {
    // A handler already present is appended again, so it can be registered twice.
    handlers.push_back(handler);
    return true;
  }
  // Searching newest first removes the latest registration of that handler; std::next(at).base()
  // is the forward iterator to the same element.
  for (auto at = handlers.rbegin(); at != handlers.rend(); ++at) {
    if (*at == handler) {
      handlers.erase(std::next(at).base());
      return true;
    }
  }
  console.lastError = ERROR_INVALID_PARAMETER;
  return false;
}

bool GetNumberOfConsoleInputEvents(Handle handle, std::uint32_t* count) {
  *count = 0;
  // Zero means the input has gone away: every count fails from then on.
  if (handle != fake::inputHandle || console.countsBeforeLoss == 0) {
    console.lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  // -1 is never lowered, so that input stays; with 2, two counts succeed and the third fails.
  if (console.countsBeforeLoss > 0) --console.countsBeforeLoss;
  return console.GetNumberOfConsoleInputEvents(count);
}

bool ReadConsoleInputW(Handle handle, InputRecord* records,
                       std::uint32_t length, std::uint32_t* read) {
  *read = 0;
  if (handle != fake::inputHandle) {
    console.lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  // A real read would block on an empty queue; here that fails the test, and the model is still
  // asked.
  if (console.events.empty()) ADD_FAILURE() << "ReadConsoleInputW would block";
  return console.ReadConsoleInputW(records, length, read);
}

// The input mode of the console input handle only.
bool GetConsoleMode(Handle handle, std::uint32_t* mode) {
  *mode = 0;
  // Only the console input handle has a mode here; both mode calls reject any other.
  if (handle != fake::inputHandle) {
    console.lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  return console.GetConsoleMode(mode);
}

bool SetConsoleMode(Handle handle, std::uint32_t mode) {
  if (handle != fake::inputHandle) {
    console.lastError = ERROR_INVALID_HANDLE;
    return false;
  }
  return console.SetConsoleMode(mode);
}

std::uint32_t GetACP() { return console.GetACP(); }

int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags,
                        const char* multiByte, int multiByteLength,
                        char16_t* wide, int wideLength) {
  return console.MultiByteToWideChar(codePage, flags, multiByte,
                                     multiByteLength, wide, wideLength);
}

int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags,
                        const char16_t* wide, int wideLength, char* multiByte,
                        int multiByteLength, const char* defaultChar,
                        bool* usedDefaultChar) {
  return console.WideCharToMultiByte(codePage, flags, wide, wideLength,
                                     multiByte, multiByteLength, defaultChar,
                                     usedDefaultChar);
}

int GetLocaleInfoEx(const char16_t* localeName, std::uint32_t lcType,
                    char16_t* data, int dataLength) {
  return console.GetLocaleInfoEx(localeName, lcType, data, dataLength);
}

// The input handle is signalled while an event is queued, or once the input
// has gone away (the next event count tells). No process runs here: any
// other handle is invalid.
std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
  // Any other handle fails the test, since no process or other object exists here.
  if (handle != fake::inputHandle) {
    ADD_FAILURE() << "a wait on a handle that is not the console input";
    console.lastError = ERROR_INVALID_HANDLE;
    return WAIT_FAILED;
  }
  // Recorded before any check, so even a wait after the input is lost appears in these lists.
  console.waitLengths.push_back(milliseconds);
  console.cursorsWhileWaiting.push_back(console.cursor);
  console.pagesWhileWaiting.push_back(console.outputPage);
  console.modesWhileWaiting.push_back(console.inputMode);
  // Runs before the checks below, so it can queue events or set countsBeforeLoss for this very
  // wait.
  if (console.whileWaiting != nullptr) console.whileWaiting();
  // Lost input reports signalled, sending the runtime to the event count, which then fails.
  if (console.countsBeforeLoss == 0) {
    // More than 10 waits after the loss means the runtime keeps waiting on input that is gone, so
    // the process is aborted.
    if (++console.waitsAfterLoss > 10) {
      // Nothing the console does can end this wait.
      std::fputs("the runtime waits on a console input that has gone away\n",
                 stderr);
      std::abort();
    }
    return WAIT_OBJECT_0;
  }
  if (console.InputSignalled()) return WAIT_OBJECT_0;
  // Otherwise one later event is moved onto the queue, as if typed during the wait.
  if (!console.laterEvents.empty()) {
    console.events.push_back(console.laterEvents.front());
    console.laterEvents.pop_front();
    return WAIT_OBJECT_0;
  }
  ADD_FAILURE() << "the runtime waits for a key the test never types";
  // Marks the input lost, so the next event count fails and the edit ends instead of waiting
  // forever.
  console.countsBeforeLoss = 0;
  return WAIT_OBJECT_0;
}

}  // namespace platform

// Console output: the console calls on the terminal behind the standard
// output.
//
// Each call changes the console's screen buffer as the Windows call changes
// a console's cells; the renderer shows the changes on the terminal at the
// next paint point (a key wait, a child process, a write to a standard
// handle, the end of the process) or a few milliseconds after them. When
// the standard output is no terminal there is no console: every call fails
// with ERROR_INVALID_HANDLE, as on Windows with the output redirected.
#include <algorithm>
#include <iterator>

#include "platform/platform.h"
#include "platform/posix/handles.h"
#include "platform/posix/vt/screen_buffer.h"
#include "platform/posix/terminal.h"

namespace platform {

using posix::ConsoleScreen;
using vt::ScreenBuffer;

namespace {

// A count the caller may not have asked for.
std::uint32_t* CountOrScratch(std::uint32_t* written) {
  static std::uint32_t scratch;
  return written != nullptr ? written : &scratch;
}

// The result of a call on the buffer: its error as the last error.
bool Finish(bool ok, std::uint32_t error) {
  if (!ok) posix::SetLastError(error);
  posix::ConsoleChanged();
  return ok;
}

}  // namespace

bool GetConsoleScreenBufferInfo(Handle console, ConsoleScreenBufferInfo* info) {
  ScreenBuffer* screen = ConsoleScreen(console);
  if (screen == nullptr) return false;
  if (info == nullptr) {
    posix::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  posix::LearnConsoleCursor();
  auto columns = static_cast<std::int16_t>(screen->columns);
  auto rows = static_cast<std::int16_t>(screen->rows);
  info->dwSize = Coord{columns, rows};
  info->dwCursorPosition = Coord{static_cast<std::int16_t>(screen->cursorColumn),
                                 static_cast<std::int16_t>(screen->cursorRow)};
  info->wAttributes = vt::defaultAttribute;
  info->srWindow = SmallRect{0, 0, static_cast<std::int16_t>(columns - 1),
                             static_cast<std::int16_t>(rows - 1)};
  info->dwMaximumWindowSize = Coord{columns, rows};
  posix::ConsoleChanged();
  return true;
}

bool SetConsoleCursorPosition(Handle console, Coord position) {
  ScreenBuffer* screen = ConsoleScreen(console);
  if (screen == nullptr) return false;
  std::uint32_t error = 0;
  return Finish(vt::SetCursor(*screen, position, &error), error);
}

bool WriteConsoleOutputW(Handle console, const WideCharInfo* buffer,
                         Coord bufferSize, Coord bufferCoord,
                         SmallRect* writeRegion) {
  ScreenBuffer* screen = ConsoleScreen(console);
  if (screen == nullptr) return false;
  if (buffer == nullptr || writeRegion == nullptr) {
    posix::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::uint32_t error = 0;
  return Finish(vt::WriteWideCellRectangle(*screen, buffer, bufferSize,
                                           bufferCoord, writeRegion, &error),
                error);
}

// The console's own output scrolls the whole buffer, the window, at a line
// feed on its bottom row; a call that may scroll is announced first, so
// that a long text is painted a screenful at a time.
bool WriteConsoleW(Handle console, const char16_t* buffer,
                   std::uint32_t length, std::uint32_t* written) {
  written = CountOrScratch(written);
  *written = 0;
  ScreenBuffer* screen = ConsoleScreen(console);
  if (screen == nullptr) return false;
  if (buffer == nullptr && length > 0) {
    posix::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  posix::LearnConsoleCursor();
  // Announced once a call: the rows the writer showed before its line
  // feeds are painted ahead together.
  posix::ConsoleAboutToScroll();
  bool ok = vt::WriteProcessedText(*screen, buffer, length, nullptr, written);
  return Finish(ok, 0);
}

// The window is the terminal's screen, the whole buffer: it neither moves
// nor shrinks.
bool SetConsoleWindowInfo(Handle console, bool absolute,
                          const SmallRect* window) {
  ScreenBuffer* screen = ConsoleScreen(console);
  if (screen == nullptr) return false;
  if (window == nullptr) {
    posix::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::uint32_t error = 0;
  return Finish(vt::SetWindow(*screen, absolute, *window, &error), error);
}

// The console shows every cell in the ANSI code page; the output code page
// is only remembered, so that a caller that switches and restores it finds
// it as it left it. Once the console has started, both calls are safe in
// a signal handler (a console control handler may restore the page).
namespace {
std::uint32_t outputCodePage = 437;
}  // namespace

std::uint32_t GetConsoleOutputCP() {
  if (!posix::ConsoleExists()) return 0;
  return outputCodePage;
}

bool SetConsoleOutputCP(std::uint32_t codePage) {
  if (!posix::ConsoleExists()) {
    posix::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The code pages a Windows console accepts for output.
  static const std::uint32_t known[] = {
      437,  737,  775,  850,  852,  855,  857,  858,   860,   861,   862,
      863,  864,  865,  866,  869,  874,  932,  936,   949,   950,   1250,
      1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 20127, 28591, 28592,
      28593, 28594, 28595, 28596, 28597, 28598, 28599, 28605, 65001};
  if (std::find(std::begin(known), std::end(known), codePage) !=
      std::end(known)) {
    outputCodePage = codePage;
    return true;
  }
  posix::SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// There are no windows to activate on a terminal.
WindowHandle SetActiveWindow(WindowHandle) { return nullptr; }

}  // namespace platform

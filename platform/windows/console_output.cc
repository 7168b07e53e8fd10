// Console output, and user32's SetActiveWindow: kernel32 and user32 as
// they are.
#include "platform/platform.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {
::COORD ToWindows(Coord c) { return ::COORD{c.X, c.Y}; }
::SMALL_RECT ToWindows(const SmallRect& r) {
  // The fields keep the system's order, Left, Top, Right, Bottom, so aggregate initialization maps
  // each field to its namesake.
  return ::SMALL_RECT{r.Left, r.Top, r.Right, r.Bottom};
}
}  // namespace

bool GetConsoleScreenBufferInfo(Handle console, ConsoleScreenBufferInfo* info) {
  ::CONSOLE_SCREEN_BUFFER_INFO theirs{};
  // The fields are copied even when the call fails. `theirs` starts zeroed, so a failure leaves
  // zeros in `info`.
  BOOL ok = ::GetConsoleScreenBufferInfo(console, &theirs);
  info->dwSize = {theirs.dwSize.X, theirs.dwSize.Y};
  info->dwCursorPosition = {theirs.dwCursorPosition.X,
                            theirs.dwCursorPosition.Y};
  info->wAttributes = theirs.wAttributes;
  info->srWindow = {theirs.srWindow.Left, theirs.srWindow.Top,
                    theirs.srWindow.Right, theirs.srWindow.Bottom};
  info->dwMaximumWindowSize = {theirs.dwMaximumWindowSize.X,
                               theirs.dwMaximumWindowSize.Y};
  return ok != FALSE;
}

bool SetConsoleCursorPosition(Handle console, Coord position) {
  return ::SetConsoleCursorPosition(console, ToWindows(position)) != FALSE;
}

bool WriteConsoleOutputW(Handle console, const WideCharInfo* buffer,
                         Coord bufferSize, Coord bufferCoord,
                         SmallRect* writeRegion) {
  // The cell count is width times height, and a side of zero or less gives no cells. For example,
  // an 80 by 25 buffer gives 2000 cells, and `buffer` must hold that many.
  std::size_t count = bufferSize.X > 0 && bufferSize.Y > 0
                          ? static_cast<std::size_t>(bufferSize.X) *
                                static_cast<std::size_t>(bufferSize.Y)
                          : 0;
  // Each cell is copied into the system's CHAR_INFO, because our WideCharInfo is a layout of our
  // own.
  std::vector<::CHAR_INFO> cells(count);
  for (std::size_t i = 0; i < count; ++i) {
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(buffer[i].UnicodeChar);
    cells[i].Attributes = buffer[i].Attributes;
  }
  ::SMALL_RECT region = ToWindows(*writeRegion);
  // `region` goes in as the target rectangle and comes back as the part actually written. It is
  // copied back to the caller even on failure.
  BOOL ok = ::WriteConsoleOutputW(console, cells.data(), ToWindows(bufferSize),
                                  ToWindows(bufferCoord), &region);
  *writeRegion = SmallRect{region.Left, region.Top, region.Right, region.Bottom};
  return ok != FALSE;
}

bool WriteConsoleW(Handle console, const char16_t* buffer,
                   std::uint32_t length, std::uint32_t* written) {
  DWORD count = 0;
  // The last argument is reserved and must be null. `written` may be null, and then the count is
  // dropped.
  BOOL ok = ::WriteConsoleW(console, reinterpret_cast<const WCHAR*>(buffer),
                            length, &count, nullptr);
  if (written != nullptr) *written = count;
  return ok != FALSE;
}

bool SetConsoleWindowInfo(Handle console, bool absolute,
                          const SmallRect* window) {
  ::SMALL_RECT rect{};
  // A null window stays null for the system, and no zeroed rectangle is passed in its place.
  if (window != nullptr) rect = ToWindows(*window);
  return ::SetConsoleWindowInfo(console, absolute ? TRUE : FALSE,
                                window != nullptr ? &rect : nullptr) != FALSE;
}

std::uint32_t GetConsoleOutputCP() { return ::GetConsoleOutputCP(); }
bool SetConsoleOutputCP(std::uint32_t codePage) {
  return ::SetConsoleOutputCP(codePage) != FALSE;
}

WindowHandle SetActiveWindow(WindowHandle window) {
  // Our handle is cast to HWND. The result is the previously active window.
  return ::SetActiveWindow(static_cast<HWND>(window));
}

}  // namespace platform

// Code pages: kernel32 as it is.
#include "platform/platform.h"

#include <windows.h>

namespace platform {

std::uint32_t GetACP() { return ::GetACP(); }

// Both strings pass through unchanged, since char16_t and WCHAR are both 16-bit units on Windows.
// The result is kernel32's count, and 0 on failure.
int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags,
                        const char* multiByte, int multiByteLength,
                        char16_t* wide, int wideLength) {
  return ::MultiByteToWideChar(codePage, flags, multiByte, multiByteLength,
                               reinterpret_cast<WCHAR*>(wide), wideLength);
}

int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags,
                        const char16_t* wide, int wideLength, char* multiByte,
                        int multiByteLength, const char* defaultChar,
                        bool* usedDefaultChar) {
  // The system is given a pointer only when the caller gave one, so a caller that asks nothing
  // hands it null. `used` stays FALSE if the call fails.
  BOOL used = FALSE;
  int count = ::WideCharToMultiByte(
      codePage, flags, reinterpret_cast<const WCHAR*>(wide), wideLength,
      multiByte, multiByteLength, defaultChar,
      usedDefaultChar != nullptr ? &used : nullptr);
  if (usedDefaultChar != nullptr) *usedDefaultChar = used != FALSE;
  return count;
}

// The locale name and buffer are reinterpreted as WCHAR, as in the conversions above.
int GetLocaleInfoEx(const char16_t* localeName, std::uint32_t lcType,
                    char16_t* data, int dataLength) {
  return ::GetLocaleInfoEx(reinterpret_cast<const WCHAR*>(localeName), lcType,
                           reinterpret_cast<WCHAR*>(data), dataLength);
}

}  // namespace platform

// Code pages: the POSIX console's ANSI code page is Windows-1252, the page
// the catalogue is written in; it is the one page converted here. Pure
// table look-ups, safe anywhere.
#include "platform/platform.h"
#include "platform/posix/handles.h"
#include "platform/windows_1252.h"

namespace platform {

namespace {

constexpr std::uint32_t ansiPage = 1252;

bool IsAnsiPage(std::uint32_t codePage) {
  return codePage == ansiPage || codePage == CP_ACP;
}

int Fail(std::uint32_t error) {
  posix::SetLastError(error);
  return 0;
}

// A length of -1 counts up to and with the terminating zero.
template <typename Unit>
int LengthOf(const Unit* text, int length) {
  if (length >= 0) return length;
  int count = 0;
  while (text[count] != 0) ++count;
  return count + 1;
}

}  // namespace

std::uint32_t GetACP() { return ansiPage; }

int MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags,
                        const char* multiByte, int multiByteLength,
                        char16_t* wide, int wideLength) {
  if (!IsAnsiPage(codePage) || multiByte == nullptr || multiByteLength == 0 ||
      wideLength < 0 || (wideLength > 0 && wide == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if ((flags & ~MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
  int count = LengthOf(multiByte, multiByteLength);
  if (wideLength == 0) return count;
  if (wideLength < count) return Fail(ERROR_INSUFFICIENT_BUFFER);
  for (int i = 0; i < count; ++i) {
    wide[i] = static_cast<char16_t>(
        CodePointOf1252(static_cast<std::uint8_t>(multiByte[i])));
  }
  return count;
}

int WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags,
                        const char16_t* wide, int wideLength, char* multiByte,
                        int multiByteLength, const char* defaultChar,
                        bool* usedDefaultChar) {
  if (!IsAnsiPage(codePage) || wide == nullptr || wideLength == 0 ||
      multiByteLength < 0 || (multiByteLength > 0 && multiByte == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // The page has no look-alikes to fall back on: with or without
  // WC_NO_BEST_FIT_CHARS, a character it lacks becomes the default.
  if ((flags & ~WC_NO_BEST_FIT_CHARS) != 0) return Fail(ERROR_INVALID_FLAGS);
  int count = LengthOf(wide, wideLength);
  if (usedDefaultChar != nullptr) *usedDefaultChar = false;
  if (multiByteLength == 0) return count;
  if (multiByteLength < count) return Fail(ERROR_INSUFFICIENT_BUFFER);
  for (int i = 0; i < count; ++i) {
    std::uint8_t byte = 0;
    if (!ByteOf1252(wide[i], &byte)) {
      byte = static_cast<std::uint8_t>(defaultChar != nullptr ? *defaultChar : '?');
      if (usedDefaultChar != nullptr) *usedDefaultChar = true;
    }
    multiByte[i] = static_cast<char>(byte);
  }
  return count;
}

int GetLocaleInfoEx(const char16_t* localeName, std::uint32_t lcType,
                    char16_t* data, int dataLength) {
  if (localeName != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (lcType != (LOCALE_IUSEUTF8LEGACYACP | LOCALE_RETURN_NUMBER)) {
    return Fail(ERROR_INVALID_FLAGS);
  }
  if (dataLength == 0) return 2;
  if (dataLength < 2 || data == nullptr) return Fail(ERROR_INSUFFICIENT_BUFFER);
  data[0] = static_cast<char16_t>(ansiPage & 0xFFFF);
  data[1] = static_cast<char16_t>(ansiPage >> 16);
  return 2;
}

}  // namespace platform

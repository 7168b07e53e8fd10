/*
 * Works out the console's display code page once and keeps it in displayPage, where 0 means not
 * yet asked: GetACP's page, or when that is UTF-8, the locale's legacy ANSI page.
 */
#include "textio/code_page.h"

#include <cstring>

#include "platform/platform.h"

namespace {

constexpr std::uint32_t fallbackPage = 1252;

std::uint32_t LegacyAnsiPage() {
  char16_t data[2] = {};
  if (platform::GetLocaleInfoEx(
          nullptr,
          platform::LOCALE_IUSEUTF8LEGACYACP | platform::LOCALE_RETURN_NUMBER,
          data, 2) != 2) {
    return fallbackPage;
  }
  std::uint32_t page = 0;
  static_assert(sizeof page == sizeof data);
  std::memcpy(&page, data, sizeof page);
  // A zero or UTF-8 answer is no single-byte page, so 1252 is used instead.
  return page == 0 || page == platform::CP_UTF8 ? fallbackPage : page;
}

std::uint32_t displayPage = 0;

}  // namespace

std::uint32_t DisplayCodePage() {
  if (displayPage == 0) {
    std::uint32_t page = platform::GetACP();
    displayPage = page == platform::CP_UTF8 ? LegacyAnsiPage() : page;
  }
  return displayPage;
}

void ForgetDisplayCodePage() { displayPage = 0; }

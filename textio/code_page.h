// The code page of the program's text on the console: the page the
// catalogue's bytes are shown in and typed keys become bytes of.
#pragma once

#include <cstdint>

// The system's ANSI code page; where that is UTF-8, whose characters are
// not single bytes, the page the user's locale has without it (1252 for
// Spanish), and 1252 if the system cannot say. Asked once, then kept.
std::uint32_t DisplayCodePage();

// Forgets the page kept, so that the next DisplayCodePage asks again: for
// the tests, whose consoles change the system's pages.
void ForgetDisplayCodePage();

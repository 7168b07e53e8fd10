// The Spanish phrases the checker's messages are built from: numbers,
// ranges and lists of entries and lines, agreement in number, and quoted
// bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace checker {

std::string Number(std::size_t value);

// "la entrada 5", "las entradas 5 y 6", "las entradas 5 a 9".
std::string EntryRange(std::size_t first, std::size_t last);

// `singular` for one, else `plural`.
std::string Agreeing(std::size_t count, std::string_view singular,
                     std::string_view plural);

// "1 entrada", "3 entradas".
std::string Entries(std::size_t count);

// "la línea 4", "las líneas 4 a 9".
std::string LineRange(std::size_t first, std::size_t last);

// A list of entry numbers as ranges: "1 a 7, 9 y 12".
std::string EntryList(const std::vector<int>& entries);

// "la entrada 3" or "las entradas 3 y 4" and the list (EntryList).
std::string EntriesNamed(const std::vector<int>& entries);

// A catalogue's bytes in a message, as the console shows them (ShownText),
// between « and ».
std::string Quoted(std::string_view bytes);

}  // namespace checker

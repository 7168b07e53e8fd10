/*
 * Builds the Spanish phrases for messages: counts, entry and line ranges, lists of entry numbers
 * with "y" before the last item, and quoted bytes shown as the console shows them.
 */
#include "checker/wording.h"

#include "checker/shown.h"

namespace checker {

std::string Number(std::size_t value) { return std::to_string(value); }

std::string EntryRange(std::size_t first, std::size_t last) {
  if (first == last) return "la entrada " + Number(first);
  if (last == first + 1) return "las entradas " + Number(first) + " y " + Number(last);
  return "las entradas " + Number(first) + " a " + Number(last);
}

std::string Agreeing(std::size_t count, std::string_view singular,
                     std::string_view plural) {
  // Zero takes the plural: "0 entradas".
  return std::string(count == 1 ? singular : plural);
}

std::string Entries(std::size_t count) {
  return Number(count) + Agreeing(count, " entrada", " entradas");
}

std::string LineRange(std::size_t first, std::size_t last) {
  if (first == last) return "la línea " + Number(first);
  return "las líneas " + Number(first) + " a " + Number(last);
}

// Expects ascending numbers. For {1,2,3,4,5,6,7,9,12} the runs are 1–7, 9 and 12, which gives "1 a
// 7, 9 y 12". An empty list gives "".
std::string EntryList(const std::vector<int>& entries) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t j = i;
    while (j + 1 < entries.size() && entries[j + 1] == entries[j] + 1) ++j;
    std::string first = Number(static_cast<std::size_t>(entries[i]));
    std::string last = Number(static_cast<std::size_t>(entries[j]));
    if (j == i) {
      parts.push_back(first);
    } else if (j == i + 1) {
      parts.push_back(first);
      parts.push_back(last);
    } else {
      parts.push_back(first + " a " + last);
    }
    i = j + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Joins the parts with commas, using " y " before the last part.
    if (i > 0) out += i + 1 == parts.size() ? " y " : ", ";
    out += parts[i];
  }
  return out;
}

std::string EntriesNamed(const std::vector<int>& entries) {
  return Agreeing(entries.size(), "la entrada ", "las entradas ") + EntryList(entries);
}

std::string Quoted(std::string_view bytes) { return "«" + ShownText(bytes) + "»"; }

}  // namespace checker

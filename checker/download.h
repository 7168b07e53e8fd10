// What becomes of an entry's download: whether the program downloads it,
// judged by the program's own naming rules (app/saved_name.h), and why
// not, in words for the report; and which item the server serves for it.
#pragma once

#include <string>
#include <string_view>

namespace checker {

// Why the program refuses to download the entry whose path is `path`, each
// as the end of the message "la entrada k no se puede descargar...: ", or
// empty when it downloads it: `always`, wherever the downloads land;
// `besidePrograms`, only where they land in the folder of the program or
// of wget (as when catalogo.exe is opened with a double click), which the
// checker cannot know.
struct Refusal {
  std::string always;
  std::string besidePrograms;
};

Refusal RefusalOf(std::string_view path);

// The file the server serves for an entry's path, relative to the base
// address: the path without its fragment ("#...") and query ("?..."), with
// its percent-escapes decoded.
std::string ItemPathOf(std::string_view path);

}  // namespace checker

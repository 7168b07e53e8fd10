// Whether the program downloads an entry, judged by the program's own
// naming rules (app/saved_name.h), and why not, in words for the report.
#pragma once

#include <string>
#include <string_view>

namespace checker {

// Why the program refuses to download the entry whose path is `path`, as
// the end of the message "la entrada k no se puede descargar: ...", or
// empty when it downloads it.
std::string RefusalReason(std::string_view path);

}  // namespace checker

// Reading a text stream's lines the way the catalogue loader does.
#pragma once

#include <string>
#include <vector>

#include "textio/text_stream.h"

namespace support {

// Per line: AtEnd, ReadString(255), SkipLine; stops after 10000 lines, so
// that a stream that never ends fails a test instead of hanging it.
inline std::vector<std::string> ReadLines(TextStream& stream) {
  std::vector<std::string> lines;
  while (!AtEnd(stream) && lines.size() < 10000) {
    lines.push_back(ToString(ReadString(stream, 255)));
    SkipLine(stream);
  }
  return lines;
}

}  // namespace support

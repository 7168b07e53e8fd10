// The terminal input parser over arbitrary bytes, with cursor queries
// outstanding or not.
//
// The first byte says how many queries wait for their answer (0 to 3);
// the rest is what the terminal sent. The bytes are walked as the reader
// walks them: results are taken from the front while more bytes may still
// come, and what is left once the parser waits for more is then taken as
// it stands; each report answers one query.
//
// Properties: no fault; every byte is consumed exactly once, or held while
// more may come; a held rest is always taken once nothing more comes; a
// key gives as many key-ups as key-downs, a focus change one focus event,
// anything else none; a report comes only while a query is outstanding,
// is exactly ESC [ digits ; digits R and carries those numbers, and the
// same bytes with no query outstanding are F3 with modifiers (row 1) or
// ignored; and a result once decided does not depend on what follows it:
// its own bytes alone, with nothing more to come, give the same result.
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/posix/vt/input_parser.h"

namespace {

using platform::vt::InputContext;
using platform::vt::InputKind;
using platform::vt::ParsedInput;
using platform::vt::ParseTerminalInput;

[[noreturn]] void Fail(const char* what, std::size_t at) {
  fprintf(stderr, "input_parser_fuzz: %s (at byte %zu)\n", what, at);
  abort();
}

void CheckParsed(const ParsedInput& parsed, int count, InputContext context,
                 std::size_t at) {
  if (parsed.consumed < 0 || parsed.consumed > count) Fail("consumed out of range", at);
  if ((parsed.consumed == 0) != (parsed.kind == InputKind::incomplete)) {
    Fail("nothing consumed but for an incomplete sequence", at);
  }
  if (parsed.kind == InputKind::incomplete && context.complete) {
    Fail("incomplete with nothing more to come", at);
  }
  if (parsed.eventCount < 0 || parsed.eventCount > platform::vt::maxKeyEvents) {
    Fail("event count out of range", at);
  }
  int downs = 0;
  int ups = 0;
  int focus = 0;
  for (int i = 0; i < parsed.eventCount; ++i) {
    const platform::InputRecord& event = parsed.events[i];
    if (event.EventType == platform::KEY_EVENT) {
      (event.KeyEvent.bKeyDown ? downs : ups) += 1;
    } else if (event.EventType == platform::FOCUS_EVENT) {
      ++focus;
    } else {
      Fail("an event of another kind", at);
    }
  }
  switch (parsed.kind) {
    case InputKind::key:
      if (downs == 0 || downs != ups || focus != 0) Fail("a key's events are not a key's", at);
      break;
    case InputKind::focus:
      if (parsed.eventCount != 1 || focus != 1) Fail("a focus change's events", at);
      break;
    default:
      if (parsed.eventCount != 0) Fail("events from what is no key", at);
      break;
  }
}

// ESC [ digits ; digits R, and its numbers when each has at most 5 digits
// (-1 otherwise).
bool IsReport(const std::string& bytes, int* row, int* column) {
  if (bytes.size() < 6 || bytes.compare(0, 2, "\x1b[") != 0 || bytes.back() != 'R') {
    return false;
  }
  std::size_t semicolon = bytes.find(';');
  if (semicolon == std::string::npos || semicolon < 3 || semicolon + 2 >= bytes.size()) {
    return false;
  }
  *row = 0;
  *column = 0;
  for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
    if (i == semicolon) continue;
    if (bytes[i] < '0' || bytes[i] > '9') return false;
    int& value = i < semicolon ? *row : *column;
    if (value >= 0) value = value < 10000 ? value * 10 + (bytes[i] - '0') : -1;
  }
  return true;
}

bool SameResult(const ParsedInput& a, const ParsedInput& b) {
  if (a.kind != b.kind || a.consumed != b.consumed || a.eventCount != b.eventCount ||
      a.row != b.row || a.column != b.column) {
    return false;
  }
  return std::memcmp(a.events, b.events,
                     sizeof(platform::InputRecord) *
                         static_cast<std::size_t>(a.eventCount)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 4096) return 0;
  int outstanding = data[0] % 4;
  const std::uint8_t* input = data + 1;
  std::size_t length = size - 1;
  std::size_t at = 0;
  bool complete = false;  // nothing more comes: the held rest is taken
  while (at < length) {
    int count = static_cast<int>(length - at);
    InputContext context{complete, outstanding > 0};
    ParsedInput parsed = ParseTerminalInput(input + at, count, context);
    CheckParsed(parsed, count, context, at);
    if (parsed.consumed == 0) {
      complete = true;
      continue;
    }
    // Bytes ignored as noise may be a key on their own: "ESC [" broken off
    // by another byte is ignored, "ESC [" alone is Alt with "[".
    if (parsed.kind != InputKind::ignored) {
      ParsedInput alone =
          ParseTerminalInput(input + at, parsed.consumed, InputContext{true, outstanding > 0});
      if (!SameResult(parsed, alone)) Fail("a result depends on the bytes after it", at);
    }
    if (parsed.kind == InputKind::cursorReport) {
      if (outstanding == 0) Fail("a report that nobody asked for", at);
      std::string bytes(reinterpret_cast<const char*>(input + at),
                        static_cast<std::size_t>(parsed.consumed));
      int row = 0;
      int column = 0;
      if (!IsReport(bytes, &row, &column)) Fail("a report that is not one", at);
      if ((row >= 0 && row != parsed.row) || (column >= 0 && column != parsed.column)) {
        Fail("the wrong position", at);
      }
      ParsedInput unasked =
          ParseTerminalInput(input + at, parsed.consumed, InputContext{true, false});
      bool asKey = unasked.kind == InputKind::key && row == 1;
      if (!asKey && unasked.kind != InputKind::ignored) {
        Fail("unasked, a report is neither F3 nor ignored", at);
      }
      --outstanding;
    }
    at += static_cast<std::size_t>(parsed.consumed);
  }
  return 0;
}

// The catalogue fuzz target's input split into the three catalogue files:
// two 16-bit lengths from the tail (the last byte the most significant),
// then 1.zvd and 2.zvd of those lengths from the head (shorter when the
// input runs out), and 3.zvd the rest. The layout FuzzedDataProvider
// gives, which the seeds and fuzz/make_seeds.py write; the end-to-end tests
// read the generator's random catalogues with it too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline std::array<std::string, 3> SplitCatalogueInput(const std::uint8_t* data,
                                                      std::size_t size) {
  std::size_t remaining = size;
  auto length = [&] {
    std::size_t value = 0;
    for (int i = 0; i < 2 && remaining > 0; ++i) value = (value << 8) | data[--remaining];
    return value;
  };
  std::size_t keys = length();
  std::size_t names = length();
  std::array<std::string, 3> files;
  const char* head = reinterpret_cast<const char*>(data);
  keys = keys < remaining ? keys : remaining;
  files[0].assign(head, keys);
  remaining -= keys;
  names = names < remaining ? names : remaining;
  files[1].assign(head + keys, names);
  remaining -= names;
  files[2].assign(head + keys + names, remaining);
  return files;
}

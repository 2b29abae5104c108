// SPDX-License-Identifier: GPL-3.0-or-later
// H-lookup lines made to measure, for the bucket-size boundaries.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "hfile/entry.h"

namespace hl::maint::test {

// Distinct entries whose call signs start with first (and then 0, A, B, ...
// so a re-split gives several sub-buckets), together exactly bytes long
// when each is written with CR LF. bytes must be at least 60.
inline std::vector<std::string> bucket_lines(char first, std::size_t bytes) {
  const char seconds[] = "0ABCDEFGH";
  std::vector<std::string> lines;
  std::size_t left = bytes;
  for (int i = 0; left > 0; ++i) {
    char call[16];
    std::snprintf(call, sizeof call, "%c%c%03d", first, seconds[i % 9], (i / 9) % 1000);
    std::string address = ".#TEST.XX.USA.NA";
    std::string line = entry_line(call, address, "", "940101");
    // The last line takes up what is left.
    if (left < 2 * (line.size() + 2))
      line = entry_line(call, address + std::string(left - 2 - line.size(), 'X'), "", "940101");
    left -= line.size() + 2;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace hl::maint::test

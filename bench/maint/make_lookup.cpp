// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a large H-lookup file for timing pelmor: stations in random order
// (with the duplicates that chance gives), a few lines that are rejected.
//   make_lookup FILE [LINES] [random|sorted|onechar]
// sorted: the lines in byte order, as a file pelmor sorted before;
// onechar: every call sign begins with K, so all lines share one bucket.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hfile/entry.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_lookup FILE [LINES] [random|sorted|onechar]\n");
    return 2;
  }
  long lines = argc > 2 ? std::atol(argv[2]) : 100000;
  std::string order = argc > 3 ? argv[3] : "random";
  if (order != "random" && order != "sorted" && order != "onechar") {
    std::fprintf(stderr, "make_lookup: unknown order %s\n", order.c_str());
    return 2;
  }
  std::mt19937 rng(12345);
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const char* prefixes[] = {"K", "N", "W", "AA", "KA", "VE", "G", "DL", "F", "JA", "VK", "ZL", "2E", "9A"};
  const char* regions[] = {".#NE.USA.NA", ".#SOCA.CA.USA.NOAM", ".#WNY.NA.USA.NOAM", ".GBR.EU", ".DEU.EU", ".AUS.OC"};
  std::vector<std::string> all;
  std::ofstream out(argv[1], std::ios::binary);
  for (long i = 0; i < lines; ++i) {
    std::string call = order == "onechar" ? std::string("K") + letters[rng() % 26] : std::string(prefixes[rng() % 14]);
    call += static_cast<char>('0' + rng() % 10);
    for (int k = 0; k < 3; ++k) call += letters[rng() % 26];
    char stamp[8];
    std::snprintf(stamp, sizeof stamp, "%02u%02u%02u", static_cast<unsigned>((rng() % 30 + 90) % 100),
                  static_cast<unsigned>(rng() % 12 + 1), static_cast<unsigned>(rng() % 28 + 1));
    std::string region = regions[rng() % 6];
    std::string line =
        rng() % 4 == 0 ? hl::entry_line(call, region, "Some Town", stamp) : hl::entry_line(call, region, "", stamp);
    if (i % 997 == 0) line = "broken line without an address";
    if (order == "sorted") all.push_back(std::move(line));
    else out << line << "\r\n";
  }
  std::sort(all.begin(), all.end());
  for (const auto& l : all) out << l << "\r\n";
  return out ? 0 : 1;
}

// Writes a large H-lookup file for timing pelmor: distinct stations in
// random order, a few duplicates and a few lines that are rejected.
//   make_lookup FILE [LINES]   (100000 lines by default)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "hfile/entry.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_lookup FILE [LINES]\n");
    return 2;
  }
  long lines = argc > 2 ? std::atol(argv[2]) : 100000;
  std::mt19937 rng(12345);
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const char* prefixes[] = {"K", "N", "W", "AA", "KA", "VE", "G", "DL", "F", "JA", "VK", "ZL"};
  const char* regions[] = {".#NE.USA.NA", ".#SOCA.CA.USA.NOAM", ".#WNY.NA.USA.NOAM", ".GBR.EU", ".DEU.EU", ".AUS.OC"};
  std::ofstream out(argv[1], std::ios::binary);
  for (long i = 0; i < lines; ++i) {
    std::string call = prefixes[rng() % 12];
    call += static_cast<char>('0' + rng() % 10);
    for (int k = 0; k < 3; ++k) call += letters[rng() % 26];
    char stamp[8];
    std::snprintf(stamp, sizeof stamp, "%02u%02u%02u", static_cast<unsigned>((rng() % 30 + 90) % 100),
                  static_cast<unsigned>(rng() % 12 + 1), static_cast<unsigned>(rng() % 28 + 1));
    std::string region = regions[rng() % 6];
    std::string line = rng() % 4 == 0 ? hl::entry_line(call, region, "Some Town", stamp) : hl::entry_line(call, region, "", stamp);
    if (i % 997 == 0) line = "broken line without an address";
    out << line << "\r\n";
  }
  return out ? 0 : 1;
}

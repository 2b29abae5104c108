// SPDX-License-Identifier: GPL-3.0-or-later
// uls_generate DIR [EN_RECORDS]: writes synthetic EN.dat and HD.dat into DIR.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench/callbook/uls_generator.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: uls_generate DIR [EN_RECORDS]   (default 1500000)\n");
    return 2;
  }
  long long n = argc == 3 ? std::atoll(argv[2]) : 1500000;
  try {
    hl::bench::GeneratedUls g = hl::bench::generate_uls(argv[1], n);
    std::printf("%lld EN records, %lld active call signs, %lld older licences, %lld cancelled\n", g.en_records,
                g.active_calls, g.older_licences, g.inactive_calls);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "uls_generate: %s\n", e.what());
    return 1;
  }
  return 0;
}

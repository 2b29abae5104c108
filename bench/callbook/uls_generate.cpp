// SPDX-License-Identifier: GPL-3.0-or-later
// uls_generate DIR [EN_RECORDS]: writes synthetic EN.dat and HD.dat into DIR.
// uls_generate --daily DIR [EN_RECORDS [RECORDS [DAY]]]: a daily file of
// RECORDS (5000) that change the list of EN_RECORDS; each DAY (0, 1, ...)
// changes other licences.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "bench/callbook/uls_generator.h"

int main(int argc, char** argv) {
  const bool daily = argc > 1 && std::string_view(argv[1]) == "--daily";
  if (daily) --argc, ++argv;
  if (argc < 2 || argc > (daily ? 5 : 3)) {
    std::fprintf(stderr,
                 "usage: uls_generate DIR [EN_RECORDS]   (default 1500000)\n"
                 "       uls_generate --daily DIR [EN_RECORDS [RECORDS [DAY]]]   (default 1500000 5000 0)\n");
    return 2;
  }
  long long n = argc >= 3 ? std::atoll(argv[2]) : 1500000;
  try {
    if (daily) {
      long long records = argc >= 4 ? std::atoll(argv[3]) : 5000;
      int day = argc == 5 ? std::atoi(argv[4]) : 0;
      hl::bench::generate_changing_daily(argv[1], n, std::max(1LL, records), std::max(0, day));
      return 0;
    }
    hl::bench::GeneratedUls g = hl::bench::generate_uls(argv[1], n);
    std::printf("%lld EN records, %lld active call signs, %lld older licences, %lld cancelled\n", g.en_records,
                g.active_calls, g.older_licences, g.inactive_calls);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "uls_generate: %s\n", e.what());
    return 1;
  }
  return 0;
}

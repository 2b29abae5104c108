// SPDX-License-Identifier: GPL-3.0-or-later
// BCM message file names made from a time, for tests that build a BCM store.
#pragma once

#include <string>

namespace hl::test {

// The BCM file name of a time (UTC) and running number, as BCM writes it:
// seven base-36 digits, the years since 1990 (the month digit's upper part
// counting the runs of 35 past it), month, day, hour, the minute's pair, the
// minute's half and 4-second slot, the running number.
inline std::string bcm_file_name(int year, int month, int day, int hour, int minute, int second, int running) {
  int since = year - 1990;
  int runs = since > 35 ? since / 35 : 0;
  const int digits[] = {since % 36, (runs * 16 + month) % 36,       day,    hour,
                        minute / 2, (minute % 2) * 15 + second / 4, running};
  std::string name;
  for (int d : digits) name += static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
  return name;
}

}  // namespace hl::test

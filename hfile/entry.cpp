// SPDX-License-Identifier: GPL-3.0-or-later
#include "hfile/entry.h"

#include <cstdio>

namespace hl {

// Builds the lines of the H-lookup file and reads their location and date back out. entry_line
// joins the padded call field, the address and the tail; location_in_line and line_is_dated look
// for the same braces, blanks and stamp position that entry_tail writes, so the two sides must
// change together. stamp_date is the one place that judges a date.
std::string call_field(std::string_view call_sign) {
  std::string f(call_sign);
  f += "          ";
  f.resize(kCallFieldWidth, ' ');
  return f;
}

std::string entry_tail(std::string_view location, std::string_view stamp) {
  if (location.empty()) return " " + std::string(stamp);
  return " { " + std::string(location) + " } " + std::string(stamp);
}

std::string entry_line(std::string_view call_sign, std::string_view address, std::string_view location,
                       std::string_view stamp) {
  return call_field(call_sign) + std::string(address) + entry_tail(location, stamp);
}

std::string location_in_line(std::string_view line) {
  std::size_t open = line.find(" { ");
  std::size_t close = line.rfind(" } ");
  // Needing three characters between the finds keeps the length below from wrapping. In "X { Ohio
  // } 940512" they are at 1 and 8, so four characters from 4 are taken; " { } ", whose marks share
  // a blank, gives nothing.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + 3) return {};
  std::string_view location = line.substr(open + 3, close - open - 3);
  // A control character (a CR inside the line, say) is not carried into a
  // new entry: the location is dropped rather than the damage kept.
  for (char c : location)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return {};
  return std::string(location);
}

std::optional<int> stamp_date(std::string_view six) {
  if (six.size() != kStampWidth) return std::nullopt;
  for (char c : six)
    if (c < '0' || c > '9') return std::nullopt;
  int yy = (six[0] - '0') * 10 + (six[1] - '0');
  int mm = (six[2] - '0') * 10 + (six[3] - '0');
  int dd = (six[4] - '0') * 10 + (six[5] - '0');
  int year = yy >= 80 ? 1900 + yy : 2000 + yy;
  if (mm < 1 || mm > 12 || dd < 1) return std::nullopt;
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The window covers 1980 to 2079, so 2000 is its only century year, and a leap one: 000229 gives
  // 20000229.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int days = kDays[mm - 1] + (mm == 2 && leap ? 1 : 0);
  if (dd > days) return std::nullopt;
  return year * 10000 + mm * 100 + dd;
}

bool line_is_dated(std::string_view line) {
  // Checked first, since the positions below are unsigned and would wrap on a shorter line.
  if (line.size() < kStampWidth + 1) return false;
  return line[line.size() - kStampWidth - 1] == ' ' && stamp_date(line.substr(line.size() - kStampWidth)).has_value();
}

std::optional<int> full_date_of(long long value) {
  // The bounds keep the printed text at exactly six digits, as stamp_date demands: 512 becomes
  // "000512" and then 20000512.
  if (value < 0 || value > 999999) return std::nullopt;
  char six[8];
  std::snprintf(six, sizeof six, "%06lld", value);
  return stamp_date(six);
}

}  // namespace hl

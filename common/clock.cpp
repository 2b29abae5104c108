// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/clock.h"

#include <cstdio>
#include <ctime>

namespace hl {

// Turns the system time into a DateTime, local or UTC, and formats a DateTime as fixed-width text
// from zero-padded fields.
DateTime SystemClock::now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, so 94 and 11 become 1994 and 12.
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

DateTime SystemClock::utc_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

namespace {
std::string two(int n) {
  char buf[8];
  // The second remainder brings negative numbers into 0 to 99 too, so the text is always two
  // digits: -1 gives "99", 100 gives "00".
  std::snprintf(buf, sizeof buf, "%02d", ((n % 100) + 100) % 100);
  return buf;
}
}  // namespace

std::string yymmdd(const DateTime& t) { return two(t.year % 100) + two(t.month) + two(t.day); }

std::string date_text(const DateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", t.year % 10000);
  return two(t.month) + "-" + two(t.day) + "-" + buf;
}

std::string time_text(const DateTime& t) { return two(t.hour) + ":" + two(t.minute) + ":" + two(t.second); }

std::string hhmm(const DateTime& t) { return two(t.hour) + two(t.minute); }

}  // namespace hl

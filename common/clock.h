// SPDX-License-Identifier: GPL-3.0-or-later
// The system date and time, behind an interface so tests can fix them.
#pragma once

#include <string>

namespace hl {

struct DateTime {
  int year = 1994, month = 1, day = 1;  // four-digit year
  int hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() = 0;
  // The same moment in UTC, for the times that say "Z". A clock that keeps
  // one time for both (the tests' fixed clock) need not give it.
  virtual DateTime utc_now() { return now(); }
};

// Local time of the machine.
class SystemClock : public Clock {
 public:
  DateTime now() override;
  DateTime utc_now() override;
};

std::string yymmdd(const DateTime& t);     // "941231"
std::string date_text(const DateTime& t);  // "12-31-1994"
std::string time_text(const DateTime& t);  // "23:59:59"
std::string hhmm(const DateTime& t);       // "2359"

}  // namespace hl

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/clock.h"

namespace hl::test {

// Always the same moment, unless a test moves it.
class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime t = {1994, 12, 31, 23, 59, 59}) : t_(t) {}
  DateTime now() override { return t_; }
  void set(DateTime t) { t_ = t; }

 private:
  DateTime t_;
};

}  // namespace hl::test

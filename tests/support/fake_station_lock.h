// SPDX-License-Identifier: GPL-3.0-or-later
// A station lock for in-process runs: records what it was asked for, can
// watch the station at that moment, and refuses on demand.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/station_lock.h"

namespace hl::test {

class FakeStationLock : public StationLock {
 public:
  void take(const std::string& lookup_file) override {
    taken.push_back(lookup_file);
    if (on_take) on_take();
    if (refuse) throw RunEnds{kStationLockBusyStatus};
    held = true;
  }
  void release() override {
    ++released;
    held = false;
    if (on_release) on_release();
  }

  std::vector<std::string> taken;    // the lookup files the lock was taken for
  std::function<void()> on_take;     // runs when the lock is asked for
  bool refuse = false;               // another job holds it for the whole wait
  bool held = false;                 // taken and not released since
  int released = 0;                  // how often it was let go before the end
  std::function<void()> on_release;  // runs when the lock is let go
};

}  // namespace hl::test

// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP, SIGQUIT)
// held back for a step that must not be cut in two: one that arrives
// meanwhile takes effect, as it would have, when the step is done.
#pragma once

#include <csignal>

namespace hl {

class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_;
};

}  // namespace hl

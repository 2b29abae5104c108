// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/held_signals.h"

#include <initializer_list>

namespace hl {

HeldSignals::HeldSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
  sigprocmask(SIG_BLOCK, &ending, &before_);
}

HeldSignals::~HeldSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace hl

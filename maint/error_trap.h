// SPDX-License-Identifier: GPL-3.0-or-later
// pelmor's one error trap: names the failure and the file in hand on the
// screen, sounds the bell and puts the cursor back. It keeps no log.
#pragma once

#include "maint/session.h"

namespace hl::maint {

// Reports error number and returns the exit status of the run (the number).
// Unless standard error is the screen, it also gets the one line
// "pelmor: PATH: message", PATH being failed_path when there is one.
int trap_error(Session& s, int number, const std::string& failed_path = {});

}  // namespace hl::maint

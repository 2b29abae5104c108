// SPDX-License-Identifier: GPL-3.0-or-later
// pelmor's one error trap: names the failure and its file on the screen,
// sounds the bell and puts the cursor back. It keeps no log.
#pragma once

#include "common/program_shell.h"
#include "maint/session.h"

namespace hl::maint {

// Reports the failure, naming its file, and returns the exit status of the
// run (the number). Unless standard error is the screen, it also gets the
// one line "pelmor: PATH: message", PATH being the failed path when there is
// one.
int trap_error(Session& s, const Failure& failure);

}  // namespace hl::maint

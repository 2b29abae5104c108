// pelmor's one error trap: names the failure and the file in hand on the
// screen, sounds the bell and puts the cursor back. It keeps no log.
#pragma once

#include "maint/session.h"

namespace hl::maint {

// Reports error number and returns the exit status of the run (the number).
int trap_error(Session& s, int number);

}  // namespace hl::maint

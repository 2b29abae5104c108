// SPDX-License-Identifier: GPL-3.0-or-later
// The one place a failed run ends: the error named on screen rows 12 to 14,
// a record appended to ERROR.LOG, the bell, the cursor put back, one line
// on standard error.
#pragma once

#include "scanner/run.h"

namespace hl {

// Reports the failure, naming its file, and returns the exit status of the
// run (the number). A failure while ERROR.LOG is written is shown on the
// console and ends it. Unless standard error is the screen, it also gets the
// one line "tovrin: PATH: message", PATH being the failed path when there is
// one.
int trap_error(Run& run, const Failure& failure);

// The record trap_error appends to ERROR.LOG: the number, the date and time
// of the failure, the message (the error table's unless one is given), the
// file (when there is one), a separator.
std::string error_log_record(int number, std::string_view file, const DateTime& when, std::string_view message = {});

}  // namespace hl

// SPDX-License-Identifier: GPL-3.0-or-later
// A whole pelmor run in process, on the platform the context names.
#pragma once

#include "common/program_shell.h"
#include "maint/session.h"

namespace hl::maint {

// Returns the exit status: 0 for a normal end, for a quit at a prompt and
// for --help and --version, kWrongUseStatus for an unknown option (neither
// touches a file), the error number after the error trap,
// kNotReplacedStatus when automatic mode left the H-lookup file alone,
// kInputEndedStatus when the keys ran out at a question.
int run_pelmor(ProgramContext& ctx);

// What pelmor says about itself: its name on standard error, --help and
// --version.
const ProgramText& pelmor_text();

}  // namespace hl::maint

// SPDX-License-Identifier: GPL-3.0-or-later
// tovrin --check: how a run would read PARMS.QX and where it would find its
// files, told on standard output before the sysop lets cron start it.
#pragma once

#include "scanner/run.h"

namespace hl {

// Tells each line of PARMS.QX and how it was taken (the key it set, or why
// it was ignored), every setting with its value as a run uses it, where
// LAST.HDR, UPDATE.NOT, the H-lookup file and the message folder are and
// whether each exists, and what a run would stop at. Writes no file, takes
// no lock, draws no screen. Returns 0 when a run could start, otherwise the
// error number the run would end with (53 no PARMS.QX, 64 no H_LOOKUP_FILE,
// 76 a folder that is not there).
int check_station(TovrinContext& ctx);

}  // namespace hl

// SPDX-License-Identifier: GPL-3.0-or-later
// The second processing phase: every bucket sorted in name order and passed
// straight through the duplicate test into the new file, the reject
// summary, the replacement of the H-lookup file in automatic mode, and the
// clean-up.
#pragma once

#include "maint/buckets.h"
#include "maint/echo_tail.h"
#include "maint/run_options.h"

namespace hl::maint {

inline constexpr long long kBucketSplitSize = 64000;  // the old re-split size, still seen in the echo
inline constexpr const char* kNewFile = "HLOOKUP.NEW";
inline constexpr const char* kOldFile = "HLOOKUP.OLD";
inline constexpr const char* kBackupCopy = "OLDCOPY.HLF";  // HLOOKUP.OLD-to-be, until renamed
// HLOOKUP.QX-to-be beside the real file, when that is on another disk than
// HLOOKUP.NEW (a symbolic link), until renamed.
inline constexpr const char* kLookupCopy = "NEWCOPY.HLF";
// The duplicates an echo that keeps every line shows after the merged lines.
inline constexpr const char* kDuplicatesFile = "DUPLICAT.HLF";
// The exit status of an automatic run that left the H-lookup file alone
// because the new file could not be trusted.
inline constexpr int kNotReplacedStatus = 90;

// Runs the phase and ends the run; returns the exit status (0, or
// kNotReplacedStatus).
int sort_merge_and_replace(Session& s, const RunOptions& o, const Buckets& buckets, EchoTail& echo);

}  // namespace hl::maint

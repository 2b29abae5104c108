// The second processing phase: the re-split of large buckets, the sort and
// merge, the duplicate pass, the reject summary, the replacement of the
// H-lookup file in automatic mode, and the clean-up.
#pragma once

#include "maint/run_options.h"

namespace hl::maint {

inline constexpr long long kBucketSplitSize = 64000;  // buckets this large are split again
inline constexpr const char* kMergedFile = "HLOOKUP.HLF";
inline constexpr const char* kSortOutput = "SORT.HLF";
inline constexpr const char* kNewFile = "HLOOKUP.NEW";
inline constexpr const char* kLookupFile = "HLOOKUP.QX";
inline constexpr const char* kOldFile = "HLOOKUP.OLD";
inline constexpr const char* kBackupCopy = "OLDCOPY.HLF";  // HLOOKUP.OLD-to-be, until renamed
// The exit status of an automatic run that left the H-lookup file alone
// because the new file could not be trusted.
inline constexpr int kNotReplacedStatus = 90;

// Runs the phase and ends the run; returns the exit status (0, or
// kNotReplacedStatus).
int sort_merge_and_replace(Session& s, const RunOptions& o, int reject_count);

}  // namespace hl::maint

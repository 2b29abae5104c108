// SPDX-License-Identifier: GPL-3.0-or-later
// Brings the H-lookup file in line with the station table: the file is read
// in pieces, changed entries are rewritten in place, new stations appended,
// and the result replaces the file through a temporary lookup file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "scanner/entry_events.h"
#include "scanner/harvest.h"

namespace hl {

// The size of a full chunk; every H-lookup line must fit in one.
inline constexpr std::size_t kChunkSize = 10000;
// The full chunks are cut from blocks of the file this large, read one
// after another: what each chunk holds is what a read of its own bytes
// would give, at a hundredth of the calls.
inline constexpr std::size_t kReadBlockSize = std::size_t{1} << 20;
// A new file this much shorter than the old one and this run's edits should
// make it is not put in its place: something went wrong reading the old one.
inline constexpr long long kShrinkTolerance = 100;
// Tries of the final read before its failure goes to the error trap.
inline constexpr int kFinalReadAttempts = 3;

// The H-lookup path with the extension of its file name replaced by "TEM"
// ("HLOOKUP.QX" -> "HLOOKUP.TEM"); a name without "." gets "TEM" appended.
std::string temporary_lookup_name(std::string_view lookup_path);

// A full chunk read from 1-based file position start: upper-cased, leading
// control characters dropped, cut back after its last line feed. next is the
// file position of that line feed. Raises 5 for a chunk of nothing but
// control characters and 63 for one with no line feed to cut at.
struct FullChunk {
  std::string text;
  long long next = 0;
};
FullChunk cut_full_chunk(std::string_view bytes, long long start);

// The rest of the file with control characters dropped at its start and
// blanks and control characters at its end, then CR LF; an empty rest stays
// empty.
std::string final_piece(std::string_view bytes);

// What the reconciliation works on. locate gives the location text of a
// call sign (empty when there is none); stamp gives the date stamp of an
// entry written now. install, when given, puts the new file in place
// instead of its plain commit(), so that the caller can do its own work
// around that step.
struct ReconcileInput {
  FileSystem& fs;
  std::string lookup_path;
  StationTable& table;
  std::function<std::string(std::string_view call)> locate;
  std::function<std::string()> stamp;
  std::function<void(AtomicFile& new_file)> install = nullptr;
  // Bytes read at a time for the full chunks (kChunkSize at the least).
  std::size_t read_block = kReadBlockSize;
};

struct ReconcileResult {
  long long entries_changed = 0;  // rewritten and appended
  bool installed = false;         // the new file took the old one's place
  // What the old file and this run's edits should give, and what came out;
  // the new file is installed unless it is kShrinkTolerance or more short.
  long long expected_size = 0;
  long long new_size = 0;
};

// The whole reconciliation of a non-empty table, from the first piece to the
// replacement. Consumes the rows whose entries it finds; tells each entry
// found, changed and appended to events. A rewrite keeps the old line's
// location when locate gives none.
ReconcileResult reconcile(const ReconcileInput& input, EntryEvents& events);

}  // namespace hl

// SPDX-License-Identifier: GPL-3.0-or-later
// The importers: licence data in, one transaction of changed licences out.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "callbook/database.h"

namespace hl {

struct ImportSummary {
  std::string file;                                        // the main file read
  long long records = 0;                                   // records read from it
  long long kept = 0;                                      // call signs the file brings with an active licence
  long long licences = 0;                                  // active licences it brings
  long long added = 0, changed = 0, removed = 0;           // licences, against what the database held
  std::vector<std::pair<std::string, long long>> skipped;  // why, how many
  std::vector<std::pair<std::string, long long>> notes;    // other counts worth showing
};

// Called now and then while a file is read: bytes done of total, records so far.
using ImportProgress = std::function<void(const std::string& file, long long done, long long total, long long records)>;

// The FCC ULS amateur data as a complete list: the weekly l_amat.zip, or the
// folder it was unpacked into (EN.dat and HD.dat). Active licences only; the
// FCC licences held before are replaced, so a licence the list no longer
// holds is gone.
// The new callbook is built beside the old one and renamed into place, so
// readers never wait for it. A list that would remove more than a tenth of
// the FCC licences held (of at least 1,000) is refused unless force.
ImportSummary import_fcc(const std::string& path, const std::string& db_path, const ImportProgress& progress = {},
                         int busy_wait_ms = kDefaultBusyWaitMs, bool force = false);

// An FCC daily file (l_am_<day>.zip or its folder): changes the licences it
// brings, by their identifier, and keeps every other, in one short
// transaction that touches only those licences. A licence no longer
// active is removed; one that comes under a new call sign leaves the old one.
ImportSummary import_fcc_daily(const std::string& path, const std::string& db_path, const ImportProgress& progress = {},
                               int busy_wait_ms = kDefaultBusyWaitMs);

// Canada's list as a complete one: amateur_delim.zip, or the
// amateur_delim.txt in it. The ISED licences held before are replaced, in
// one short transaction that writes only the differences; refused, as for
// import_fcc, when it would remove most of them, unless force.
ImportSummary import_ised(const std::string& path, const std::string& db_path, const ImportProgress& progress = {},
                          int busy_wait_ms = kDefaultBusyWaitMs, bool force = false);

// The summary as the tool prints it, lines ended by "\n".
std::string summary_text(const ImportSummary& s);

}  // namespace hl

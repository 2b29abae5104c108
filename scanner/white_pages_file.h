// SPDX-License-Identifier: GPL-3.0-or-later
// WPUPDATE.OUT, the white-pages update messages for the neighbour
// mailboxes: those of the entries a run installed, and those of the whole
// lookup file for tovrin --wp-all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/file_system.h"
#include "scanner/settings.h"
#include "scanner/white_pages.h"

namespace hl {

struct TovrinContext;

inline constexpr const char* kWhitePagesFile = "WPUPDATE.OUT";
// Where the messages of a lookup file being installed wait (see PendingMessage).
inline constexpr const char* kWhitePagesPendingFile = "WPUPDATE.PND";
inline constexpr const char* kWhitePagesAllWord = "--wp-all";

// The first entry of the lookup file whose call sign is sign (in any case),
// or nothing, also when sign is empty or the file is missing.
std::optional<WhitePagesEntry> entry_in_lookup_file(FileSystem& fs, const std::string& lookup_path,
                                                    std::string_view sign);

// The messages for a list of entries and what became of them.
struct WhitePagesOutcome {
  std::string bytes;  // to be added to WPUPDATE.OUT whole; empty: nothing to add
  int messages = 0;
  int entries = 0;
  std::vector<std::string> left_out;  // one text per entry the readers could not take
  std::string not_written;            // why no message could be made at all; empty otherwise
};

// The messages that give the entries to settings.white_pages_to from
// QX_SIGN, with own as the station's own entry; none when no entry can be
// given or own is missing (then not_written says why). Touches no file, so
// it serves before the new lookup file is installed as well as after.
WhitePagesOutcome white_pages_update(const RunSettings& settings, const std::vector<WhitePagesEntry>& entries,
                                     const std::optional<WhitePagesEntry>& own, const DateTime& utc);

// The command tail holds the word --wp-all (any case).
bool asks_white_pages_all(std::string_view command_tail);

// tovrin --wp-all: the messages for every entry of the lookup file, added to
// WPUPDATE.OUT under the station lock; nothing else is written, the screen
// is not drawn. Says what it did on standard output, what it left out and
// any failure on standard error. Status 0, kWrongUseStatus when other words
// stand beside it, PARMS.QX has no ;TOVRIN_WP or the lookup file no entry
// of QX_SIGN, kStationLockBusyStatus, or the number of a failure.
int run_white_pages_all(TovrinContext& ctx);

}  // namespace hl

// SPDX-License-Identifier: GPL-3.0-or-later
// The front of pelmor: automatic mode or the four dialogs, giving the
// choices the processing phases work with.
#pragma once

#include <cstdint>
#include <string>

#include "hfile/entry.h"
#include "maint/session.h"

namespace hl::maint {

inline constexpr int kEarliestPurgeDate = 19810101;  // as a full date
inline constexpr int kPurgeRetryLimit = 3;           // the fourth refusal ends the run
inline constexpr int kDialogForeground = 14;
inline constexpr int kDialogBackground = 9;

// How date stamps are treated; none in automatic mode.
enum class DateMode {
  none,
  update,  // U: undated lines get today's stamp
  today,   // T: every line gets today's stamp
  ignore,  // I: stamps stay as they are
  remove,  // R: stamps are taken off
};

// The mode a dialog key stands for ('U', 'T', 'I', 'R'); none for any other key.
DateMode date_mode_for_key(char key);

struct RunOptions {
  bool automatic = false;
  std::string work_dir;  // "" or a prefix ending in a separator (TEMP gets one)
  std::string input_file = kLookupFile;
  DateMode date_mode = DateMode::none;
  std::string today_stamp;      // YYMMDD; empty in automatic mode
  std::int32_t purge_date = 0;  // YYMMDD value; 0: no purge
};

// Start-up, then the automatic set-up or the dialogs. Returns only when
// processing is to start; a "Q" answer ends the run through quit_run, input
// that runs out at a prompt through input_ended.
RunOptions read_run_options(Session& s);

// Clears the screen, puts the cursor back where it was at the start and
// ends the run; files still open are closed as the stack unwinds.
[[noreturn]] void quit_run(Session& s);

// The quit sequence for input that ran out at a question: the screen is
// cleared and the cursor put back as for a quit, but the run is not done,
// and a script must not take it for success.
[[noreturn]] void input_ended(Session& s);

// The station lock of the input file, taken before any file is touched; a
// refusal leaves the screen as it found it and raises RunEnds.
void take_station_lock(Session& s, const RunOptions& o);
// Lets it go while the sysop is asked a question (take it again after).
void release_station_lock(Session& s);

// Whether a typed purge date is refused: not a date, before 1 January 1981,
// after today (today_full as YYYYMMDD), or beyond 32 bits.
bool purge_date_refused(const std::string& typed, int today_full);

}  // namespace hl::maint

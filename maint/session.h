// SPDX-License-Identifier: GPL-3.0-or-later
// What every phase of a pelmor run shares: the platform and the saved cursor
// position.
#pragma once

#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/console.h"
#include "common/file_system.h"
#include "common/process.h"
#include "common/program_context.h"
#include "common/station_lock.h"

namespace hl::maint {

inline constexpr const char* kBanner = "Pelmor V2.13B";

struct Session {
  explicit Session(ProgramContext& c) : ctx(c), fs(c.fs), console(c.console) {}
  ProgramContext& ctx;
  FileSystem& fs;
  Console& console;
  Position saved_cursor;
};

// The status of a run whose keys or typed lines (a script, say) ran out at
// a question (input_ended).
inline constexpr int kInputEndedStatus = 93;

}  // namespace hl::maint

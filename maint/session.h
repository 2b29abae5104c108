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
#include "common/station_lock.h"

namespace hl::maint {

inline constexpr const char* kBanner = "Pelmor V2.13B";

// The platform a run works through; main fills it with the real ones.
struct PelmorContext {
  FileSystem& fs;
  Console& console;
  Clock& clock;
  // The value of an environment variable; nullopt when it is not set.
  Environment getenv;
  // The arguments joined by single blanks.
  std::string command_tail;
  // Standard output: the usage and the version, apart from the screen.
  std::ostream& out;
  // Taken once the input file is known; main gives the real one. In-process
  // tests that meet no other job may leave it out.
  StationLock* station_lock = nullptr;
  // Standard error: an unknown option, the line that names a failure.
  std::ostream& err = std::cerr;
  // Standard error is the terminal the screen is on: the error screen says
  // it all there, and the line is left out.
  bool err_is_screen = false;
};

struct Session {
  explicit Session(PelmorContext& c) : ctx(c), fs(c.fs), console(c.console) {}
  PelmorContext& ctx;
  FileSystem& fs;
  Console& console;
  Position saved_cursor;
};

// The status of a run whose keys or typed lines (a script, say) ran out at
// a question (input_ended).
inline constexpr int kInputEndedStatus = 93;

}  // namespace hl::maint

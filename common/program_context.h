// SPDX-License-Identifier: GPL-3.0-or-later
// What a program run works through, the same for tovrin and pelmor: main
// fills it with the real platform, in-process tests with fakes.
#pragma once

#include <iostream>
#include <string>

#include "common/clock.h"
#include "common/console.h"
#include "common/file_system.h"
#include "common/process.h"
#include "common/station_lock.h"

namespace hl {

struct ProgramContext {
  FileSystem& fs;
  Console& console;
  Clock& clock;
  // The value of an environment variable; nullopt when it is not set.
  Environment getenv;
  // The arguments joined by single blanks.
  std::string command_tail;
  // Standard output: the usage and the version, apart from the screen.
  std::ostream& out = std::cout;
  // Taken once the program knows its H-lookup file; main gives the real
  // one. In-process tests that meet no other job may leave it out.
  StationLock* station_lock = nullptr;
  // Standard error: an unknown option, the line that names a failure.
  std::ostream& err = std::cerr;
  // Standard error is the terminal the screen is on: the error screen says
  // it all there, and the line is left out.
  bool err_is_screen = false;
};

}  // namespace hl

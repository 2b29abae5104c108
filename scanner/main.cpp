// SPDX-License-Identifier: GPL-3.0-or-later
// tovrin: the unattended header scanner.
#include <iostream>
#include <memory>

#include "common/callsign_service.h"
#include "common/clock.h"
#include "common/console.h"
#include "common/file_system.h"
#include "common/multiplex.h"
#include "common/process.h"
#include "common/program_shell.h"
#include "common/station_lock.h"
#include "scanner/run.h"

int main(int argc, char** argv) {
  std::string command_tail = hl::command_tail(argc, argv);
  hl::PosixFileSystem fs;
  std::unique_ptr<hl::Console> console = hl::make_system_console();
  hl::SystemClock clock;
  hl::Environment getenv = hl::process_environment();
  const std::string_view name = hl::tovrin_text().name;
  hl::FlockStationLock lock(std::string(name), hl::station_lock_wait(getenv), std::cerr);
  // The resident callsign-database service that lookups go to, opened only
  // for a real run.
  hl::AbsentService no_service;
  hl::TovrinContext ctx{
      {fs, *console, clock, getenv, command_tail, std::cout, &lock, std::cerr, hl::standard_error_is_screen()},
      no_service,
      [&] { return hl::open_station_callbook(getenv); }};
  int status = hl::run_tovrin(ctx);
  console.reset();  // its last line goes out before standard output is checked
  return hl::finish_standard_output(name, status);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// pelmor: the sysop's maintenance tool for the H-lookup file.
#include <iostream>

#include "common/clock.h"
#include "common/console.h"
#include "common/file_system.h"
#include "common/process.h"
#include "common/program_shell.h"
#include "common/station_lock.h"
#include "maint/pelmor.h"

int main(int argc, char** argv) {
  std::string command_tail = hl::command_tail(argc, argv);
  hl::PosixFileSystem fs;
  auto console = hl::make_system_console();  // writes nothing until used
  hl::SystemClock clock;
  hl::Environment getenv = hl::process_environment();
  const std::string_view name = hl::maint::pelmor_text().name;
  hl::FlockStationLock lock(std::string(name), hl::station_lock_wait(getenv), std::cerr);
  hl::ProgramContext ctx{
      fs, *console, clock, getenv, command_tail, std::cout, &lock, std::cerr, hl::standard_error_is_screen()};
  int status = hl::maint::run_pelmor(ctx);
  console.reset();  // its last line goes out before standard output is checked
  return hl::finish_standard_output(name, status);
}

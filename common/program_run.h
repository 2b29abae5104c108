// SPDX-License-Identifier: GPL-3.0-or-later
// One run of a program, the same for tovrin and pelmor: the arguments that
// are answered without working, the saved cursor, the station lock and the
// error trap around the program's own work.
#pragma once

#include <functional>
#include <string>

#include "common/console.h"
#include "common/program_context.h"
#include "common/program_shell.h"

namespace hl {

// The program's own work; saved_cursor is where the cursor goes back to at
// the end. Returns the exit status.
using ProgramBody = std::function<int(const Position& saved_cursor)>;

// Help, version and a wrong option are answered before anything is opened
// or drawn. Otherwise the cursor is saved and body runs inside the error
// trap (run_with_error_trap): a RunEnds that escapes it gives its status,
// a failure goes to trap.
// A program's own long option (ProgramText::own_option) runs own_option
// instead, in place of the body, with nothing saved or drawn.
// open_for_run opens what only a real run needs (tovrin's callbook), once
// the arguments ask for one and before the cursor is saved.
int run_program(const ProgramText& text, ProgramContext& ctx, const ProgramBody& body, const ErrorTrap& trap,
                const std::function<int()>& own_option = {}, const std::function<void()>& open_for_run = {});

// Takes the station lock of lookup_file when the context has one. Another
// job holding it for the whole wait lets the program put its screen right
// (on_refusal), then the cursor goes back to saved_cursor and the run ends
// with kStationLockBusyStatus.
void take_station_lock(ProgramContext& ctx, const std::string& lookup_file, const Position& saved_cursor,
                       const std::function<void()>& on_refusal = {});

}  // namespace hl

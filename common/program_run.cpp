// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/program_run.h"

#include "common/station_lock.h"

namespace hl {

// Settles the arguments first, then opens what the run needs and saves the cursor; only body runs
// inside the trap, so an exception from open_for_run goes straight to the caller.
int run_program(const ProgramText& text, ProgramContext& ctx, const ProgramBody& body, const ErrorTrap& trap,
                const std::function<int()>& own_option, const std::function<void()>& open_for_run) {
  if (auto status = answer_arguments(text, ctx.command_tail, ctx.out, ctx.err)) return *status;
  if (own_option && argument_use(ctx.command_tail, text.own_option) == ArgumentUse::own_option) return own_option();
  if (open_for_run) open_for_run();
  const Position saved_cursor = save_cursor(ctx.console);
  return run_with_error_trap([&] { return body(saved_cursor); }, trap);
}

void take_station_lock(ProgramContext& ctx, const std::string& lookup_file, const Position& saved_cursor,
                       const std::function<void()>& on_refusal) {
  if (!ctx.station_lock) return;
  try {
    ctx.station_lock->take(lookup_file);
  } catch (const RunEnds&) {
    // on_refusal goes first, since its drawing may move the cursor. Failures other than RunEnds
    // skip this handler and leave the cursor where it is.
    if (on_refusal) on_refusal();
    ctx.console.move_to(saved_cursor.row, saved_cursor.col);
    throw;
  }
}

}  // namespace hl

#include "maint/pelmor.h"

#include "common/program_shell.h"
#include "maint/buckets.h"
#include "maint/error_trap.h"
#include "maint/run_options.h"
#include "maint/sort_merge.h"

namespace hl::maint {

namespace {

constexpr const char* kUsage =
    "Usage: pelmor [A]\n"
    "       pelmor --help | -h | -? | /?    pelmor --version\n"
    "\n"
    "Validates, re-dates, purges, sorts and de-duplicates the H-lookup file.\n"
    "  pelmor      asks its questions on the screen (single keys) and leaves\n"
    "              the result in HLOOKUP.NEW in the chosen work directory\n"
    "  pelmor A    asks nothing, reads HLOOKUP.QX in the current directory and\n"
    "              replaces it by the new file (the previous one becomes\n"
    "              HLOOKUP.OLD when that file exists)\n"
    "The letter A counts anywhere in the command tail, in any case (a, /A); a\n"
    "word that begins with - and is none of the above is refused.\n"
    "Rejected lines are appended to PELMOR.REJ. TEMP (or else TMPDIR) names\n"
    "the temporary directory that the questions offer.\n"
    "Exit status: 0 done or quit, 2 unknown option, 90 HLOOKUP.QX not replaced\n"
    "(HLOOKUP.NEW came out empty), 92 another job holds the station lock,\n"
    "93 the keys ran out before the questions were answered (nothing was\n"
    "written), otherwise the number of the error reported.\n";

const ProgramText kPelmorText{"pelmor", kBanner, kUsage};

}  // namespace

// Before the sort test, the work files or any other file is touched:
// another job may be changing the lookup file.
void take_station_lock(Session& s, const RunOptions& o) {
  if (!s.ctx.station_lock) return;
  try {
    s.ctx.station_lock->take(o.input_file);
  } catch (const RunEnds&) {
    if (!o.automatic) s.console.clear();
    s.console.move_to(s.saved_cursor.row, s.saved_cursor.col);
    throw;
  }
}

void release_station_lock(Session& s) {
  if (s.ctx.station_lock) s.ctx.station_lock->release();
}

int run_pelmor(PelmorContext& ctx) {
  // Before anything is opened or drawn: help and a mistyped option touch nothing.
  if (auto status = answer_arguments(kPelmorText, ctx.command_tail, ctx.out, ctx.err)) return *status;
  Session s(ctx);
  return run_with_error_trap(
      [&] {
        RunOptions o = read_run_options(s);
        take_station_lock(s, o);
        EchoTail echo(s.console);
        Buckets buckets = split_into_buckets(s, o, echo);
        return sort_merge_and_replace(s, o, buckets, echo);
      },
      [&](const Failure& failure) { return trap_error(s, failure); });
}

}  // namespace hl::maint

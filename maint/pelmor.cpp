// SPDX-License-Identifier: GPL-3.0-or-later
#include "maint/pelmor.h"

#include "common/program_run.h"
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
    "written), 94 standard output could not be written, otherwise the number\n"
    "of the error reported.\n";

}  // namespace

// Built at the first call and kept until the program ends, so the reference, and the name that
// main takes from it, stay valid throughout the run.
const ProgramText& pelmor_text() {
  static const ProgramText text{"pelmor", kBanner, kUsage};
  return text;
}

// Before the sort test, the work files or any other file is touched:
// another job may be changing the lookup file.
void take_station_lock(Session& s, const RunOptions& o) {
  // The callback clears the screen only in an interactive run; an automatic run leaves it as it
  // is.
  hl::take_station_lock(s.ctx, o.input_file, s.saved_cursor, [&] {
    if (!o.automatic) s.console.clear();
  });
}

void release_station_lock(Session& s) {
  // A context may carry no lock, and then there is nothing to release. The question about an
  // earlier reject file calls this before it waits for a key, and must take the lock again before
  // it touches that file.
  if (s.ctx.station_lock) s.ctx.station_lock->release();
}

int run_pelmor(ProgramContext& ctx) {
  // Lives outside both callbacks, so the failure handler sees the same session, with its saved
  // cursor, that the run was using.
  Session s(ctx);
  return run_program(
      pelmor_text(), ctx,
      [&](const Position& saved_cursor) {
        // Set before anything that can fail in this callback, because trap_error puts the cursor
        // back there.
        s.saved_cursor = saved_cursor;
        RunOptions o = read_run_options(s);
        // The lock needs the input file's name, so it can only follow the options, and it must
        // come before the split, which removes work files and writes buckets.
        take_station_lock(s, o);
        // One tail serves both phases: lines still held when the split returns are written later
        // by the second phase, in order.
        EchoTail echo(s.console);
        Buckets buckets = split_into_buckets(s, o, echo);
        return sort_merge_and_replace(s, o, buckets, echo);
      },
      [&](const Failure& failure) { return trap_error(s, failure); });
}

}  // namespace hl::maint

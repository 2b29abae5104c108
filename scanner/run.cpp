#include "scanner/run.h"

#include "common/atomic_file.h"
#include "common/callsign_service.h"
#include "common/errors.h"
#include "common/program_shell.h"
#include "common/text.h"
#include "scanner/error_trap.h"
#include "scanner/reconcile.h"

namespace hl {

namespace {

constexpr const char* kUsage =
    "Usage: tovrin [R<number>] [S] [UD] [O]\n"
    "       tovrin --help | -h | -? | /?    tovrin --version\n"
    "Scans the message files stored since the last run for routing lines and\n"
    "brings the H-lookup file named in PARMS.QX up to date.\n"
    "  R<number>  start after message <number> instead of the one in LAST.HDR\n"
    "  S          echo the report lines on the screen\n"
    "  UD         also write the update message NETCOL.OUT\n"
    "  O          keep an existing TOVRIN.OUT and add to it\n"
    "Options are found anywhere in the command tail, in any case (tovrin ud s);\n"
    "a word that begins with - and is none of the above is refused.\n"
    "Exit status: 0 done, 2 unknown option, 91 the new H-lookup file was not\n"
    "installed, 92 another job holds the station lock, otherwise the number of\n"
    "the error reported (53 file not found, 61 disk full, ...).\n";

void start(Run& run) {
  Console& console = run.ctx.console;
  run.saved_cursor = save_cursor(console);
  console.show_status(pad_to(std::string("SRV>:Tovrin ") + kVersionText + " processing", kStatusWidth));
}

void read_inputs(Run& run) {
  FileSystem& fs = run.fs;
  run.current_file = kSettingsFile;
  run.settings = read_settings(*fs.open_lines(kSettingsFile));
  // "MSG_DIR = MAIL" means the folder MAIL, not names beginning "MAIL".
  run.settings.base_dir = folder_prefix(fs, run.settings.base_dir);
  run.settings.msg_dir = folder_prefix(fs, run.settings.msg_dir);
  // Before any station file is touched: another job may be changing them.
  if (run.ctx.station_lock) {
    run.current_file = FlockStationLock::lock_path_for(run.settings.hlookup_path);
    run.ctx.station_lock->take(run.settings.hlookup_path);
    run.current_file = kSettingsFile;
  }

  std::string state_path = run.settings.base_dir + kStateFile;
  fs.touch(state_path);
  SavedState state = read_saved_state(*fs.open_lines(state_path));

  run.options = parse_options(run.ctx.command_tail);
  if (run.options.restart) state.last_message = run.options.restart_number;
  // No message could be newer than such a number: refused, rather than a
  // silent stop of this and every later run. R mends a bad LAST.HDR.
  if (too_large_for_message_number(state.last_message)) {
    run.current_file = run.options.restart ? kCommandLineName : state_path;
    raise_error(kOverflow);
  }
  run.state = clamped(state);
  run.ctx.console.show_progress(message_progress_text(run.state.last_message));

  run.exclusion_list = read_exclusion_list(fs, run.settings.base_dir + kExclusionFile);
  run.report.emplace(fs, run.ctx.console, run.ctx.clock,
                     ReportOptions{run.settings.qx_sign, run.options.echo, run.options.keep_report,
                                   run.options.update_message});
  run.report->start();
}

// Reads the new messages in ascending order into the station table.
void harvest(Run& run, std::vector<MessageFile> listed) {
  FileSystem& fs = run.fs;
  Console& console = run.ctx.console;
  Harvester harvester(run.exclusion_list, run.state.header_limit, run.options.update_message);
  bool full = false;
  long long last_read = 0;
  for (const MessageFile& file : listed) {
    if (file.number == last_read) continue;  // another spelling of a number already read
    run.stored_message = file.number;
    std::string formed = "QX" + std::to_string(file.number) + ".MSG";
    console.show_progress(pad_to(formed, kProgressWidth));
    // Names written with leading zeros are not the formed name: passed over.
    if (!equals_ignoring_case(file.name, formed)) continue;
    // The formed name, which the path resolution finds whatever its stored case.
    run.current_file = run.settings.msg_dir + formed;
    if (!fs.exists(run.current_file)) continue;
    auto lines = fs.open_lines(run.current_file);
    ++run.messages_read;
    last_read = file.number;
    console.show_progress(pad_to(formed, kProgressWidth));
    harvester.begin_message();
    std::string line;
    LineResult result = LineResult::next_line;
    while (result == LineResult::next_line && lines->next_line(line)) result = harvester.take_line(std::move(line));
    if (result == LineResult::harvest_ends) {
      full = true;
      break;
    }
  }
  if (!full && !listed.empty()) run.stored_message = listed.back().number;
  run.headers_read = harvester.headers_read();
  run.table = std::move(harvester.table());
}

// One line for cron mail and logs; on the terminal the screen has it.
void say_on_standard_error(Run& run, const std::string& text) {
  if (run.ctx.err_is_screen) {
    run.ctx.console.write_echo_line(text);
  } else {
    run.ctx.err << "tovrin: " << text << "\n" << std::flush;
  }
}

// Brings the H-lookup file in line with the station table, when the harvest
// found anything.
void reconcile_lookup_file(Run& run) {
  if (run.table.empty()) return;
  run.report->compared(run.headers_read, run.messages_read);
  std::string callbook_failure = "busy or failed";
  ReconcileInput input{
      run.fs, run.settings.hlookup_path, run.table,
      [&run, &callbook_failure](std::string_view call) {
        LocationAnswer answer = ask_location(call, run.ctx.service, run.ctx.getenv("SAMAPI"));
        // Where the callbook has no answer, the station's own word for its place.
        if (answer.location.empty() && takes_routing_places(run.settings))
          answer.location = routing_place_of(run.table, call);
        if (answer.service_failed && answer.location.empty()) ++run.locations_missed;
        if (answer.service_failed && !answer.failure.empty()) callbook_failure = answer.failure;
        return answer.location;
      },
      [&run] { return run.stamp(); }};
  ReconcileResult result;
  try {
    result = reconcile(input, *run.report);
  } catch (const DamagedLookupFile&) {
    // Found in what was read, perhaps after a report line was written.
    run.current_file = run.settings.hlookup_path;
    throw;
  }
  if (run.locations_missed > 0) {
    // Said once a run: the entries are written, only their locations wait.
    const std::string why = "the callbook could not be read (" + callbook_failure + "): " +
                            std::to_string(run.locations_missed) + " entries were written without a new location";
    run.report->locations_missed(why);
    say_on_standard_error(run, why);
  }
  if (result.installed) {
    run.entries_changed = result.entries_changed;
    run.report->send_update_message();
  } else {
    run.lookup_short_by = result.expected_size - result.new_size;
  }
}

void show_summary(Run& run) {
  std::string summary = "SRV>:Tovrin ran at (" + time_text(run.ctx.clock.now()) + ") " + "\xFB" +
                        signed_decimal(run.headers_read) + " headers in" + signed_decimal(run.messages_read) +
                        " messages" + signed_decimal(run.entries_changed) + " files changed" + std::string(10, ' ');
  run.ctx.console.show_status(pad_to(summary, kStatusWidth));
  run.ctx.console.move_to(run.saved_cursor.row, run.saved_cursor.col);
}

// The old lookup file stayed: nothing of this run counts as done. The report
// keeps its lines and says so, as do ERROR.LOG and standard error; LAST.HDR
// stays, so the next run reads the same messages again.
int complete_without_lookup_file(Run& run) {
  const std::string& path = run.settings.hlookup_path;
  const std::string why = path + " NOT replaced: its new copy came out " + std::to_string(run.lookup_short_by) +
                          " bytes short of what this run's changes should give";
  run.report->lookup_file_kept(why);
  run.report->finish();
  run.fs.append_text(kErrorLogFile, error_log_record(kLookupNotInstalledStatus, path, run.ctx.clock.now(), why));
  say_on_standard_error(run, why + "; LAST.HDR not advanced");
  show_summary(run);
  return kLookupNotInstalledStatus;
}

int complete(Run& run) {
  if (run.lookup_short_by > 0) return complete_without_lookup_file(run);
  FileSystem& fs = run.fs;
  // Replaced in one step: a state file cut short by a full disk would send
  // the next run back to message 2, over addresses long out of date.
  AtomicFile state(fs, run.settings.base_dir + kStateFile, kStateTemporaryFile);
  state.write(saved_state_text(run.stored_message, run.state.header_limit));
  state.commit();
  run.report->finish();
  show_summary(run);
  return 0;
}

int run_phases(Run& run) {
  read_inputs(run);
  std::vector<MessageFile> listed =
      search_messages(run.fs, run.settings.msg_dir, run.state.last_message, run.ctx.console);
  if (listed.empty()) {
    run.stored_message = run.state.last_message;
  } else {
    harvest(run, std::move(listed));
    reconcile_lookup_file(run);
  }
  return complete(run);
}

}  // namespace

const ProgramText& tovrin_text() {
  // "V2.13F :" without the colon that the start banner runs on with.
  static const std::string banner =
      "Tovrin " + trim_blanks(std::string_view(kVersionText).substr(0, std::string_view(kVersionText).find(':')));
  static const ProgramText text{"tovrin", banner, kUsage};
  return text;
}

int run_tovrin(TovrinContext& ctx) {
  // Before anything is opened or drawn: help and a mistyped option touch nothing.
  if (auto status = answer_arguments(tovrin_text(), ctx.command_tail, ctx.out, ctx.err)) return *status;

  Run run(ctx);
  start(run);
  // The error trap: every failure that a step does not handle ends here.
  return run_with_error_trap(
      [&] {
        try {
          return run_phases(run);
        } catch (const StationLockRefused&) {
          ctx.console.move_to(run.saved_cursor.row, run.saved_cursor.col);
          return kStationLockBusyStatus;
        }
      },
      [&](int number, const std::string& failed_path) { return trap_error(run, number, failed_path); });
}

}  // namespace hl

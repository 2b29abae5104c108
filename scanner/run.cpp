// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/run.h"

#include "common/atomic_file.h"
#include "common/callsign_service.h"
#include "common/errors.h"
#include "common/held_signals.h"
#include "common/pending_message.h"
#include "common/program_run.h"
#include "common/text.h"
#include "scanner/check.h"
#include "scanner/error_trap.h"
#include "scanner/message_store.h"
#include "scanner/reconcile.h"
#include "scanner/white_pages_file.h"

namespace hl {

namespace {

constexpr const char* kUsage =
    "Usage: tovrin [R<number>] [S] [UD] [O]\n"
    "       tovrin --check    tovrin --wp-all\n"
    "       tovrin --help | -h | -? | /?    tovrin --version\n"
    "Scans the message files stored since the last run for routing lines and\n"
    "brings the H-lookup file named in PARMS.QX up to date.\n"
    "  R<number>  start after message <number> instead of the one in LAST.HDR\n"
    "  S          echo the report lines on the screen\n"
    "  UD         also write the update message NETCOL.OUT\n"
    "  O          keep an existing TOVRIN.OUT and add to it\n"
    "  --check    tell how PARMS.QX is read, where the files are and whether a\n"
    "             run could start (status 0, else the error it would end with);\n"
    "             writes nothing and takes no lock\n"
    "  --wp-all   add white-pages update messages for every entry of the\n"
    "             H-lookup file to WPUPDATE.OUT (;TOVRIN_WP in PARMS.QX names\n"
    "             where they go) and change nothing else\n"
    "Options are found anywhere in the command tail, in any case (tovrin ud s);\n"
    "a word that begins with - and is none of the above is refused.\n"
    "Exit status: 0 done, 2 unknown option, 91 the new H-lookup file was not\n"
    "installed, 92 another job holds the station lock, 93 ;TOVRIN_STORE names\n"
    "no store tovrin reads, 94 standard output could not be written, otherwise\n"
    "the number of the error reported (53 file not found, 61 disk full, ...).\n";

// One line for cron mail and logs; on the terminal the screen has it.
void say_on_standard_error(Run& run, const std::string& text) {
  if (run.ctx.err_is_screen) {
    run.ctx.console.write_echo_line(text);
  } else {
    run.ctx.err << tovrin_text().name << ": " << text << "\n" << std::flush;
  }
}

void start(Run& run) {
  Console& console = run.ctx.console;
  console.show_status(pad_to(std::string("SRV>:Tovrin ") + kVersionText + " processing", kStatusWidth));
}

void read_inputs(Run& run) {
  FileSystem& fs = run.fs;
  run.settings = read_settings(*fs.open_lines(kSettingsFile));
  // A store tovrin cannot read: the run ends before it touches a file.
  if (!store_kind_named(run.settings.store)) {
    say_on_standard_error(run, std::string(kSettingsFile) + ": ;TOVRIN_STORE=" + run.settings.store +
                                   " names no message store tovrin reads (" + kStoreNames + ")");
    run.ctx.console.move_to(run.saved_cursor.row, run.saved_cursor.col);
    throw RunEnds{kUnknownStoreStatus};
  }
  // "MSG_DIR = MAIL" means the folder MAIL, not names beginning "MAIL".
  run.settings.base_dir = folder_prefix(fs, run.settings.base_dir);
  run.settings.msg_dir = folder_prefix(fs, run.settings.msg_dir);
  // Before any station file is touched: another job may be changing them.
  take_station_lock(run.ctx, run.settings.hlookup_path, run.saved_cursor);
  // Before anything else: the messages a run ended too early to send.
  PendingMessage(fs, kUpdateFile, kUpdatePendingFile).recover();
  PendingMessage(fs, kWhitePagesFile, kWhitePagesPendingFile).recover();

  std::string state_path = run.settings.base_dir + kStateFile;
  fs.touch(state_path);
  SavedState state = read_saved_state(*fs.open_lines(state_path));

  run.options = parse_options(run.ctx.command_tail);
  if (run.options.restart) state.last_message = run.options.restart_number;
  // No message could be newer than such a number: refused, rather than a
  // silent stop of this and every later run. R mends a bad LAST.HDR.
  if (too_large_for_message_number(state.last_message))
    raise_error(kOverflow, "", "", run.options.restart ? kCommandLineName : state_path);
  // Another mailbox numbers its messages from 1: a first run reads them all.
  run.state = clamped(state, *store_kind_named(run.settings.store) == StoreKind::qx ? 2 : 0);
  run.ctx.console.show_progress(message_progress_text(run.state.last_message));

  run.exclusion_list = read_exclusion_list(fs, run.settings.base_dir + kExclusionFile);
  run.report.emplace(fs, run.ctx.clock,
                     ReportOptions{run.settings.qx_sign, run.options.keep_report, run.options.update_message});
  run.report->start();
}

// Reads the new messages in ascending order into the station table.
void harvest(Run& run, MessageStore& store, const NewMessages& found) {
  Console& console = run.ctx.console;
  Harvester harvester(run.exclusion_list, run.state.header_limit, run.options.update_message);
  bool full = false;
  long long last_read = 0;
  for (const StoredMessage& message : found.messages) {
    if (message.number == last_read) continue;  // another spelling of a number already read
    run.stored_message = message.number;
    console.show_progress(pad_to(message.progress, kProgressWidth));
    auto lines = store.open(message);
    if (!lines) continue;
    ++run.messages_read;
    last_read = message.number;
    console.show_progress(pad_to(message.progress, kProgressWidth));
    harvester.begin_message();
    std::string line;
    LineResult result = LineResult::next_line;
    while (result == LineResult::next_line && lines->next_line(line)) result = harvester.take_line(std::move(line));
    if (result == LineResult::harvest_ends) {
      full = true;
      break;
    }
  }
  if (!full) run.stored_message = found.resume_number;
  run.headers_read = harvester.headers_read();
  run.table = std::move(harvester.table());
}

// With ;TOVRIN_WP: the station's own entry, read before the reconciliation
// changes anything, so that a failure to read it leaves the whole run to be
// done again.
std::optional<WhitePagesEntry> white_pages_station_entry(Run& run) {
  if (run.settings.white_pages_to.empty()) return std::nullopt;
  return entry_in_lookup_file(run.fs, run.settings.hlookup_path, run.settings.qx_sign);
}

// With ;TOVRIN_WP: the white-pages update messages of the entries this run
// is about to install, and what was left out of them.
WhitePagesOutcome white_pages_outcome(Run& run, const InstalledEntries& installed, std::optional<WhitePagesEntry> own) {
  const RunSettings& s = run.settings;
  if (s.white_pages_to.empty() || installed.entries().empty()) return {};
  // The entry as this run wrote it, if it did.
  if (const WhitePagesEntry* written = installed.find(s.qx_sign)) own = *written;
  return white_pages_update(s, installed.entries(), own, run.ctx.clock.utc_now());
}

// What was left out of WPUPDATE.OUT, and why nothing was written where
// nothing was, goes into the report.
void tell_white_pages_notes(Run& run, const WhitePagesOutcome& outcome) {
  std::vector<std::string> notes;
  for (const std::string& text : outcome.left_out) notes.push_back(std::string(kWhitePagesFile) + ": " + text);
  if (!outcome.not_written.empty()) {
    std::string why = std::string(kWhitePagesFile) + " not written: " + outcome.not_written;
    notes.push_back(why);
    say_on_standard_error(run, why);
  }
  run.report->white_pages_notes(notes);
}

// The new lookup file and its messages go out together: the update message
// and the white-pages messages wait on the disk in their side files while
// the file is installed, a kill at any point leaves them for the next run to
// send, and a signal that asks the run to end takes effect once all are out.
void install_with_messages(Run& run, AtomicFile& new_file, std::string_view white_pages) {
  HeldSignals held;
  PendingMessage white_pages_pending(run.fs, kWhitePagesFile, kWhitePagesPendingFile);
  run.report->prepare_update_message(run.settings.hlookup_path, new_file.temporary_path());
  try {
    if (!white_pages.empty())
      white_pages_pending.prepare(white_pages, run.settings.hlookup_path, new_file.temporary_path());
    new_file.commit();
  } catch (...) {
    run.lookup_installed = new_file.installed();
    if (!run.lookup_installed) {
      run.report->withdraw_update_message();
      white_pages_pending.withdraw();
    }
    throw;
  }
  run.lookup_installed = true;
  run.report->send_update_message();
  white_pages_pending.send();
}

// Brings the H-lookup file in line with the station table, when the harvest
// found anything.
void reconcile_lookup_file(Run& run) {
  if (run.table.empty()) return;
  run.report->compared(run.headers_read, run.messages_read);
  ScreenEcho screen(run.ctx.console, run.ctx.clock, run.options.echo, *run.report);
  screen.compared(run.headers_read, run.messages_read);
  InstalledEntries installed(screen);
  std::optional<WhitePagesEntry> station_entry = white_pages_station_entry(run);
  WhitePagesOutcome white_pages;
  std::string callbook_failure = "busy or failed";
  ReconcileInput input{run.fs,
                       run.settings.hlookup_path,
                       run.table,
                       [&run, &callbook_failure](std::string_view call) {
                         LocationAnswer answer = ask_location(call, run.service(), run.ctx.getenv("SAMAPI"));
                         // Where the callbook has no answer, the station's own word for its place.
                         if (answer.location.empty() && takes_routing_places(run.settings))
                           answer.location = routing_place_of(run.table, call);
                         if (answer.service_failed && answer.location.empty()) ++run.locations_missed;
                         if (answer.service_failed && !answer.failure.empty()) callbook_failure = answer.failure;
                         return answer.location;
                       },
                       [&run] { return run.stamp(); },
                       [&](AtomicFile& new_file) {
                         white_pages = white_pages_outcome(run, installed, station_entry);
                         install_with_messages(run, new_file, white_pages.bytes);
                       }};
  ReconcileResult result = reconcile(input, installed);
  if (run.locations_missed > 0) {
    // Said once a run: the entries are written, only their locations wait.
    const std::string why = "the callbook could not be read (" + callbook_failure +
                            "): " + std::to_string(run.locations_missed) +
                            " entries were written without a new location";
    run.report->locations_missed(why);
    say_on_standard_error(run, why);
  }
  if (result.installed) {
    run.entries_changed = result.entries_changed;
    tell_white_pages_notes(run, white_pages);
  } else {
    run.lookup_short_by = result.expected_size - result.new_size;
  }
}

void show_summary(Run& run) {
  std::string summary = "SRV>:Tovrin ran at (" + time_text(run.ctx.clock.now()) + ") " +
                        std::string(1, static_cast<char>(kCheckMark)) + signed_decimal(run.headers_read) +
                        " headers in" + signed_decimal(run.messages_read) + " messages" +
                        signed_decimal(run.entries_changed) + " files changed" + std::string(10, ' ');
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
  // A lookup file named LAST.TEM (in any case) beside LAST.HDR is not to be
  // opened as LAST.HDR's copy, which would empty it.
  AtomicFile state(fs, run.settings.base_dir + kStateFile, kStateTemporaryFile, run.settings.hlookup_path);
  state.write(saved_state_text(run.stored_message, run.state.header_limit));
  try {
    state.commit();
  } catch (...) {
    run.state_saved = state.installed();
    throw;
  }
  run.state_saved = true;
  run.report->finish();
  show_summary(run);
  return 0;
}

int run_phases(Run& run) {
  read_inputs(run);
  auto store = make_message_store(*store_kind_named(run.settings.store), run.fs, run.settings.msg_dir, run.ctx.console);
  NewMessages found = store->list_new({run.state.last_message, !run.options.restart, run.settings.base_dir + kStateFile,
                                       std::chrono::system_clock::now()});
  if (found.renumbered || found.wrapped) {
    std::string note = renumbered_note(found, run.state.last_message);
    run.report->store_renumbered(note);
    say_on_standard_error(run, note);
  }
  if (found.messages.empty()) {
    run.stored_message = found.resume_number;
  } else {
    harvest(run, *store, found);
    reconcile_lookup_file(run);
  }
  return complete(run);
}

}  // namespace

const ProgramText& tovrin_text() {
  // "V2.13F :" without the colon that the start banner runs on with.
  static const std::string banner =
      "Tovrin " + trim_blanks(std::string_view(kVersionText).substr(0, std::string_view(kVersionText).find(':')));
  static const ProgramText text{"tovrin", banner, kUsage, "--check"};
  return text;
}

int run_tovrin(TovrinContext& ctx) {
  if (asks_white_pages_all(ctx.command_tail)) return run_white_pages_all(ctx);
  Run run(ctx);
  return run_program(
      tovrin_text(), ctx,
      [&](const Position& saved_cursor) {
        run.saved_cursor = saved_cursor;
        start(run);
        return run_phases(run);
      },
      [&](const Failure& failure) { return trap_error(run, failure); }, [&] { return check_station(ctx); },
      [&] {
        if (ctx.open_service) run.opened_service = ctx.open_service();
      });
}

}  // namespace hl

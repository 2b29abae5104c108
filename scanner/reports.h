// SPDX-License-Identifier: GPL-3.0-or-later
// The report TOVRIN.OUT, the update message NETCOL.OUT and what the screen
// shows of the report. Each group of report lines is appended and the file
// closed again, so what was written survives an abnormal end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/console.h"
#include "common/file_system.h"
#include "common/pending_message.h"
#include "scanner/entry_events.h"

namespace hl {

inline constexpr const char* kReportFile = "TOVRIN.OUT";
inline constexpr const char* kUpdateFile = "NETCOL.OUT";
// This run's update message while the lookup file it announces is being
// installed; one left behind is sent by the next run.
inline constexpr const char* kUpdatePendingFile = "NETCOL.PND";
// Below this many bytes a report or update message is not worth keeping.
inline constexpr long long kShortestKeptOutput = 125;

struct ReportOptions {
  std::string sign;             // QX_SIGN
  bool keep_report = false;     // O
  bool update_message = false;  // UD
};

// The run's report and update message, files only; listens to the
// reconciliation.
class RunReport : public EntryEvents {
 public:
  RunReport(FileSystem& fs, Clock& clock, ReportOptions options)
      : fs_(fs), clock_(clock), options_(std::move(options)) {}

  // The header of a new report, unless an old one is kept (option O).
  void start();
  // The "Compared" lines, when the reconciliation begins.
  void compared(long long headers, long long messages);

  void entry_found(std::string_view call_column) override;
  void entry_changed(std::string_view old_line, std::string_view call_field, std::string_view address,
                     std::string_view tail) override;
  void entry_appended(std::string_view call_field, std::string_view address, std::string_view tail) override;

  // Just before new_lookup_path is installed as lookup_path: this run's
  // update message, kept aside until now, with its trailer, is made
  // durable in NETCOL.PND, unless NETCOL.OUT would stay short of
  // kShortestKeptOutput (then it is to be deleted).
  void prepare_update_message(const std::string& lookup_path, const std::string& new_lookup_path);
  // Once it is installed: the message is added to NETCOL.OUT whole (or the
  // short file deleted) and NETCOL.PND removed. Without prepare and send
  // NETCOL.OUT is never touched.
  void send_update_message();
  // The lookup file was not installed: no message, no NETCOL.PND.
  void withdraw_update_message() noexcept;
  // The line that says the lookup file was not replaced, and why.
  void lookup_file_kept(std::string_view why);
  // The line that says the callbook could not give locations.
  void locations_missed(std::string_view why);
  // What became of the white-pages update: one line each, then an empty one.
  void white_pages_notes(const std::vector<std::string>& notes);
  // The line that says the message store was renumbered.
  void store_renumbered(std::string_view note);

  // At completion: a report short of kShortestKeptOutput is deleted.
  void finish();
  // The last line of the report of a run that ended in the error trap,
  // once start() has made or kept the report.
  void run_failed(std::string_view why);

 private:
  void update_message_entry(std::string_view call_field, std::string_view address);

  enum class UpdateState { none, requested, started };

  FileSystem& fs_;
  Clock& clock_;
  ReportOptions options_;
  UpdateState update_ = options_.update_message ? UpdateState::requested : UpdateState::none;
  std::string update_message_;  // this run's lines of NETCOL.OUT, not yet sent
  PendingMessage pending_{fs_, kUpdateFile, kUpdatePendingFile};
  bool remove_short_update_ = false;
  bool begun_ = false;  // this run's report is in TOVRIN.OUT
};

// What the screen shows of the reconciliation: the progress field, and with
// option S the report lines, which scroll up above the status line. It
// passes every event on to next (the report): the progress field is drawn
// before, the echo once the report has the entry's lines, so a report that
// could not be written is not echoed.
class ScreenEcho : public EntryEvents {
 public:
  ScreenEcho(Console& console, Clock& clock, bool echo, EntryEvents& next)
      : console_(console), clock_(clock), echo_(echo), next_(next) {}

  // The "Compared" line, once the report has it.
  void compared(long long headers, long long messages);

  void entry_found(std::string_view call_column) override;
  void entry_changed(std::string_view old_line, std::string_view call_field, std::string_view address,
                     std::string_view tail) override;
  void entry_appended(std::string_view call_field, std::string_view address, std::string_view tail) override;

 private:
  Console& console_;
  Clock& clock_;
  bool echo_;  // S
  EntryEvents& next_;
};

}  // namespace hl

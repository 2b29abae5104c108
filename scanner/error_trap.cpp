// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/error_trap.h"

#include <ostream>

#include "common/errors.h"
#include "common/program_shell.h"
#include "common/text.h"
#include "hfile/entry.h"
#include "scanner/run.h"

namespace hl {

// Reports a failed run in several places, each built from the same error number and file name.
// trap_error leads: it shows the error screen, appends the record built by error_log_record, then
// has end_report close the run's own report. Failures while writing the log or the report are
// caught, so control still reaches the exit status.
std::string error_log_record(int number, std::string_view file, const DateTime& when, std::string_view message) {
  std::string record = "*** Tovrin *** Execution error #" + signed_decimal(number) + kLineEnd;
  record += date_text(when) + " " + time_text(when) + kLineEnd;
  record += (message.empty() ? error_message(number, file) : std::string(message)) + kLineEnd;
  if (!file.empty()) record += "Last file opened " + std::string(file) + kLineEnd;
  record += std::string(66, '-') + kLineEnd;
  return record;
}

namespace {

// The report of this run, once begun, says last that the run failed and
// what of it stands; a report that cannot take the line is left as it is.
void end_report(Run& run, int number, const std::string& file) {
  if (!run.report) return;
  std::string message = error_message(number, file);
  if (message.empty()) message = "Execution error";
  // Error 53 on PARMS.QX before anything is installed gives "error 53 <message> (PARMS.QX); none
  // of this run's changes was installed".
  std::string why = "error " + std::to_string(number) + " " + message;
  if (!file.empty()) why += " (" + file + ")";
  // state_saved is tested first: were lookup_installed asked before it, a run with both set would
  // be told that LAST.HDR was not advanced.
  if (run.state_saved) why += "; this run's work was done and LAST.HDR advanced";
  else if (run.lookup_installed)
    why += "; this run's changes were installed in " + run.settings.hlookup_path + ", LAST.HDR was not advanced";
  else why += "; none of this run's changes was installed";
  // An exception leaving here would skip the cursor, the standard error line and the exit status
  // in trap_error.
  try {
    run.report->run_failed(why);
  } catch (...) {
  }
}

}  // namespace

int trap_error(Run& run, const Failure& failure) {
  Console& console = run.ctx.console;
  const int number = failure.number;
  const std::string& file = failure.file_name;
  const std::string last_file_line = "                  Last file opened was " + file;
  if (number == kIllegalFunctionCall)
    show_error_screen(console, number, file,
                      {last_file_line, "         You may have embedded control characters in your Hlookup.qx"});
  else show_error_screen(console, number, file, {last_file_line});
  console.bell();
  try {
    run.ctx.fs.append_text(kErrorLogFile, error_log_record(number, file, run.ctx.clock.now()));
  } catch (const NumberedError& e) {
    // No second trap: say so on the console and end.
    console.write_line("ERROR.LOG not written: " + error_message(e.number(), kErrorLogFile));
  } catch (...) {
    console.write_line("ERROR.LOG not written");
  }
  end_report(run, number, file);
  // Done after the last console output, which could move the cursor again.
  console.move_to(run.saved_cursor.row, run.saved_cursor.col);
  if (!run.ctx.err_is_screen)
    run.ctx.err << error_line(tovrin_text().name, failure.failed_path, file, number) << std::flush;
  return failure_status(number);
}

}  // namespace hl

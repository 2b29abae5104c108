// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/error_trap.h"

#include <ostream>

#include "common/errors.h"
#include "common/program_shell.h"
#include "common/text.h"

namespace hl {

std::string error_log_record(int number, std::string_view current_file, const DateTime& when,
                             std::string_view message) {
  std::string record = "*** Tovrin *** Execution error #" + signed_decimal(number) + "\r\n";
  record += date_text(when) + " " + time_text(when) + "\r\n";
  record += (message.empty() ? error_message(number, current_file) : std::string(message)) + "\r\n";
  if (!current_file.empty()) record += "Last file opened " + std::string(current_file) + "\r\n";
  record += std::string(66, '-') + "\r\n";
  return record;
}

namespace {

// The report of this run, once begun, says last that the run failed and
// what of it stands; a report that cannot take the line is left as it is.
void end_report(Run& run, int number) {
  if (!run.report) return;
  std::string message = error_message(number, run.current_file);
  if (message.empty()) message = "Execution error";
  std::string why = "error " + std::to_string(number) + " " + message;
  if (!run.current_file.empty()) why += " (" + run.current_file + ")";
  if (run.state_saved)
    why += "; this run's work was done and LAST.HDR advanced";
  else if (run.lookup_installed)
    why += "; this run's changes were installed in " + run.settings.hlookup_path + ", LAST.HDR was not advanced";
  else
    why += "; none of this run's changes was installed";
  const std::string in_hand = run.current_file;
  try {
    run.report->run_failed(why);
  } catch (...) {
  }
  run.current_file = in_hand;
}

}  // namespace

int trap_error(Run& run, int number, const std::string& failed_path) {
  Console& console = run.ctx.console;
  const std::string last_file_line = "                  Last file opened was " + run.current_file;
  if (number == kIllegalFunctionCall)
    show_error_screen(console, number, run.current_file,
                      {last_file_line, "         You may have embedded control characters in your Hlookup.qx"});
  else
    show_error_screen(console, number, run.current_file, {last_file_line});
  console.bell();
  try {
    run.ctx.fs.append_text(kErrorLogFile, error_log_record(number, run.current_file, run.ctx.clock.now()));
  } catch (const NumberedError& e) {
    // No second trap: say so on the console and end.
    console.write_line("ERROR.LOG not written: " + error_message(e.number(), kErrorLogFile));
  } catch (...) {
    console.write_line("ERROR.LOG not written");
  }
  end_report(run, number);
  console.move_to(run.saved_cursor.row, run.saved_cursor.col);
  if (!run.ctx.err_is_screen) run.ctx.err << error_line("tovrin", failed_path, run.current_file, number) << std::flush;
  return failure_status(number);
}

}  // namespace hl

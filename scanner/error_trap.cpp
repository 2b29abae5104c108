#include "scanner/error_trap.h"

#include <ostream>

#include "common/errors.h"
#include "common/program_shell.h"
#include "common/text.h"
#include "hfile/entry.h"

namespace hl {

std::string error_log_record(int number, std::string_view file, const DateTime& when,
                             std::string_view message) {
  std::string record = "*** Tovrin *** Execution error #" + signed_decimal(number) + kLineEnd;
  record += date_text(when) + " " + time_text(when) + kLineEnd;
  record += (message.empty() ? error_message(number, file) : std::string(message)) + kLineEnd;
  if (!file.empty()) record += "Last file opened " + std::string(file) + kLineEnd;
  record += std::string(66, '-') + kLineEnd;
  return record;
}

int trap_error(Run& run, const Failure& failure) {
  Console& console = run.ctx.console;
  const int number = failure.number;
  const std::string& file = failure.file_name;
  const std::string last_file_line = "                  Last file opened was " + file;
  if (number == kIllegalFunctionCall)
    show_error_screen(console, number, file,
                      {last_file_line, "         You may have embedded control characters in your Hlookup.qx"});
  else
    show_error_screen(console, number, file, {last_file_line});
  console.bell();
  try {
    run.ctx.fs.append_text(kErrorLogFile, error_log_record(number, file, run.ctx.clock.now()));
  } catch (const NumberedError& e) {
    // No second trap: say so on the console and end.
    console.write_line("ERROR.LOG not written: " + error_message(e.number(), kErrorLogFile));
  } catch (...) {
    console.write_line("ERROR.LOG not written");
  }
  console.move_to(run.saved_cursor.row, run.saved_cursor.col);
  if (!run.ctx.err_is_screen) run.ctx.err << error_line("tovrin", failure.failed_path, file, number) << std::flush;
  return failure_status(number);
}

}  // namespace hl

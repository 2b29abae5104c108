#include "scanner/error_trap.h"

#include "common/errors.h"
#include "common/program_shell.h"
#include "common/text.h"

namespace hl {

std::string error_log_record(int number, std::string_view current_file) {
  std::string record = "*** Tovrin *** Execution error #" + signed_decimal(number) + "\r\n";
  record += "\r\n\r\n";
  if (!current_file.empty()) record += "Last file opened " + std::string(current_file) + "\r\n";
  record += std::string(66, '-') + "\r\n";
  return record;
}

int trap_error(Run& run, int number) {
  Console& console = run.ctx.console;
  const std::string last_file_line = "                  Last file opened was " + run.current_file;
  if (number == kIllegalFunctionCall)
    show_error_screen(console, number, run.current_file,
                      {last_file_line, "         You may have embedded control characters in your Hlookup.qx"});
  else
    show_error_screen(console, number, run.current_file, {last_file_line});
  console.bell();
  try {
    run.ctx.fs.append_text(kErrorLogFile, error_log_record(number, run.current_file));
  } catch (const NumberedError& e) {
    // No second trap: say so on the console and end.
    console.write_line("ERROR.LOG not written: " + error_message(e.number(), kErrorLogFile));
  } catch (...) {
    console.write_line("ERROR.LOG not written");
  }
  console.move_to(run.saved_cursor.row, run.saved_cursor.col);
  return failure_status(number);
}

}  // namespace hl

#include "scanner/error_trap.h"

#include "common/errors.h"
#include "common/text.h"

namespace hl {

std::string error_log_record(int number, std::string_view last_file) {
  std::string record = "*** Tovrin *** Execution error #" + signed_decimal(number) + "\r\n";
  record += "\r\n\r\n";
  if (!last_file.empty()) record += "Last file opened " + std::string(last_file) + "\r\n";
  record += std::string(66, '-') + "\r\n";
  return record;
}

int trap_error(Run& run, int number) {
  Console& console = run.ctx.console;
  console.begin_error_report();
  console.clear();
  console.move_to(12, 12);
  console.write_line("Execution Error #" + spaced_decimal(number) + " " + error_message(number, run.last_file));
  console.write_line("                  Last file opened was " + run.last_file);
  if (number == kIllegalFunctionCall)
    console.write_line("         You may have embedded control characters in your Hlookup.qx");
  console.bell();
  try {
    run.ctx.fs.append_text(kErrorLogFile, error_log_record(number, run.last_file));
  } catch (const NumberedError& e) {
    // No second trap: say so on the console and end.
    console.write_line("ERROR.LOG not written: " + error_message(e.number(), kErrorLogFile));
  } catch (...) {
    console.write_line("ERROR.LOG not written");
  }
  console.move_to(run.saved_cursor.row, run.saved_cursor.col);
  return number & 0xFF;
}

}  // namespace hl

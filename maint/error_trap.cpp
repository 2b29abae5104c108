#include "maint/error_trap.h"

#include "common/errors.h"
#include "common/text.h"

namespace hl::maint {

int report_error(Session& s, int number) {
  Console& c = s.console;
  c.begin_error_report();
  c.clear();
  c.move_to(12, 12);
  c.write("Execution Error #" + spaced_decimal(number) + " " + error_message(number, s.current_file));
  c.end_line();
  c.write("         Possibly the error was in opening this file " + s.current_file);
  c.end_line();
  c.bell();
  c.move_to(s.saved_cursor.row, s.saved_cursor.col);
  if (number >= 1 && number <= 255) return number;
  return 255;
}

}  // namespace hl::maint

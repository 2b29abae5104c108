// SPDX-License-Identifier: GPL-3.0-or-later
#include "maint/error_trap.h"

#include <ostream>

#include "common/program_shell.h"
#include "maint/pelmor.h"

namespace hl::maint {

int trap_error(Session& s, const Failure& failure) {
  Console& c = s.console;
  const int number = failure.number;
  const std::string& file = failure.file_name;
  show_error_screen(c, number, file, {"         Possibly the error was in opening this file " + file});
  c.bell();
  // Comes after the error screen, whose output moves the cursor; the position is the one
  // run_pelmor stored before it read the options.
  c.move_to(s.saved_cursor.row, s.saved_cursor.col);
  if (!s.ctx.err_is_screen)
    s.ctx.err << error_line(pelmor_text().name, failure.failed_path, file, number) << std::flush;
  // The status comes from the failure's number alone, so it is the same whether or not standard
  // error got its line.
  return failure_status(number);
}

}  // namespace hl::maint

// SPDX-License-Identifier: GPL-3.0-or-later
#include "maint/error_trap.h"

#include <ostream>

#include "common/program_shell.h"

namespace hl::maint {

int trap_error(Session& s, int number, const std::string& failed_path) {
  Console& c = s.console;
  show_error_screen(c, number, s.current_file,
                    {"         Possibly the error was in opening this file " + s.current_file});
  c.bell();
  c.move_to(s.saved_cursor.row, s.saved_cursor.col);
  if (!s.ctx.err_is_screen) s.ctx.err << error_line("pelmor", failed_path, s.current_file, number) << std::flush;
  return failure_status(number);
}

}  // namespace hl::maint

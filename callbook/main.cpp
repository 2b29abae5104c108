// SPDX-License-Identifier: GPL-3.0-or-later
// callbook: fills the station's callbook from the public licence data and
// shows what Tovrin would write for a call sign.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "callbook/tool.h"
#include "common/process.h"
#include "common/program_shell.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  const int status =
      hl::run_callbook_tool(words, hl::process_environment(), std::cout, std::cerr, isatty(STDOUT_FILENO));
  return hl::finish_standard_output("callbook", status);
}

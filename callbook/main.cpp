// callbook: fills the station's callbook from the public licence data and
// shows what Tovrin would write for a call sign.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "callbook/tool.h"
#include "common/process.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  return hl::run_callbook_tool(words, hl::process_environment(), std::cout, std::cerr, isatty(STDOUT_FILENO));
}

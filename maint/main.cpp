#include <cstdlib>
#include <iostream>

#include "common/clock.h"
#include "common/console.h"
#include "common/file_system.h"
#include "maint/commands.h"
#include "maint/pelmor.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  hl::PosixFileSystem fs;
  auto console = hl::make_system_console();  // writes nothing until used
  hl::SystemClock clock;
  hl::maint::InProcessCommandRunner commands(fs, *console);
  hl::maint::PelmorContext ctx{fs,
                               *console,
                               clock,
                               commands,
                               [](const std::string& name) -> std::optional<std::string> {
                                 const char* v = std::getenv(name.c_str());
                                 if (!v) return std::nullopt;
                                 return std::string(v);
                               },
                               tail,
                               std::cout};
  int status = hl::maint::run_pelmor(ctx);
  std::cout.flush();
  return status;
}

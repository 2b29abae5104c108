// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/process.h"

#include <cerrno>
#include <cstdlib>

namespace hl {

Environment process_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

std::string command_tail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

std::optional<std::chrono::seconds> seconds_from_environment(const Environment& getenv, const std::string& name,
                                                             std::chrono::seconds longest) {
  auto value = getenv(name);
  if (!value || value->empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long seconds = std::strtoll(value->c_str(), &end, 10);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  if (errno != 0 || !end || *end != '\0' || seconds < 0) return std::nullopt;
  return std::chrono::seconds(seconds < longest.count() ? seconds : longest.count());
}

}  // namespace hl

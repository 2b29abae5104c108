// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/process.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace hl {

// Reads what the process was started with; the variable lookup is a callable, so
// seconds_from_environment works with whichever one its caller passes.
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
  if (!value) return std::nullopt;
  const std::string_view blanks = " \t";
  std::string_view text = *value;
  std::size_t from = text.find_first_not_of(blanks);
  if (from == std::string_view::npos) return std::nullopt;
  // A first non-blank was found, so a last one exists too: " 20 " gives from 1 and last 2, hence
  // length 2.
  text = text.substr(from, text.find_last_not_of(blanks) + 1 - from);
  // Digits only: a sign, a fraction or a word is no wait.
  long long seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars accepts a minus, so -5 needs its own test; +5 fails to parse, and 2.5 stops before
  // the end.
  if (error != std::errc() || end != text.data() + text.size() || text.front() == '-') return std::nullopt;
  // Too long a wait is cut, not refused: 900 with longest 600 gives 600.
  return std::chrono::seconds(seconds < longest.count() ? seconds : longest.count());
}

}  // namespace hl

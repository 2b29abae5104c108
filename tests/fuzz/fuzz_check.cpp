// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fuzz/fuzz_check.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace hl::fuzz {

namespace {
// Reports broken properties and cuts inputs into parts. One process-wide flag, false at the start,
// decides whether fail() throws or aborts, so raise_on_failure() has to run before the first
// check.
bool raise_failures = false;
}

void raise_on_failure() { raise_failures = true; }

void fail(const std::string& what, std::string_view input) {
  if (raise_failures) throw std::logic_error(what);
  std::fprintf(stderr, "broken property: %s (input of %zu bytes)\n", what.c_str(), input.size());
  std::abort();
}

std::vector<std::string> split_parts(std::string_view input, std::size_t max_parts) {
  std::vector<std::string> parts;
  while (parts.size() + 1 < max_parts) {
    std::size_t at = input.find(kPartSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(input.substr(0, at));
    input.remove_prefix(at + kPartSeparator.size());
  }
  // Added even when empty, so callers may read parts[0] for any input; further separators stay
  // inside it.
  parts.emplace_back(input);
  return parts;
}

}  // namespace hl::fuzz

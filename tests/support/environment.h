// SPDX-License-Identifier: GPL-3.0-or-later
// A process environment made of a test's own variables.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "common/process.h"

namespace hl::test {

// Answers from a copy of vars; a name not in it is unset.
inline Environment environment_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace hl::test

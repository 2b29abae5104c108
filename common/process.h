// SPDX-License-Identifier: GPL-3.0-or-later
// What a program gets from the process that runs it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace hl {

// Looks up an environment variable; nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The environment of this process.
Environment process_environment();

// The command tail: the arguments joined by single blanks, so that
// `tovrin UD R 20` and `tovrin "UD R 20"` mean the same.
std::string command_tail(int argc, char** argv);

}  // namespace hl

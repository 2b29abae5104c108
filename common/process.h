// SPDX-License-Identifier: GPL-3.0-or-later
// What a program gets from the process that runs it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace hl {

// Looks up an environment variable; nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The environment of this process.
Environment process_environment();

// A wait given in the environment variable name: whole seconds, blanks and
// tabs around the number allowed, at most longest. Nothing when the variable
// is unset or empty, or holds no whole number of seconds (a sign, a
// fraction, a word, more digits than a long long holds): the caller's
// default then stands. The one reading of a wait for every program
// (HLOOKUP_LOCK_WAIT, CALLBOOK_BUSY_WAIT).
std::optional<std::chrono::seconds> seconds_from_environment(const Environment& getenv, const std::string& name,
                                                             std::chrono::seconds longest);

// The command tail: the arguments joined by single blanks, so that
// `tovrin UD R 20` and `tovrin "UD R 20"` mean the same.
std::string command_tail(int argc, char** argv);

}  // namespace hl

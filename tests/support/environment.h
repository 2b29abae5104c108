// SPDX-License-Identifier: GPL-3.0-or-later
// A process environment made of a test's own variables, and the changes a
// child process's environment gets.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

// Changes to the environment a child process inherits from the test: a
// name with its value, or with kUnset to take the variable away.
using EnvChanges = std::map<std::string, std::string>;
inline const std::string kUnset = "\x01";

// The changes also, with each of names taken away (a name also sets wins).
inline EnvChanges unset(std::initializer_list<const char*> names, EnvChanges also = {}) {
  for (const char* name : names) also.emplace(name, kUnset);
  return also;
}

// A run that reaches neither the multiplex service nor a callbook of the
// test machine's (SAMAPI and CALLBOOK unset), with the changes also.
inline EnvChanges no_callbook(EnvChanges also = {}) { return unset({"SAMAPI", "CALLBOOK"}, std::move(also)); }

// In a forked child before it runs its program: makes the changes.
inline void apply_in_child(const EnvChanges& changes) {
  for (const auto& [name, value] : changes) {
    if (value == kUnset) unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
  }
}

// In a forked child: becomes program with args; 127 when it cannot.
[[noreturn]] inline void exec_program(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

}  // namespace hl::test

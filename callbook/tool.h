// SPDX-License-Identifier: GPL-3.0-or-later
// The callbook tool: its command line, the commands and what they print, as
// a library so that its tests need not start the binary.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "common/process.h"

namespace hl {

// The --help text, lines ended by "\n", none wider than 80 columns.
extern const char* const kCallbookUsage;

inline constexpr int kCallbookNoLocation = 1;  // lookup found no location
inline constexpr int kCallbookFailure = 2;     // wrong use, bad input or no usable database

// What the words after the program name ask for.
struct CallbookCommand {
  std::string name;      // import-fcc, import-fcc-daily, import-ised, lookup, info
  std::string argument;  // the PATH or CALL; "" for info
  bool force = false;    // --force: a complete list may remove most of its source's licences
};

// The command the words give, or why they are wrong use ("unknown command
// frob", "lookup takes one CALL"); an option word (help, version, unknown)
// as the first word is answered by the program shell before this.
bool parse_callbook_command(const std::vector<std::string>& words, CallbookCommand& command, std::string& wrong);

// Runs the whole tool on its words and returns the exit status: help and
// version answered by the program shell, wrong use as one line naming the
// word and "Try 'callbook --help'" on err, a failure as "callbook: ..." on
// err. terminal: standard output is a terminal (import progress is shown).
int run_callbook_tool(const std::vector<std::string>& words, const Environment& env, std::ostream& out,
                      std::ostream& err, bool terminal);

// l_am_mon.zip (or its folder) and its kind are the FCC's daily files.
bool named_as_daily(const std::string& path);
// The call sign of a lookup: upper case, without blanks or an SSID (W1AW-1).
std::string lookup_call(const std::string& text);
// The day (days since 1970) of a counts line such as "File Creation Date:
// Sun Dec 21 12:02:37 EST 2025"; -1 when it names none.
long long day_of_counts(const std::string& line);

}  // namespace hl

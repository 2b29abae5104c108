// SPDX-License-Identifier: GPL-3.0-or-later
// Running a program on a pseudo-terminal in a test.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace hl::test {

// Opens a pseudo-terminal; returns the master descriptor (-1 on failure) and
// sets slave_name.
int open_pty(std::string& slave_name);

// In a forked child: makes the slave its controlling terminal and its
// standard input, output and error, in a UTF-8 locale.
void become_pty_child(const std::string& slave_name, int master);

// Sets the size that the pseudo-terminal reports to its programs.
void set_window_size(int master, int rows, int columns);

struct TerminalRun {
  std::string output;  // every byte the program wrote to the terminal
  int status = -1;     // exit status, or 128 + signal
};

// Runs program with args in dir on a pseudo-terminal of rows by columns (0
// leaves the size unset, as some terminals do), in a UTF-8 locale unless env
// says otherwise (changes as environment.h makes them). The cursor query is
// answered with answer_row, column 1.
TerminalRun run_on_terminal(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                            int rows, int columns, int answer_row, const std::map<std::string, std::string>& env = {});

}  // namespace hl::test

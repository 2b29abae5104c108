// SPDX-License-Identifier: GPL-3.0-or-later
// Running a program on a pseudo-terminal in a test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/environment.h"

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
  std::string output;            // every byte the program wrote to the terminal
  int status = -1;               // exit status, or 128 + signal
  int wait_status = -1;          // as waitpid gave it
  bool canonical_after = false;  // the terminal left in line mode with echo
};

struct TerminalOptions {
  int rows = 0, columns = 0;  // rows 0 leaves the size unset, as some terminals do
  // The answer to the cursor query; row 0 leaves the query unanswered.
  int answer_row = 7, answer_column = 1;
  EnvChanges env;     // after the UTF-8 locale is set
  int error_fd = -1;  // standard error goes there instead of the terminal
  // A small session leader runs the program in a process group of its own,
  // as a shell does, so that Ctrl-Z really stops it; at each stop the
  // leader writes kContinued and lets it go on. Its exit status is the
  // program's, plus 10 when a stop found the terminal not in line mode
  // with echo.
  bool job_control = false;
};
inline constexpr const char* kContinued = "[continued]";

// A program running on a pseudo-terminal of its own while the test reads
// what it writes and types at it. The cursor query is answered as the
// options say. An unfinished program is killed with the object.
class TerminalSession {
 public:
  TerminalSession(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                  const TerminalOptions& options = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads until part has been written times times in all; false when ten
  // seconds pass without more output, or the output ends, before that.
  bool wait_for(const std::string& part, std::size_t times = 1);
  // Types bytes, a moment after the prompt was written so that the program
  // reads them as it would from a sysop.
  void send(const std::string& bytes, int after_ms = 50);
  // Whether the terminal now reads single keys without echo.
  bool raw_without_echo() const;
  // Reads to the end of the output and waits for the program.
  TerminalRun finish();
  const std::string& output() const { return run_.output; }

 private:
  bool read_some();
  int master_ = -1;
  std::string slave_name_;
  pid_t pid_ = -1;
  int answer_row_, answer_column_;
  bool answered_ = false;
  TerminalRun run_;
};

// Runs program with args in dir on a pseudo-terminal of rows by columns (0
// leaves the size unset), in a UTF-8 locale unless env says otherwise. The
// cursor query is answered with answer_row, column 1.
TerminalRun run_on_terminal(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                            int rows, int columns, int answer_row, const EnvChanges& env = {});

}  // namespace hl::test

// SPDX-License-Identifier: GPL-3.0-or-later
// A station directory in a fresh temporary folder, with verbs to fill it,
// read it back and run a program in it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace hl::test {

class Station {
 public:
  Station();
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes);  // creates folders on the way
  std::string read(const std::string& name) const;                // "" when missing
  bool exists(const std::string& name) const;
  void remove(const std::string& name);
  void make_dir(const std::string& name);
  // The sorted names of the regular files, leaving out the station lock
  // file HLOOKUP.LCK that every run of a program leaves behind.
  std::vector<std::string> files(const std::string& subdir = "") const;

 private:
  std::string dir_;
};

// A file of size bytes that costs no disk: head at its start, tail at its
// end, and a hole of NUL bytes between them.
void write_sparse(const std::string& path, const std::string& head, long long size, const std::string& tail = "");

// Lines joined with CR LF, each line ended.
std::string crlf(const std::vector<std::string>& lines);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
  long max_rss_kb = 0;  // the program's peak resident memory
};

// Runs program with args in dir, its environment changed by env (see
// environment.h), standard input from input, output captured.
RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                      const std::map<std::string, std::string>& env = {}, const std::string& input = "");

// A program started and left running while the test watches it; finish()
// waits for its end. A program not finished is killed with the object.
// more_input_follows keeps its standard input open after input, for type().
class StartedProgram {
 public:
  StartedProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                 const std::map<std::string, std::string>& env = {}, const std::string& input = "",
                 bool more_input_follows = false);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool running();
  // More of standard input, as a sysop types it later.
  void type(const std::string& more);
  // Ends standard input once everything is written, and waits for the end.
  RunResult finish();

 private:
  void feed_input();
  std::string input_;
  bool more_input_follows_ = false;
  std::size_t written_ = 0;
  int pid_ = -1, in_ = -1, out_ = -1, err_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  long max_rss_kb_ = 0;
};

// Changes the current directory for a scope (in-process runs of a program).
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir);
  ~ScopedChdir();

 private:
  std::string old_;
};

// Today's date stamp YYMMDD from the system clock, as a program run now
// writes it.
std::string today_stamp();

// The folder of shared real data, or "" when it is not there.
std::string realdata_dir();

}  // namespace hl::test

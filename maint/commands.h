// The command layer: the command lines that pelmor passes ("SORT < in > out",
// "DEL name-or-pattern", "REN from to") are carried out in process. No shell
// is ever started, so a typed directory or file name can never run a command.
#pragma once

#include <string>

#include "common/console.h"
#include "common/file_system.h"

namespace hl::maint {

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs one command line to its end. 0 when it did its work; otherwise its
  // message has been shown on the console. The tool does not examine it.
  virtual int run(const std::string& command_line) = 0;
};

// SORT orders whole lines in ascending byte order and writes them with CR LF.
// Like a shell redirection, the output is emptied before the input is read,
// and a sort that fails leaves its output empty (or absent), never partial
// or stale: a caller that finds no output for a non-empty input knows the
// sort did not happen. DEL removes one file or every file matching a
// wildcard pattern. REN gives a file a new name, in its own directory when
// the new name holds none; it refuses to replace an existing file.
class InProcessCommandRunner : public CommandRunner {
 public:
  InProcessCommandRunner(FileSystem& fs, Console& console) : fs_(fs), console_(console) {}
  int run(const std::string& command_line) override;

 private:
  int sort(const std::string& input, const std::string& output);
  int del(const std::string& target);
  int ren(const std::string& from, const std::string& to);
  int fail(const std::string& message);

  FileSystem& fs_;
  Console& console_;
};

}  // namespace hl::maint

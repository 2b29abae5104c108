// Keys and typed lines from standard input: raw single keys at a terminal
// (the terminal mode is restored on every exit path), bytes from a script
// otherwise.
#pragma once

#include <optional>
#include <string>

namespace hl {

class Keyboard {
 public:
  Keyboard();
  ~Keyboard();
  int read_key();                          // kEnterKey for CR or LF; kEndOfInput at end
  std::optional<std::string> read_line();  // ends at CR or LF; nullopt at end
  bool is_terminal() const { return terminal_; }

 private:
  int read_byte();
  bool terminal_;
  int pushed_back_ = -2;
};

// Restores the saved terminal settings and attributes; safe to call from
// a signal handler and more than once.
void restore_terminal();

}  // namespace hl

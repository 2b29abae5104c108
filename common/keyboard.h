// SPDX-License-Identifier: GPL-3.0-or-later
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
  // kEnterKey for CR or LF; kEndOfInput at end. At a terminal one keystroke
  // is one key: the bytes of an arrow or function key, or of a multi-byte
  // character, come back as one value that is no letter.
  int read_key();
  std::optional<std::string> read_line();  // ends at CR or LF; nullopt at end

 private:
  int read_byte();
  int read_byte_soon();  // a byte that follows within a moment, or kEndOfInput
  void finish_keystroke(int first);
  bool terminal_;
  int pushed_back_ = -2;
};

// Restores the saved terminal settings and attributes; safe to call from
// a signal handler and more than once.
void restore_terminal();

// The console's screen attributes: reset when the program ends through a
// signal or is stopped (Ctrl-Z), set again when it continues. Both must be
// safe to call from a signal handler.
void set_attribute_handlers(void (*reset)(), void (*reapply)());

}  // namespace hl

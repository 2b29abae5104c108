// SPDX-License-Identifier: GPL-3.0-or-later
// The interactive echo of the lines pelmor handles. Every line used to be
// written to the screen, three times over; a person can only see the last
// screenful of them, so on a screen only the lines that can still be on it
// are written, in their order. Lines are whole lines written from column 1,
// so the screen after writing the last kScreenRows of them is the screen
// after writing them all. A transcript (plain lines to a pipe or a log)
// keeps every line, so there each line is written as it comes.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/console.h"

namespace hl::maint {

class EchoTail {
 public:
  // With flush_every, every so many lines the lines kept are written, so
  // the screen moves on during a long run; 0 keeps them until flush().
  explicit EchoTail(Console& console, long long flush_every = kFlushEvery)
      : console_(console), flush_every_(flush_every), every_line_(console.keeps_every_line()) {}
  void line(std::string_view text);
  // Writes the lines kept; call before anything else is written.
  void flush();
  // Hands the lines kept on to another tail, in their order.
  void pass_to(EchoTail& other);
  long long count() const { return count_; }
  // True when every line reaches the console, none only the last screenful.
  bool keeps_every_line() const { return every_line_; }

 private:
  static constexpr std::size_t kKept = kScreenRows;
  static constexpr long long kFlushEvery = 65536;
  Console& console_;
  long long flush_every_;
  bool every_line_;
  std::array<std::string, kKept> ring_;
  std::size_t next_ = 0, held_ = 0;
  long long count_ = 0;
};

}  // namespace hl::maint

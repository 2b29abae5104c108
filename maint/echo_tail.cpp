// SPDX-License-Identifier: GPL-3.0-or-later
#include "maint/echo_tail.h"

namespace hl::maint {

void EchoTail::line(std::string_view text) {
  ++count_;
  if (every_line_) {
    console_.write_line(text);
    return;
  }
  ring_[next_].assign(text);
  next_ = (next_ + 1) % kKept;
  if (held_ < kKept) ++held_;
  // Counts the lines ever given, not those held, so flushes stay flush_every_ lines apart even
  // after a flush() from outside.
  if (flush_every_ > 0 && count_ % flush_every_ == 0) flush();
}

void EchoTail::flush() {
  // The oldest line held. kKept is added first so the unsigned subtraction cannot wrap: next_ 2
  // and held_ 5 give kKept - 3.
  std::size_t first = (next_ + kKept - held_) % kKept;
  for (std::size_t i = 0; i < held_; ++i) console_.write_line(ring_[(first + i) % kKept]);
  held_ = 0;
}

void EchoTail::pass_to(EchoTail& other) {
  std::size_t first = (next_ + kKept - held_) % kKept;
  for (std::size_t i = 0; i < held_; ++i) other.line(ring_[(first + i) % kKept]);
  held_ = 0;
}

}  // namespace hl::maint

// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of a byte stream read through one buffer of bounded size (it grows
// with the longest line met, up to the bound and a piece), so that a line
// of any length costs neither more memory nor a second look at the bytes
// already searched. A line ends at LF; the CR before the LF, or a CR
// that ends the stream, is dropped. A line longer than the bound is given
// as its first `longest` bytes; its rest can be taken piece by piece or is
// passed over.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace hl {

// The longest line the programs' text files are read with: far more than
// any of their formats needs (an H-lookup line is at most 9999 bytes).
inline constexpr std::size_t kLongestLine = 65536;

class BoundedLines {
 public:
  // Puts up to room bytes at into, 0 at the end of the stream; may raise.
  using Fill = std::function<std::size_t(char* into, std::size_t room)>;

  // piece: the most one fill is asked for.
  BoundedLines(Fill fill, std::size_t longest = kLongestLine, std::size_t piece = 65536);

  // The next line without its end, valid until the next call of next() or
  // rest(); false at the end of the stream.
  bool next(std::string_view& line);
  // The line last given was longer than `longest`: it is only its head.
  bool cut() const { return cut_; }
  // After a cut line: the next piece of its rest, until false. Pieces are
  // valid until the next call.
  bool rest(std::string_view& piece);
  // Whether the line last given ended with a LF; for a cut line known once
  // its rest is read.
  bool ended() const { return ended_; }
  // The bytes not yet given, from the start of the next line: at least one
  // unless the stream has ended. Valid until the next call.
  std::string_view upcoming();
  // Bytes of the stream given so far, line ends included.
  long long consumed() const { return filled_ - static_cast<long long>(len_ - pos_); }

 private:
  bool fill_more();

  Fill fill_;
  std::size_t longest_, piece_, capacity_;
  std::unique_ptr<char[]> buf_;
  std::size_t size_ = 0;  // of buf_
  std::size_t pos_ = 0, len_ = 0;
  std::size_t searched_ = 0;  // bytes from pos_ on known to hold no LF
  long long filled_ = 0;
  bool at_end_ = false;
  bool cut_ = false, in_rest_ = false, ended_ = true;
};

}  // namespace hl

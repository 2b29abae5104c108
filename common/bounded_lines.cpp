// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/bounded_lines.h"

#include <algorithm>
#include <cstring>

namespace hl {

BoundedLines::BoundedLines(Fill fill, std::size_t longest, std::size_t piece)
    : fill_(std::move(fill)),
      longest_(longest),
      piece_(piece == 0 ? 1 : piece),
      // At most: a whole line of the bound with its CR LF, and a piece more.
      capacity_(longest + 2 + piece_) {}

// Moves the unread bytes to the front and adds what the stream gives; false
// when it gives nothing more.
bool BoundedLines::fill_more() {
  if (at_end_) return false;
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
  }
  // The buffer grows only as far as the longest line met needs.
  if (size_ - len_ < piece_ && size_ < capacity_) {
    std::size_t grown = std::min(capacity_, std::max(size_ * 2, len_ + piece_));
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (len_ > 0) std::memcpy(bigger.get(), buf_.get(), len_);
    buf_ = std::move(bigger);
    size_ = grown;
  }
  std::size_t room = std::min(size_ - len_, piece_);
  std::size_t got = room == 0 ? 0 : fill_(buf_.get() + len_, room);
  if (got == 0) {
    at_end_ = true;
    return false;
  }
  len_ += got;
  filled_ += static_cast<long long>(got);
  return true;
}

bool BoundedLines::next(std::string_view& line) {
  if (in_rest_) {
    std::string_view skipped;
    while (rest(skipped)) {
    }
  }
  cut_ = false;
  for (;;) {
    const char* start = buf_.get() + pos_;
    const std::size_t have = len_ - pos_;
    const char* nl =
        searched_ < have ? static_cast<const char*>(std::memchr(start + searched_, '\n', have - searched_)) : nullptr;
    if (nl) {
      std::size_t end = static_cast<std::size_t>(nl - start);
      std::size_t length = end > 0 && start[end - 1] == '\r' ? end - 1 : end;
      searched_ = 0;
      if (length <= longest_) {
        line = std::string_view(start, length);
        pos_ += end + 1;
        ended_ = true;
        return true;
      }
      break;
    }
    searched_ = have;
    // Without its LF the bytes still might end in the CR before it.
    if (have >= longest_ + 2) break;
    if (!fill_more()) {
      searched_ = 0;
      if (have == 0) return false;
      start = buf_.get() + pos_;  // the bytes may have moved to the front
      std::size_t length = start[have - 1] == '\r' ? have - 1 : have;
      if (length > longest_) break;
      line = std::string_view(start, length);
      pos_ = len_;
      ended_ = false;
      return true;
    }
  }
  // Longer than the bound: its head now, the rest on request.
  searched_ = 0;
  line = std::string_view(buf_.get() + pos_, longest_);
  pos_ += longest_;
  cut_ = in_rest_ = true;
  return true;
}

bool BoundedLines::rest(std::string_view& piece) {
  while (in_rest_) {
    const char* start = buf_.get() + pos_;
    const std::size_t have = len_ - pos_;
    if (const char* nl = static_cast<const char*>(std::memchr(start, '\n', have))) {
      std::size_t end = static_cast<std::size_t>(nl - start);
      std::size_t length = end > 0 && start[end - 1] == '\r' ? end - 1 : end;
      pos_ += end + 1;
      in_rest_ = false;
      ended_ = true;
      if (length == 0) return false;
      piece = std::string_view(start, length);
      return true;
    }
    // A CR at the end waits: the LF after it may come with the next fill.
    std::size_t length = have > 0 && start[have - 1] == '\r' ? have - 1 : have;
    if (length > 0) {
      pos_ += length;
      piece = std::string_view(start, length);
      return true;
    }
    if (!fill_more()) {
      pos_ = len_;  // a CR that ends the stream is dropped
      in_rest_ = false;
      ended_ = false;
    }
  }
  return false;
}

std::string_view BoundedLines::upcoming() {
  if (in_rest_) {
    std::string_view skipped;
    while (rest(skipped)) {
    }
  }
  if (pos_ == len_) fill_more();
  return std::string_view(buf_.get() + pos_, len_ - pos_);
}

}  // namespace hl

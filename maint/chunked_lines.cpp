#include "maint/chunked_lines.h"

#include <cstring>

namespace hl::maint {

namespace {
constexpr char kCtrlZ = 26;
}

ChunkedLines::ChunkedLines(FileSystem& fs, std::string path, std::size_t piece, bool lookup_file)
    : fs_(fs), path_(std::move(path)), piece_(piece), lookup_file_(lookup_file) {
  refill();
}

// Keeps the unread rest of the buffer and adds the next piece of the file;
// false when the file has nothing more.
bool ChunkedLines::refill() {
  if (at_end_) return false;
  std::string more = fs_.read_at(path_, offset_, piece_);
  const std::size_t got = more.size();
  offset_ += static_cast<long long>(got);
  if (got < piece_) at_end_ = true;
  if (pos_ == buf_.size()) {
    buf_ = std::move(more);
  } else {
    buf_.erase(0, pos_);
    buf_ += more;
  }
  pos_ = 0;
  return got > 0;
}

bool ChunkedLines::only_line_ends_follow(std::size_t at) {
  for (; at < buf_.size(); ++at)
    if (buf_[at] != '\r' && buf_[at] != '\n') return false;
  // Look on in the file without disturbing the buffer.
  for (long long off = offset_; !at_end_;) {
    std::string more = fs_.read_at(path_, off, piece_);
    for (char c : more)
      if (c != '\r' && c != '\n') return false;
    if (more.size() < piece_) break;
    off += static_cast<long long>(more.size());
  }
  return true;
}

bool ChunkedLines::next(std::string_view& line) {
  if (ended_) return false;
  for (;;) {
    if (pos_ == buf_.size() && !refill()) {
      ended_ = true;
      return false;
    }
    if (lookup_file_ ? buf_[pos_] == kCtrlZ && only_line_ends_follow(pos_ + 1) : false) {
      ended_ = true;
      return false;
    }
    const char* start = buf_.data() + pos_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', buf_.size() - pos_));
    std::size_t len;
    if (nl) {
      len = static_cast<std::size_t>(nl - start);
      pos_ += len + 1;
    } else if (!at_end_) {
      // The line goes on in the next piece.
      refill();
      continue;
    } else {
      len = buf_.size() - pos_;
      pos_ = buf_.size();
    }
    if (len > 0 && start[len - 1] == '\r') --len;
    line = std::string_view(start, len);
    return true;
  }
}

}  // namespace hl::maint

// SPDX-License-Identifier: GPL-3.0-or-later
#include "maint/chunked_lines.h"

namespace hl::maint {

namespace {
constexpr char kCtrlZ = 26;
}

ChunkedLines::ChunkedLines(FileSystem& fs, std::string path, std::size_t piece, bool lookup_file)
    : fs_(fs),
      path_(std::move(path)),
      piece_(piece),
      lookup_file_(lookup_file),
      lines_([this](char* into, std::size_t room) { return read(into, room); },
             lookup_file ? kLongestLine : kLongestWorkLine, piece) {
  // Calling read() from inside the constructor works because lines_ is declared last: fs_, path_,
  // offset_ and at_end_ already have their values when its callback first runs.
  lines_.upcoming();
}

// The next piece of the file; 0 once a read came back short.
std::size_t ChunkedLines::read(char* into, std::size_t room) {
  if (at_end_) return 0;
  std::string more = fs_.read_at(path_, offset_, room);
  offset_ += static_cast<long long>(more.size());
  // When the last bytes exactly fill room, the flag stays off until the next read comes back
  // empty.
  if (more.size() < room) at_end_ = true;
  more.copy(into, more.size());
  return more.size();
}

// buffered starts with the Ctrl-Z.
bool ChunkedLines::only_line_ends_follow(std::string_view buffered) {
  for (char c : buffered.substr(1))
    if (c != '\r' && c != '\n') return false;
  // Look on in the file without disturbing the buffer.
  for (long long off = offset_; !at_end_;) {
    // Reads at a local offset and leaves offset_ alone, so if other text turns up, read() still
    // delivers these same bytes as lines.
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
  std::string_view upcoming = lines_.upcoming();
  // The end mark must be tested before lines_.next() takes the line: Ctrl-Z CR LF at the very end
  // stops the reading, while Ctrl-Z followed by "AB" is handed out as a line.
  if (upcoming.empty() || (lookup_file_ && upcoming.front() == kCtrlZ && only_line_ends_follow(upcoming)) ||
      !lines_.next(line)) {
    ended_ = true;
    return false;
  }
  return true;
}

}  // namespace hl::maint

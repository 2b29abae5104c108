// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of a file read in large pieces through FileSystem::read_at, for the
// passes over the H-lookup file and the work files. A line ends at LF, and
// the CR before the LF (or at the end of the file) is dropped. A failed read
// names the file in its error. The pieces go through one buffer of fixed
// size, so a line of any length is read once and costs no more memory than
// a line of the bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/bounded_lines.h"
#include "common/file_system.h"
#include "hfile/entry.h"

namespace hl::maint {

inline constexpr std::size_t kReadPiece = std::size_t{256} * 1024;
// The longest line of a work file: an input line of the bound with the
// stamp that the date mode may add.
inline constexpr std::size_t kLongestWorkLine = kLongestLine + 1 + kStampWidth;

class ChunkedLines {
 public:
  // The file's first piece is read here, so a missing file fails at once.
  // lookup_file: the H-lookup file, whose lines are cut at kLongestLine
  // (the lines of a work file at kLongestWorkLine); a line starting with
  // Ctrl-Z ends the file only when nothing but line ends follows the
  // Ctrl-Z (an editor's end mark); anywhere else it is an ordinary line.
  ChunkedLines(FileSystem& fs, std::string path, std::size_t piece = kReadPiece, bool lookup_file = false);

  // The next line without its end, valid until the next call; false at the
  // end of the file.
  bool next(std::string_view& line);
  // The line last given is longer than the bound and only its head; rest()
  // hands the rest of it piece by piece (each valid until the next call),
  // and next() passes over what rest() did not take.
  bool cut() const { return lines_.cut(); }
  bool rest(std::string_view& piece) { return lines_.rest(piece); }

 private:
  std::size_t read(char* into, std::size_t room);
  bool only_line_ends_follow(std::string_view buffered);

  FileSystem& fs_;
  std::string path_;
  std::size_t piece_;
  bool lookup_file_;
  long long offset_ = 0;  // of the byte after those read
  bool at_end_ = false;   // a short read: the file has no more bytes
  bool ended_ = false;
  BoundedLines lines_;
};

}  // namespace hl::maint

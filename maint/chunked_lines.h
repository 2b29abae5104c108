// Lines of a file read in large pieces through FileSystem::read_at, for the
// passes over the H-lookup file and the work files. A line ends at LF, and
// the CR before the LF (or at the end of the file) is dropped. A failed read
// names the file in its error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/file_system.h"

namespace hl::maint {

inline constexpr std::size_t kReadPiece = 256 * 1024;

class ChunkedLines {
 public:
  // The file's first piece is read here, so a missing file fails at once.
  // lookup_file: a line starting with Ctrl-Z ends the file only when
  // nothing but line ends follows the Ctrl-Z (an editor's end mark);
  // anywhere else it is an ordinary line.
  ChunkedLines(FileSystem& fs, std::string path, std::size_t piece = kReadPiece, bool lookup_file = false);

  // The next line without its end, valid until the next call; false at the
  // end of the file.
  bool next(std::string_view& line);

 private:
  bool refill();
  bool only_line_ends_follow(std::size_t at);

  FileSystem& fs_;
  std::string path_;
  std::size_t piece_;
  bool lookup_file_;
  std::string buf_;
  std::size_t pos_ = 0;
  long long offset_ = 0;  // of the byte after buf_ in the file
  bool at_end_ = false;   // the file has no bytes beyond buf_
  bool ended_ = false;
};

}  // namespace hl::maint

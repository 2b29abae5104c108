// SPDX-License-Identifier: GPL-3.0-or-later
// File access for both programs. Paths are given as configured: "\" and "/"
// both separate directories, and each component is matched against the
// names that exist regardless of case (an exact match wins, otherwise the
// first match in byte order); a file that does not exist yet is created
// under the name as written. Every failure raises a NumberedError.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

// Reads a text file line by line: a line ends at LF, a CR before the LF is
// dropped, and a line that starts with Ctrl-Z ends the file. A line longer
// than kLongestLine (common/bounded_lines.h) is given as its first
// kLongestLine bytes; the rest of it is passed over, so memory stays small
// whatever the file holds.
class LineReader {
 public:
  virtual ~LineReader() = default;
  // The next line without its end; false at the end of the file.
  virtual bool next_line(std::string& line) = 0;
};

class FileWriter {
 public:
  // Closes without reporting errors, for the failure paths; call close() to
  // learn whether everything reached the disk.
  virtual ~FileWriter() = default;
  virtual void write(std::string_view bytes) = 0;
  // Flushes and forces the contents to the disk.
  virtual void sync() = 0;
  virtual void close() = 0;
};

enum class WriteMode { truncate, append };

// When a file last changed, on the clock of the file system.
using FileTime = std::chrono::system_clock::time_point;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when path names an existing regular file.
  virtual bool exists(const std::string& path) = 0;
  // True when path names an existing directory ("" is the current one).
  virtual bool directory_exists(const std::string& path) = 0;
  // A missing file raises 53, a missing directory on the way 76.
  virtual std::unique_ptr<LineReader> open_lines(const std::string& path) = 0;
  // Creates the file when missing; truncate empties it, append keeps it.
  virtual std::unique_ptr<FileWriter> open_writer(const std::string& path, WriteMode mode) = 0;
  // Length in bytes of an existing file.
  virtual long long size(const std::string& path) = 0;
  // Up to count bytes from offset (0-based); fewer at the end of the file.
  virtual std::string read_at(const std::string& path, long long offset, std::size_t count) = 0;
  virtual void remove(const std::string& path) = 0;
  // Puts from in the place of to in one step, replacing an existing to (the
  // file a symbolic link to points at, so the link keeps working). The new
  // file keeps the mode of the old one, its group and, where allowed, its
  // owner.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  // Forces the folder entry of path (after a rename or a new file) to the
  // disk, so the change survives a crash.
  virtual void sync_directory(const std::string& path) = 0;
  // Where the file path names really is: the end of its symbolic links when
  // it is one, otherwise path as given.
  virtual std::string real_path(const std::string& path) = 0;
  // Cuts an existing file back to its first size bytes. Where the file
  // system cannot, it raises 5.
  virtual void truncate(const std::string& path, long long size);
  // What tells this file from every other and from itself before a rewrite
  // or a replacement (its device, inode, size and time of last write); empty when path
  // names no file, or where the file system cannot tell. Two paths that
  // reach the same file (a link, another spelling, a second name) give the
  // same text.
  virtual std::string file_identity(const std::string& path) {
    (void)path;
    return {};
  }
  // Makes to a second name of the file existing, in one step replacing the
  // file to was (both through their symbolic links): a backup that costs no
  // copy. The new name is made as temporary_name beside to first. False,
  // with nothing changed, where the file system keeps no second names for
  // it (another disk, a DOS disk); the caller then copies. Every file
  // system says which: a wrapper passes it on (FileSystemWrapper).
  virtual bool replace_with_link(const std::string& existing, const std::string& to,
                                 const std::string& temporary_name) = 0;
  // The names (without directory, as stored) of the regular files that match
  // a pattern such as "MAIL\qx*.MSG"; "*" and "?" are wildcards, case is
  // ignored. Sorted in byte order. A missing directory raises 76.
  virtual std::vector<std::string> list(const std::string& pattern) = 0;
  // The names (as stored) of the folders in the folder path ("" is the
  // current one), in byte order. A missing folder raises 76.
  virtual std::vector<std::string> list_folders(const std::string& path) = 0;
  // When the file path last changed. A missing file raises 53.
  virtual FileTime modified_time(const std::string& path) = 0;
  virtual std::string current_directory() = 0;

  // Conveniences built on the above.
  void append_text(const std::string& path, std::string_view bytes);
  void write_text(const std::string& path, std::string_view bytes);
  // Opens for appending and closes again, so that the file exists.
  void touch(const std::string& path);
};

// The real file system of the machine.
class PosixFileSystem : public FileSystem {
 public:
  bool exists(const std::string& path) override;
  bool directory_exists(const std::string& path) override;
  std::unique_ptr<LineReader> open_lines(const std::string& path) override;
  std::unique_ptr<FileWriter> open_writer(const std::string& path, WriteMode mode) override;
  long long size(const std::string& path) override;
  std::string read_at(const std::string& path, long long offset, std::size_t count) override;
  void remove(const std::string& path) override;
  void rename(const std::string& from, const std::string& to) override;
  void sync_directory(const std::string& path) override;
  std::string real_path(const std::string& path) override;
  void truncate(const std::string& path, long long size) override;
  std::string file_identity(const std::string& path) override;
  bool replace_with_link(const std::string& existing, const std::string& to,
                         const std::string& temporary_name) override;
  std::vector<std::string> list(const std::string& pattern) override;
  std::vector<std::string> list_folders(const std::string& path) override;
  FileTime modified_time(const std::string& path) override;
  std::string current_directory() override;

  // The name the path stands for on this machine (see the file comment).
  static std::string resolve(const std::string& path);
  // The one way a link is followed: the file path stands for on this
  // machine, at the end of its symbolic links (the target of a link to a
  // missing file: where the file will be). Renames, second names, folder
  // syncs and the station lock all go where this says.
  static std::string real_target(const std::string& path);
};

// DOS-style wildcard match, case ignored.
bool wildcard_match(std::string_view pattern, std::string_view name);

// A configured folder as the prefix that names are appended to: a value that
// names an existing folder but lacks the separator at its end gets one (a
// "/" when the value already uses that separator, otherwise a "\"); any
// other value stays as written.
std::string folder_prefix(FileSystem& fs, const std::string& value);

// Splits "DIR\NAME" into the directory prefix (with its separator) and the name.
std::pair<std::string, std::string> split_directory(std::string_view path);

}  // namespace hl

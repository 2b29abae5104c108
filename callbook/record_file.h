// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the licence-data files: lines from a fixed buffer refilled in
// chunks, and the split of a record into its fields.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/bounded_lines.h"

namespace hl {

inline constexpr std::size_t kReadChunkSize = 1 << 20;
// Far longer than any record of the licence files' layouts (a ULS record
// or an ISED line is well under 2000 bytes): a longer line is a bad record.
inline constexpr std::size_t kLongestLicenceLine = kLongestLine;

// Where the bytes of one licence file come from: a plain file, or a member
// of a published zip archive read as it is unpacked.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to n bytes into buf, 0 at the end. Raises CallbookError on a read error.
  virtual std::size_t read(char* buf, std::size_t n) = 0;
};

class RecordFile {
 public:
  // A plain file. Raises CallbookError when it cannot be opened or is a directory.
  explicit RecordFile(const std::string& path, std::size_t chunk_size = kReadChunkSize);
  // Bytes from source, named path in messages; size 0 when unknown.
  RecordFile(std::string path, std::unique_ptr<ByteSource> source, long long size,
             std::size_t chunk_size = kReadChunkSize);
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // The next line without its LF or CR LF; false at the end of the file.
  // A line longer than kLongestLicenceLine is given as its first
  // kLongestLicenceLine bytes, with line_cut(); the rest of it is passed
  // over. Raises CallbookError on a read error or a NUL byte (binary data).
  bool next_line(std::string& line);
  // Whether the line last returned ended with a line feed.
  bool line_ended() const { return lines_.ended(); }
  // Whether the line last returned was longer than kLongestLicenceLine.
  bool line_cut() const { return lines_.cut(); }
  long long bytes_read() const { return lines_.consumed(); }
  long long size() const { return size_; }
  const std::string& path() const { return path_; }

 private:
  std::size_t read(char* into, std::size_t room);

  std::string path_;
  std::unique_ptr<ByteSource> source_;
  long long size_ = 0;
  BoundedLines lines_;
};

// Fields of a record split on delim by hand: the files quote nothing, so a
// quote is an ordinary character. Only the first max_fields are kept; the
// rest are counted. Returns the number of fields in the record.
std::size_t split_fields(std::string_view record, char delim, std::vector<std::string_view>& fields,
                         std::size_t max_fields = static_cast<std::size_t>(-1));

}  // namespace hl

// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the licence-data files: lines from a fixed buffer refilled in
// chunks, and the split of a record into its fields.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

inline constexpr std::size_t kReadChunkSize = 1 << 20;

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
  // Raises CallbookError on a read error or a NUL byte (binary data).
  bool next_line(std::string& line);
  // Whether the line last returned ended with a line feed.
  bool line_ended() const { return line_ended_; }
  long long bytes_read() const { return consumed_; }
  long long size() const { return size_; }
  const std::string& path() const { return path_; }

 private:
  bool refill();

  std::string path_;
  std::unique_ptr<ByteSource> source_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, len_ = 0;
  long long size_ = 0, consumed_ = 0;
  bool line_ended_ = true;
};

// Fields of a record split on delim by hand: the files quote nothing, so a
// quote is an ordinary character. Only the first max_fields are kept; the
// rest are counted. Returns the number of fields in the record.
std::size_t split_fields(std::string_view record, char delim, std::vector<std::string_view>& fields,
                         std::size_t max_fields = static_cast<std::size_t>(-1));

}  // namespace hl

// Reading the licence-data files: lines from a fixed buffer refilled in
// chunks, and the split of a record into its fields.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hl {

inline constexpr std::size_t kReadChunkSize = 1 << 20;

class RecordFile {
 public:
  // Raises CallbookError when the file cannot be opened.
  explicit RecordFile(const std::string& path, std::size_t chunk_size = kReadChunkSize);
  ~RecordFile();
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
  std::FILE* file_ = nullptr;
  std::vector<char> buf_;
  std::size_t pos_ = 0, len_ = 0;
  long long size_ = 0, consumed_ = 0;
  bool line_ended_ = true;
};

// Fields of a record split on delim by hand: the files quote nothing, so a
// quote is an ordinary character.
void split_fields(std::string_view record, char delim, std::vector<std::string_view>& fields);

}  // namespace hl

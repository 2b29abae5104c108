// SPDX-License-Identifier: GPL-3.0-or-later
#include "callbook/record_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "callbook/database.h"

namespace hl {

namespace {

class PlainFile : public ByteSource {
 public:
  PlainFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~PlainFile() override { std::fclose(file_); }
  std::size_t read(char* buf, std::size_t n) override {
    std::size_t got = std::fread(buf, 1, n, file_);
    if (got == 0 && std::ferror(file_)) throw CallbookError(path_ + ": read error (" + std::strerror(errno) + ")");
    return got;
  }

 private:
  std::FILE* file_;
  std::string path_;
};

}  // namespace

RecordFile::RecordFile(const std::string& path, std::size_t chunk_size) : path_(path), buf_(chunk_size) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw CallbookError(path + ": is a directory");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw CallbookError(path + ": cannot open (" + std::strerror(errno) + ")");
  if (::fstat(fileno(file), &st) == 0) size_ = st.st_size;
  source_ = std::make_unique<PlainFile>(file, path);
}

RecordFile::RecordFile(std::string path, std::unique_ptr<ByteSource> source, long long size, std::size_t chunk_size)
    : path_(std::move(path)), source_(std::move(source)), buf_(chunk_size), size_(size) {}

bool RecordFile::refill() {
  len_ = source_->read(buf_.data(), buf_.size());
  pos_ = 0;
  if (std::memchr(buf_.data(), '\0', len_))
    throw CallbookError(path_ + ": holds binary data (NUL bytes), not a licence text file");
  return len_ > 0;
}

bool RecordFile::next_line(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (pos_ == len_ && !refill()) {
      line_ended_ = false;
      break;
    }
    any = true;
    const char* start = buf_.data() + pos_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', len_ - pos_));
    std::size_t n = nl ? static_cast<std::size_t>(nl - start) : len_ - pos_;
    line.append(start, n);
    pos_ += n;
    consumed_ += static_cast<long long>(n);
    if (nl) {
      ++pos_;
      ++consumed_;
      line_ended_ = true;
      break;
    }
  }
  if (!any || (line.empty() && !line_ended_)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::size_t split_fields(std::string_view record, char delim, std::vector<std::string_view>& fields,
                         std::size_t max_fields) {
  fields.clear();
  std::size_t start = 0;
  const char* p = record.data();
  const std::size_t n = record.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] != delim) continue;
    fields.push_back(record.substr(start, i - start));
    start = i + 1;
    if (fields.size() == max_fields) {
      // The fields not wanted are only counted.
      return max_fields + 1 + static_cast<std::size_t>(std::count(p + start, p + n, delim));
    }
  }
  fields.push_back(record.substr(start));
  return fields.size();
}

}  // namespace hl

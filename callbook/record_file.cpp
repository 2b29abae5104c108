#include "callbook/record_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "callbook/database.h"

namespace hl {

RecordFile::RecordFile(const std::string& path, std::size_t chunk_size) : path_(path), buf_(chunk_size) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw CallbookError(path + ": is a directory");
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) throw CallbookError(path + ": cannot open (" + std::strerror(errno) + ")");
  if (::fstat(fileno(file_), &st) == 0) size_ = st.st_size;
}

RecordFile::~RecordFile() {
  if (file_) std::fclose(file_);
}

bool RecordFile::refill() {
  len_ = std::fread(buf_.data(), 1, buf_.size(), file_);
  pos_ = 0;
  if (len_ == 0 && std::ferror(file_)) throw CallbookError(path_ + ": read error (" + std::strerror(errno) + ")");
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

void split_fields(std::string_view record, char delim, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t end = record.find(delim, start);
    if (end == std::string_view::npos) {
      fields.push_back(record.substr(start));
      return;
    }
    fields.push_back(record.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace hl

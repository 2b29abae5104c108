// SPDX-License-Identifier: GPL-3.0-or-later
#include "callbook/record_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "callbook/database.h"

namespace hl {

namespace {

// Owns the FILE from construction on and closes it when the RecordFile that holds it goes.
class PlainFile : public ByteSource {
 public:
  PlainFile(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  ~PlainFile() override { std::fclose(file_); }
  std::size_t read(char* buf, std::size_t n) override {
    std::size_t got = std::fread(buf, 1, n, file_);
    // fread gives 0 both at the end and on an error, and ferror tells them apart. Bytes got before
    // an error are handed on first.
    if (got == 0 && std::ferror(file_)) throw CallbookError(path_ + ": read error (" + std::strerror(errno) + ")");
    return got;
  }

 private:
  std::FILE* file_;
  std::string path_;
};

}  // namespace

// lines_ gets its reader here while source_ is still null, so no line may be asked for before the
// body has set source_. The reader holds this, which is why a RecordFile must stay where it was
// built.
RecordFile::RecordFile(const std::string& path, std::size_t chunk_size)
    : path_(path),
      lines_([this](char* into, std::size_t room) { return read(into, room); }, kLongestLicenceLine, chunk_size) {
  struct stat st;
  // On Linux fopen can open a directory for reading and only the read fails, hence the check
  // beforehand.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw CallbookError(path + ": is a directory");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw CallbookError(path + ": cannot open (" + std::strerror(errno) + ")");
  if (::fstat(fileno(file), &st) == 0) size_ = st.st_size;
  source_ = std::make_unique<PlainFile>(file, path);
}

RecordFile::RecordFile(std::string path, std::unique_ptr<ByteSource> source, long long size, std::size_t chunk_size)
    : path_(std::move(path)),
      source_(std::move(source)),
      size_(size),
      lines_([this](char* into, std::size_t room) { return read(into, room); }, kLongestLicenceLine, chunk_size) {}

std::size_t RecordFile::read(char* into, std::size_t room) {
  std::size_t got = source_->read(into, room);
  // Only the got bytes just read are searched, before lines_ sees them.
  if (std::memchr(into, '\0', got))
    throw CallbookError(path_ + ": holds binary data (NUL bytes), not a licence text file");
  return got;
}

bool RecordFile::next_line(std::string& line) {
  std::string_view got;
  if (!lines_.next(got)) {
    line.clear();
    return false;
  }
  line.assign(got);
  return true;
}

// The fields are views into record, so they hold only while its text stays unchanged. An empty
// record gives one empty field.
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/file_in_hand.h"

#include <exception>

namespace hl {

namespace {

// Clean-up while a failure is on its way to the error trap (a temporary file
// removed, say) does not rename the failure.
void note(std::string& name, const std::string& path) {
  if (std::uncaught_exceptions() == 0) name = path;
}

// A writer whose writes, sync and close name its file again: other files
// may have been used since it was opened.
class NamedWriter : public FileWriter {
 public:
  NamedWriter(std::unique_ptr<FileWriter> writer, std::string path, std::string& name)
      : writer_(std::move(writer)), path_(std::move(path)), name_(name) {}
  void write(std::string_view bytes) override {
    note(name_, path_);
    writer_->write(bytes);
  }
  void sync() override {
    note(name_, path_);
    writer_->sync();
  }
  void close() override {
    note(name_, path_);
    writer_->close();
  }

 private:
  std::unique_ptr<FileWriter> writer_;
  std::string path_;
  std::string& name_;
};

}  // namespace

bool FileInHand::exists(const std::string& path) {
  note(name_, path);
  return fs_.exists(path);
}

bool FileInHand::directory_exists(const std::string& path) {
  note(name_, path);
  return fs_.directory_exists(path);
}

std::unique_ptr<LineReader> FileInHand::open_lines(const std::string& path) {
  note(name_, path);
  return fs_.open_lines(path);
}

std::unique_ptr<FileWriter> FileInHand::open_writer(const std::string& path, WriteMode mode) {
  note(name_, path);
  return std::make_unique<NamedWriter>(fs_.open_writer(path, mode), path, name_);
}

long long FileInHand::size(const std::string& path) {
  note(name_, path);
  return fs_.size(path);
}

std::string FileInHand::read_at(const std::string& path, long long offset, std::size_t count) {
  note(name_, path);
  return fs_.read_at(path, offset, count);
}

void FileInHand::remove(const std::string& path) {
  note(name_, path);
  fs_.remove(path);
}

void FileInHand::rename(const std::string& from, const std::string& to) {
  note(name_, to);
  fs_.rename(from, to);
}

void FileInHand::sync_directory(const std::string& path) {
  note(name_, path);
  fs_.sync_directory(path);
}

std::string FileInHand::real_path(const std::string& path) {
  note(name_, path);
  return fs_.real_path(path);
}

void FileInHand::truncate(const std::string& path, long long size) {
  note(name_, path);
  fs_.truncate(path, size);
}

std::vector<std::string> FileInHand::list(const std::string& pattern) {
  // The folder is what a listing can fail on; the pattern stands for the
  // current one.
  std::string folder = split_directory(pattern).first;
  note(name_, folder.empty() ? pattern : folder);
  return fs_.list(pattern);
}

std::vector<std::string> FileInHand::list_folders(const std::string& path) {
  note(name_, path);
  return fs_.list_folders(path);
}

FileTime FileInHand::modified_time(const std::string& path) {
  note(name_, path);
  return fs_.modified_time(path);
}

}  // namespace hl

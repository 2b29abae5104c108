// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that notes the path of each operation before it is made, so
// that a failure is reported with the file that failed, as configured,
// rather than with the file last opened.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/file_system.h"

namespace hl {

class FileInHand : public FileSystem {
 public:
  // Every call goes on to fs; name is set to the path it is about first (the
  // target of a rename, the folder of a listing, the file of a writer).
  FileInHand(FileSystem& fs, std::string& name) : fs_(fs), name_(name) {}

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
  std::string file_identity(const std::string& path) override { return fs_.file_identity(path); }
  std::vector<std::string> list(const std::string& pattern) override;
  std::vector<std::string> list_folders(const std::string& path) override;
  FileTime modified_time(const std::string& path) override;
  std::string current_directory() override { return fs_.current_directory(); }

 private:
  FileSystem& fs_;
  std::string& name_;
};

}  // namespace hl

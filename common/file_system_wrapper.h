// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that passes every call on to another one: the base of a
// file system that changes a few calls (a fault injected, a call watched),
// so that every other call, making second names included, still reaches
// the real one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/file_system.h"

namespace hl {

class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  bool exists(const std::string& path) override { return target_.exists(path); }
  bool directory_exists(const std::string& path) override { return target_.directory_exists(path); }
  std::unique_ptr<LineReader> open_lines(const std::string& path) override { return target_.open_lines(path); }
  std::unique_ptr<FileWriter> open_writer(const std::string& path, WriteMode mode) override {
    return target_.open_writer(path, mode);
  }
  long long size(const std::string& path) override { return target_.size(path); }
  std::string read_at(const std::string& path, long long offset, std::size_t count) override {
    return target_.read_at(path, offset, count);
  }
  void remove(const std::string& path) override { target_.remove(path); }
  void rename(const std::string& from, const std::string& to) override { target_.rename(from, to); }
  void sync_directory(const std::string& path) override { target_.sync_directory(path); }
  std::string real_path(const std::string& path) override { return target_.real_path(path); }
  bool replace_with_link(const std::string& existing, const std::string& to,
                         const std::string& temporary_name) override {
    return target_.replace_with_link(existing, to, temporary_name);
  }
  void truncate(const std::string& path, long long size) override { target_.truncate(path, size); }
  std::string file_identity(const std::string& path) override { return target_.file_identity(path); }
  std::vector<std::string> list(const std::string& pattern) override { return target_.list(pattern); }
  std::vector<std::string> list_folders(const std::string& path) override { return target_.list_folders(path); }
  FileTime modified_time(const std::string& path) override { return target_.modified_time(path); }
  std::string current_directory() override { return target_.current_directory(); }

 protected:
  // The file system the calls go on to.
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

}  // namespace hl

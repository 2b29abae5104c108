// SPDX-License-Identifier: GPL-3.0-or-later
// A file system that passes everything to the real one until told to fail:
// a given call of an operation, a full disk after so many bytes, a refused
// rename. It records the operations, so a test can say what was touched.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/file_system_wrapper.h"

namespace hl::test {

class FaultyFileSystem : public FileSystemWrapper {
 public:
  explicit FaultyFileSystem(FileSystem& real) : FileSystemWrapper(real) {}

  // The (skip + 1)-th call of op whose path contains path_part raises number.
  // op is one of: open_lines open_writer write sync close size read_at
  // remove rename sync_directory replace_with_link list truncate list_folders
  // modified_time.
  // With every_time, it keeps failing after that.
  void fail(std::string op, std::string path_part, int number, int skip = 0, bool every_time = false);
  // Writes beyond this many bytes in all raise 61 (what fits is written).
  void disk_full_after(long long bytes) { disk_budget_ = bytes; }
  // Every rename raises 70.
  void refuse_renames() { fail("rename", "", 70, 0, true); }
  // Called with "op path" before each operation is made (to end the
  // process there, say).
  void before_each(std::function<void(const std::string&)> call) { before_each_ = std::move(call); }

  // "op path" for every call, in order.
  const std::vector<std::string>& log() const { return log_; }
  bool logged(std::string_view op_and_path_part) const;

  std::unique_ptr<LineReader> open_lines(const std::string& path) override;
  std::unique_ptr<FileWriter> open_writer(const std::string& path, WriteMode mode) override;
  long long size(const std::string& path) override;
  std::string read_at(const std::string& path, long long offset, std::size_t count) override;
  void remove(const std::string& path) override;
  void rename(const std::string& from, const std::string& to) override;
  void sync_directory(const std::string& path) override;
  void truncate(const std::string& path, long long size) override;
  bool replace_with_link(const std::string& existing, const std::string& to,
                         const std::string& temporary_name) override;
  std::vector<std::string> list(const std::string& pattern) override;
  std::vector<std::string> list_folders(const std::string& path) override;
  FileTime modified_time(const std::string& path) override;

  // Used by the writers it hands out.
  // name: the file a failure names (the target of a rename, the folder of a
  // listing); path itself when empty.
  void check(const std::string& op, const std::string& path, const std::string& name = "");
  long long take_disk_budget(long long wanted);

 private:
  struct Fault {
    std::string op, path_part;
    int number;
    int skip;
    bool every_time;
  };
  std::vector<Fault> faults_;
  std::vector<std::string> log_;
  long long disk_budget_ = -1;
  std::function<void(const std::string&)> before_each_;
};

}  // namespace hl::test

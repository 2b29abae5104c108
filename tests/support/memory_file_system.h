// SPDX-License-Identifier: GPL-3.0-or-later
// A file system held in memory: a map from path to contents, for tests and
// fuzz targets that run a program many thousand times. Paths are taken as
// the real one takes them: "\" and "/" alike, case ignored, a file created
// under the name as first written. Missing files raise 53, missing folders
// 76, as on disk. Wrap it in FaultyFileSystem to fail on demand.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/file_system.h"

namespace hl::test {

class MemoryFileSystem : public FileSystem {
 public:
  // Puts a file (and the folders on its way) in place, replacing one there.
  void put(const std::string& path, std::string bytes);
  // The contents, or nullopt when there is no such file.
  std::optional<std::string> get(const std::string& path) const;
  // Every file's path as first written, in byte order of the folded paths.
  std::vector<std::string> paths() const;
  void add_directory(const std::string& path);

  bool exists(const std::string& path) override;
  bool directory_exists(const std::string& path) override;
  std::unique_ptr<LineReader> open_lines(const std::string& path) override;
  std::unique_ptr<FileWriter> open_writer(const std::string& path, WriteMode mode) override;
  long long size(const std::string& path) override;
  std::string read_at(const std::string& path, long long offset, std::size_t count) override;
  void remove(const std::string& path) override;
  void rename(const std::string& from, const std::string& to) override;
  void sync_directory(const std::string&) override {}
  // No symbolic links here: every path is its own.
  std::string real_path(const std::string& path) override { return path; }
  void truncate(const std::string& path, long long size) override;
  // The file's serial (new with each file made or put in place) and size.
  std::string file_identity(const std::string& path) override;
  // Keeps no second names, as a DOS disk: the caller copies.
  bool replace_with_link(const std::string&, const std::string&, const std::string&) override { return false; }
  std::vector<std::string> list(const std::string& pattern) override;
  // Folder names come back folded (upper case): only files keep their case here.
  std::vector<std::string> list_folders(const std::string& path) override;
  // No clock here: every file dates from the start of the epoch.
  FileTime modified_time(const std::string& path) override;
  std::string current_directory() override { return "C:\\STATION"; }

  // Used by the writers it hands out.
  void append_to(const std::string& key, std::string_view bytes);

 private:
  struct File {
    std::string name;  // the path as first written
    std::string bytes;
    long long serial = 0;
  };
  File& file_of(const std::string& path);  // raises 53 or 76 when missing
  void require_folder_of(const std::string& key) const;

  std::map<std::string, File> files_;  // by folded path
  std::set<std::string> folders_;      // folded, without the closing separator
  long long serials_ = 0;
};

// A path folded for lookup: "/" for "\", upper case, no leading "./".
std::string folded_path(std::string_view path);

}  // namespace hl::test

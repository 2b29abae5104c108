// SPDX-License-Identifier: GPL-3.0-or-later
// A new version of a file, written aside and put in the old one's place in
// one step: at every moment the file holds either its old contents or the
// whole new ones, never a part.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/file_system.h"

namespace hl {

class AtomicFile {
 public:
  // Creates the temporary file temporary_name (a bare name) empty, in the
  // folder where path really is: beside a symbolic link's target, so that
  // the rename never crosses file systems. Where that name reaches the file
  // itself (a file named so, in any case, or a second name of it), "~" is
  // added to the name until it does not.
  AtomicFile(FileSystem& fs, const std::string& path, const std::string& temporary_name);
  // Removes the temporary file unless it was committed; errors are dropped,
  // as a failure on its way to the error trap is the one to report.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view bytes);
  // Bytes written so far.
  long long size() const { return size_; }
  // Forces the contents to the disk, renames the temporary file over path
  // (its mode, group and, where allowed, owner kept), then forces the
  // folder entry to the disk. A failure raises a NumberedError; until the
  // rename the old file is untouched.
  void commit();
  // Drops the new contents now; the old file stays.
  void discard();
  // The new file has taken the old one's place: also when commit() raised
  // after its rename, on syncing the folder.
  bool installed() const { return installed_; }

  const std::string& temporary_path() const { return temporary_; }

 private:
  FileSystem& fs_;
  std::string target_;     // where the rename goes: the real file
  std::string temporary_;
  std::unique_ptr<FileWriter> out_;
  long long size_ = 0;
  bool done_ = false;      // committed or discarded
  bool installed_ = false;
};

}  // namespace hl

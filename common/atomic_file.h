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
  // The new contents left under a name of their own as well, where the user
  // finds them (pelmor's HLOOKUP.NEW): path is where they are written, and
  // they stay there unless a commit moves them. copy_name (a bare name) is
  // the temporary file a copy is written to beside the real file when the
  // result is on another disk than it.
  struct Result {
    std::string path;
    std::string copy_name;
  };

  // Creates the temporary file temporary_name (a bare name) empty, in the
  // folder where path really is: beside a symbolic link's target, so that
  // the rename never crosses file systems. Where that name reaches the file
  // itself (a file named so, in any case, or a second name of it), or the
  // file spare names when one is given (another file that must not be
  // emptied, such as tovrin's lookup file beside LAST.HDR), "~" is added to
  // the name until it does not.
  AtomicFile(FileSystem& fs, const std::string& path, const std::string& temporary_name, const std::string& spare = {});
  // Creates the result's file empty, as named (no "~" is added).
  AtomicFile(FileSystem& fs, const std::string& path, Result result);
  // Removes the temporary file unless it was committed; errors are dropped,
  // as a failure on its way to the error trap is the one to report. A
  // result stays where it was written.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view bytes);
  // Bytes written so far.
  long long size() const { return size_; }
  // Forces the contents to the disk and closes the file: nothing more is
  // written. The commit does it when it has not been done.
  void close();
  // At the commit, before the new file takes the name, the file path holds
  // then becomes backup_path (replacing what that was): the same file under
  // a second name where the file system can give one, otherwise a synced
  // copy written beside the backup's real file as temporary_name (a bare
  // name) and renamed there. The backup's folder is synced after.
  void keep_backup(const std::string& backup_path, const std::string& temporary_name);
  // Closes the file, makes the backup if one was asked, renames the new
  // file over path (its mode, group and, where allowed, owner kept; a
  // result on another disk is copied beside path's real file instead and
  // then removed), then forces the folder entry to the disk. A failure
  // raises a NumberedError; until the rename the old file is untouched.
  // The report names the backup for the backup's steps and the result for
  // putting a result in place; of a copy, reading names the file read,
  // writing the copy, making and renaming it the file it replaces.
  void commit();
  // Drops the new contents now (a result is only closed); the old file stays.
  void discard();
  // The new file has taken the old one's place: also when commit() raised
  // after its rename, on syncing the folder.
  bool installed() const { return installed_; }

  // Where the new contents are written: the temporary file or the result.
  const std::string& temporary_path() const { return temporary_; }

 private:
  void make_backup();
  void put_result_in_place();

  FileSystem& fs_;
  std::string path_;    // as given
  std::string target_;  // where a temporary file's rename goes: the real file
  std::string temporary_;
  std::string copy_name_;  // a result's copy across disks; empty for a temporary file
  bool result_ = false;
  std::string backup_, backup_temporary_;
  std::unique_ptr<FileWriter> out_;
  long long size_ = 0;
  bool done_ = false;  // committed or discarded
  bool installed_ = false;
};

}  // namespace hl
